/*
 * Finds Lua loads and compiles chunks. FindLuaLoads scans source byte by byte, skipping comments,
 * quoted strings and long brackets while counting line feeds, and records each dofile, loadfile or
 * require call whose argument is a literal string. CLuaSyntax owns a Lua state used only to
 * compile. Check returns both the loads and the compile outcome. RunChunk is the hook through
 * which the script store hands over [lua] blocks; it pushes each answer to the sink CScriptSet
 * sets around a load.
 */
#include "diag/LuaSyntax.h"

#include "lua/LuaBounds.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>

namespace quorvel {

namespace {

// The level of a long bracket "[==[" at i (the number of '='), or -1.
int LongBracket(const std::string& s, size_t i)
{
    // Examples: "[[" gives 0, "[==[" gives 2, and "[=x" or a '[' at the end gives -1.
    if (i >= s.size() || s[i] != '[')
        return -1;
    size_t j = i + 1;
    while (j < s.size() && s[j] == '=')
        ++j;
    return j < s.size() && s[j] == '[' ? static_cast<int>(j - i - 1) : -1;
}

// Steps past a long bracket of the level at i, counting line feeds.
size_t SkipLong(const std::string& s, size_t i, int level, int32_t& line)
{
    // For level 2 the closing bracket is "]==]", searched from just past the opener's level+2
    // bytes. An unclosed bracket runs to the end of the text. Line feeds are counted from the
    // opener through the close.
    const std::string close = "]" + std::string(static_cast<size_t>(level), '=') + "]";
    const size_t end = s.find(close, i + static_cast<size_t>(level) + 2);
    const size_t stop = end == std::string::npos ? s.size() : end + close.size();
    for (size_t k = i; k < stop; ++k)
        line += s[k] == '\n';
    return stop;
}

// Steps past a quoted string at i; its text (simple escapes resolved) in *text.
size_t SkipQuoted(const std::string& s, size_t i, int32_t& line, std::string* text)
{
    // The scan stops at the matching quote or at a bare line feed, which ends a short string. On a
    // backslash it drops the backslash, keeps the next byte verbatim, and counts a line when that
    // byte is a line feed.
    const char quote = s[i++];
    while (i < s.size() && s[i] != quote && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < s.size()) {
            line += s[i + 1] == '\n';
            if (text)
                *text += s[i + 1];
            i += 2;
            continue;
        }
        if (text)
            *text += s[i];
        ++i;
    }
    // An unterminated string returns the position of the line feed or the end, not past it, so the
    // caller still counts that line feed.
    return i < s.size() && s[i] == quote ? i + 1 : i;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::vector<SLuaLoad> FindLuaLoads(const std::string& s)
{
    std::vector<SLuaLoad> loads;
    int32_t line = 1;
    size_t i = 0;
    // The byte ahead of a name tells a global call from a field or method: "io.dofile" and
    // "obj:require" are not taken.
    char before = 0; // the last byte that is not a blank, ahead of a name
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            const int level = LongBracket(s, i + 2);
            if (level >= 0) {
                i = SkipLong(s, i + 2, level, line);
            } else {
                while (i < s.size() && s[i] != '\n')
                    ++i;
            }
        } else if (c == '"' || c == '\'') {
            i = SkipQuoted(s, i, line, nullptr);
            before = c;
        } else if (LongBracket(s, i) >= 0) {
            i = SkipLong(s, i, LongBracket(s, i), line);
            before = ']';
        } else if (IsNameChar(c) && !(c >= '0' && c <= '9')) {
            size_t end = i;
            while (end < s.size() && IsNameChar(s[end]))
                ++end;
            const std::string name = s.substr(i, end - i);
            const bool call =
                (name == "dofile" || name == "loadfile" || name == "require") && before != '.' && before != ':';
            i = end;
            before = 'a';
            if (!call)
                continue;
            size_t j = i;
            // Only spaces or tabs may stand between the name and "(" or the literal. This covers
            // both dofile("x") and dofile "x"; a line break there stops the match.
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
                ++j;
            const bool paren = j < s.size() && s[j] == '(';
            if (paren)
                ++j;
            while (paren && j < s.size() && (s[j] == ' ' || s[j] == '\t'))
                ++j;
            // An argument that is not a quoted literal, such as a variable, names no file that can
            // be checked.
            if (j >= s.size() || (s[j] != '"' && s[j] != '\''))
                continue;
            SLuaLoad load;
            load.line = line;
            std::string literal;
            const size_t after = SkipQuoted(s, j, line, &literal);
            // The call is rebuilt from the literal as written. For example, require 'a.b' gives
            // "require 'a.b'", and dofile( "x" ) gives dofile("x"). A closing parenthesis is not
            // looked for.
            load.call = name + (paren ? "(" : " ") + s.substr(j, after - j) + (paren ? ")" : "");
            load.fileName = literal;
            if (name == "require") {
                // The module search's one template inside the game: "./?.lua".
                std::replace(load.fileName.begin(), load.fileName.end(), '.', '/');
                load.fileName += ".lua";
            }
            loads.push_back(std::move(load));
            // SkipQuoted already moved line past any escaped line feed. The load keeps the line on
            // which its literal began.
            i = after;
        } else {
            if (c != ' ' && c != '\t' && c != '\r')
                before = c;
            ++i;
        }
    }
    return loads;
}

