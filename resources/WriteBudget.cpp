/*
 * Implements the save-folder budget. Instance builds it lazily as an engine service, with the
 * limit taken from a setting. Take accepts or refuses growth without overflow, and
 * GrowthOfReplacing measures an existing file against its replacement.
 */
#include "resources/WriteBudget.h"

#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "resources/Disk.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

CWriteBudget& CWriteBudget::Instance()
{
    // The factory runs only on first use, so later changes to the setting do not change the limit.
    return CEngine::Current().Service<CWriteBudget>(SERVICE_WRITE_BUDGET, [] {
        auto* budget = new CWriteBudget();
        budget->m_limit = kDefaultSaveWriteBudgetBytes;
        CDynamicVariables& settings = CDynamicVariables::Instance();
        if (settings.Has("ini.SaveWriteLimitMb")) {
            int64_t megabytes = settings.GetInt("ini.SaveWriteLimitMb");
            // A negative value is a slip, not a wish for no saves: keep the default.
            if (megabytes >= 0)
                budget->m_limit = static_cast<uint64_t>(megabytes) << 20;
        }
        return budget;
    });
}

CStatus CWriteBudget::Take(uint64_t growth, const std::string& name)
{
    // Split into two comparisons so m_used + growth never overflows. With limit 100, used 90 and
    // growth 20: 20 <= 100, but 90 <= 80 fails, so the write is refused and nothing is taken.
    if (growth <= m_limit && m_used <= m_limit - growth) {
        m_used += growth;
        return CStatus::Ok();
    }
    // Only the first refusal for this budget is logged.
    if (!m_reported) {
        m_reported = true;
        // name is in the game's character set already; the fixed text is converted.
        CScriptLog& log = CScriptLog::Instance();
        int charset = log.GetCharset();
        log.Write(1, "\"" + name
                         + FromUtf8("\" を書き込めません。この実行でセーブフォルダに書き込める量 ("
                                        + std::to_string(m_limit >> 20)
                                        + " MB、system.ini の [SYSTEM] SAVE_WRITE_LIMIT_MB) を使い切りました。",
                                    charset));
    }
    return CStatus::Fail();
}

uint64_t CWriteBudget::GrowthOfReplacing(const std::string& enginePath, uint64_t newSize)
{
    int fd = CDisk::OpenReadDescriptor(enginePath);
    if (fd < 0)
        return newSize;
    struct stat st;
    // If fstat fails or the file is empty, the present size counts as 0.
    uint64_t present = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    ::close(fd);
    // With 1000 bytes present, 1500 new bytes give growth 500, while 800 new bytes give 0.
    return newSize > present ? newSize - present : 0;
}

} // namespace quorvel
