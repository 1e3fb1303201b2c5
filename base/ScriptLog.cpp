#include "base/ScriptLog.h"

#include "base/Charset.h"
#include "base/Engine.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace quorvel {

namespace {
constexpr size_t kRecentLimit = 4096;

// The line that ends a cut log, written at `at` bytes into the file.
std::string CutNotice(uint64_t at, uint64_t limit)
{
    return "log cut at " + std::to_string(at) + " bytes: the log file reached its size limit of "
           + std::to_string(limit) + " bytes; later lines are not written\n";
}

// The bytes a file this process writes may reach before the system stops it with
// SIGXFSZ (ulimit -f); the log keeps below that as below its own cap.
uint64_t ProcessFileSizeLimit()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return uint64_t(r.rlim_cur);
}

// A line with its line feed.
std::string Terminated(const std::string& text)
{
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}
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

CStatus CScriptLog::OpenFile(const std::string& nativePath)
{
    CloseFile();
    m_fileBytes = 0;
    m_fileCut = false;
    m_processFileLimit = ProcessFileSizeLimit();
    if (nativePath == "-") {
        m_file = stderr;
        m_ownsFile = false;
        return CStatus::Ok();
    }
    m_file = std::fopen(nativePath.c_str(), "wb");
    m_ownsFile = m_file != nullptr;
    if (m_file == nullptr)
        return CStatus::Fail("cannot create " + nativePath);
    return CStatus::Ok();
}

void CScriptLog::CloseFile()
{
    if (m_file && m_ownsFile)
        std::fclose(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}

void CScriptLog::EchoLocked(int level, const std::string& line)
{
    if (level != 1 || !m_errorEcho)
        return;
    // The interpreter indents its lines by the call depth; on the terminal a line
    // stands alone, so it begins with the file and line it names.
    const size_t start = std::min(line.find_first_not_of(' '), line.size());
    const std::string utf8 = ToUtf8(line.substr(start), m_charset);
    std::fprintf(stderr, "quorvel: %s", utf8.c_str());
    std::fflush(stderr);
}

void CScriptLog::Echo(int level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EchoLocked(level, Terminated(text));
}

void CScriptLog::Write(int level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string line = Terminated(text);
    bool onTerminal = false;
    if (m_recent.size() >= kRecentLimit)
        m_recent.erase(m_recent.begin(), m_recent.begin() + kRecentLimit / 2);
    m_recent.push_back(line);
    if (m_file && !m_fileCut) {
        std::string utf8 = ToUtf8(line, m_charset);
        // Room for the notice is kept after every line written, so the file with
        // the notice never passes the cap (a process under a file-size limit would
        // be killed on the byte past it).
        const uint64_t limit = std::min(m_fileLimit, m_processFileLimit);
        const uint64_t after = m_fileBytes + utf8.size();
        if (after < m_fileBytes || after + CutNotice(after, limit).size() > limit) {
            // The line that would leave no room is replaced by one saying so; a
            // cap too small for the whole notice keeps what fits of it.
            m_fileCut = true;
            utf8 = CutNotice(m_fileBytes, limit);
            if (m_fileBytes >= limit)
                utf8.clear();
            else if (utf8.size() > limit - m_fileBytes)
                utf8.resize(size_t(limit - m_fileBytes));
        }
        std::fwrite(utf8.data(), 1, utf8.size(), m_file);
        std::fflush(m_file);
        m_fileBytes += utf8.size();
        onTerminal = m_file == stderr && !m_fileCut;
    }
    if (!onTerminal)
        EchoLocked(level, line);
    if (m_listener)
        m_listener(level, line);
}

} // namespace quorvel
