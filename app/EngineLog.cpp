/*
 * Converts the UTF-8 parts of a message into the script log's character set, joins them around
 * game text already in that set, and writes one line at the given level.
 */
#include "app/EngineLog.h"

#include "base/Charset.h"
#include "base/ScriptLog.h"

namespace quorvel {

void LogEngineGame(int level, const std::string& beforeUtf8, const std::string& gameText, const std::string& afterUtf8)
{
    CScriptLog& log = CScriptLog::Instance();
    int charset = log.GetCharset();
    std::string line = FromUtf8(beforeUtf8, charset) + gameText + FromUtf8(afterUtf8, charset);
    log.Write(level, line);
}

void LogEngine(int level, const std::string& utf8)
{
    LogEngineGame(level, utf8, std::string(), std::string());
}

} // namespace quorvel
