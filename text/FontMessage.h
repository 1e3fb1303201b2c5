// The font code's log messages are written as UTF-8 literals; the script log takes
// text in the game's character set, so they are converted on the way.
#pragma once

#include "base/Charset.h"
#include "base/ScriptLog.h"

#include <string>

namespace quorvel {

inline std::string FontMessage(const char* utf8)
{
    return FromUtf8(utf8, CScriptLog::Instance().GetCharset());
}

} // namespace quorvel
