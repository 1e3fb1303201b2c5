#include "base/ScriptLog.h"

#include "base/Charset.h"
#include "base/Engine.h"

namespace quorvel {

namespace {
constexpr size_t kRecentLimit = 4096;
} // namespace

CScriptLog& CScriptLog::Instance()
{
    return CEngine::Current().Service<CScriptLog>(SERVICE_LOG, [] { return new CScriptLog(); });
}

void CScriptLog::Destroy()
{
    CEngine::Current().Release(SERVICE_LOG);
}

CScriptLog::~CScriptLog()
{
    CloseFile();
}

bool CScriptLog::OpenFile(const std::string& nativePath)
{
    CloseFile();
    m_fileBytes = 0;
    m_fileCut = false;
    if (nativePath == "-") {
        m_file = stderr;
        m_ownsFile = false;
        return false;
    }
    m_file = std::fopen(nativePath.c_str(), "wb");
    m_ownsFile = m_file != nullptr;
    return m_file == nullptr;
}

void CScriptLog::CloseFile()
{
    if (m_file && m_ownsFile)
        std::fclose(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}

void CScriptLog::Write(int level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (m_recent.size() >= kRecentLimit)
        m_recent.erase(m_recent.begin(), m_recent.begin() + kRecentLimit / 2);
    m_recent.push_back(line);
    if (m_file && !m_fileCut) {
        std::string utf8 = ToUtf8(line, m_charset);
        if (m_fileBytes + utf8.size() > m_fileLimit) {
            // The line that would pass the cap is replaced by one saying so.
            m_fileCut = true;
            utf8 = "log cut at " + std::to_string(m_fileBytes) + " bytes: the log file reached its size limit of "
                   + std::to_string(m_fileLimit) + " bytes; later lines are not written\n";
        }
        std::fwrite(utf8.data(), 1, utf8.size(), m_file);
        std::fflush(m_file);
        m_fileBytes += utf8.size();
    }
    if (m_listener)
        m_listener(level, line);
}

} // namespace quorvel