// luaL_newstate returns null when it cannot allocate. Check answers a failure instead of compiling
// in that case.
CLuaSyntax::CLuaSyntax() : m_state(luaL_newstate()) {}

CLuaSyntax::~CLuaSyntax()
{
    if (m_state)
        lua_close(m_state);
}

SLuaSyntax CLuaSyntax::Check(const std::string& source)
{
    SLuaSyntax result;
    // Loads are found even for a chunk that is binary or does not compile.
    result.loads = FindLuaLoads(source);
    // The engine refuses precompiled chunks before Lua sees them.
    if (IsBinaryChunk(source.data(), source.size())) {
        result.ok = false;
        result.line = 1;
        result.message = kBinaryChunkMessage;
        return result;
    }
    if (!m_state) {
        result.ok = false;
        result.message = "Lua cannot be started to check this chunk";
        return result;
    }
    // The chunk name "=" + "?" makes messages read "?:LINE: text". Compiling runs
    // nothing of the chunk, so no budget is needed.
    const int status = luaL_loadbuffer(m_state, source.data(), source.size(), "=?");
    if (status != 0) {
        result.ok = false;
        size_t length = 0;
        const char* text = lua_tolstring(m_state, -1, &length);
        std::string message = text ? std::string(text, length) : std::string("cannot be compiled");
        if (message.compare(0, 2, "?:") == 0) {
            char* end = nullptr;
            const long line = std::strtol(message.c_str() + 2, &end, 10);
            if (end && *end == ':') {
                result.line = static_cast<int32_t>(line);
                message = std::string(end + 1);
                if (!message.empty() && message[0] == ' ')
                    message.erase(0, 1);
            }
        }
        result.message = message;
    }
    // Pops the compiled function or the error message, so the stack does not grow from one check
    // to the next.
    lua_settop(m_state, 0);
    // Every chunk's function is garbage as soon as it is compiled.
    lua_gc(m_state, LUA_GCSTEP, 0);
    return result;
}

CStatus CLuaSyntax::RunChunk(const std::string& chunk, const std::string& file, int32_t line)
{
    (void)file;
    (void)line;
    // The file and line are not used. The answer goes to the sink only when one is set, and
    // success is returned so the store goes on loading the script.
    SLuaSyntax result = Check(chunk);
    if (m_sink)
        m_sink->push_back(std::move(result));
    return CStatus::Ok();
}

} // namespace quorvel
