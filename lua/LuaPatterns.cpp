// The pattern functions of the string library with a step count: string.find,
// string.match, string.gmatch and string.gsub.
//
// The matcher and the four functions come from Lua 5.1.5 (lstrlib.c, the
// "PATTERN MATCHING" part), adapted in two ways. Every call of the recursive
// matcher and every character a repetition or a balance scan looks at is a step,
// and steps are charged to the running call's instruction budget, so a pattern
// that backtracks without end is stopped like a runaway loop. The matcher's
// recursion stops at kMaxLuaPatternDepth levels ("pattern too complex", as later
// Lua versions say), so a long pattern cannot overflow the C stack. Everything else
// behaves as in Lua 5.1.
//
// Errors leave these functions by longjmp, so no frame here holds a C++ object.
//
// Lua 5.1.5 is
// Copyright (C) 1994-2012 Lua.org, PUC-Rio.
//
// Permission is hereby granted, free of charge, to any person obtaining a copy of
// this software and associated documentation files (the "Software"), to deal in
// the Software without restriction, including without limitation the rights to
// use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of
// the Software, and to permit persons to whom the Software is furnished to do so,
// subject to the following conditions:
//
// The above copyright notice and this permission notice shall be included in all
// copies or substantial portions of the Software.
//
// THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
// IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS
// FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR
// COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
// IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN
// CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
#include "base/Limits.h"
#include "lua/Lua.h"
#include "lua/LuaBounds.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace quorvel {

namespace {

// Steps gathered before they are charged to the budget: one look at the budget
// per this many steps keeps the count cheap.
constexpr unsigned kStepsPerCharge = 1024;

constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

inline int Unsigned(char c)
{
    return static_cast<unsigned char>(c);
}

struct SMatchState {
    const char* srcInit; // start of the subject
    const char* srcEnd;  // end of the subject
    lua_State* L;
    int level;      // captures, finished or not
    int depth;      // matcher calls still allowed to nest
    unsigned steps; // steps not yet charged
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[LUA_MAXCAPTURES];
};

void Begin(SMatchState* ms, lua_State* L, const char* s, size_t length)
{
    ms->L = L;
    ms->srcInit = s;
    ms->srcEnd = s + length;
    ms->level = 0;
    ms->depth = kMaxLuaPatternDepth;
    ms->steps = 0;
}

inline void Step(SMatchState* ms)
{
    if (++ms->steps >= kStepsPerCharge) {
        ms->steps = 0;
        CLua::Charge(ms->L, kStepsPerCharge);
    }
}

// Charges what is left over when a function returns.
void Settle(SMatchState* ms)
{
    unsigned steps = ms->steps;
    ms->steps = 0;
    if (steps > 0)
        CLua::Charge(ms->L, steps);
}

ptrdiff_t RelativePosition(ptrdiff_t pos, size_t len)
{
    // A negative position counts back from the end.
    if (pos < 0)
        pos += static_cast<ptrdiff_t>(len) + 1;
    return pos >= 0 ? pos : 0;
}

int CheckCapture(SMatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

int CaptureToClose(SMatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

const char* ClassEnd(SMatchState* ms, const char* p)
{
    switch (*p++) {
    case kEscape:
        if (*p == '\0')
            luaL_error(ms->L, "malformed pattern (ends with " LUA_QL("%%") ")");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do { // look for a ']'
            if (*p == '\0')
                luaL_error(ms->L, "malformed pattern (missing " LUA_QL("]") ")");
            if (*(p++) == kEscape && *p != '\0')
                p++; // skip escapes (such as '%]')
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

int MatchClass(int c, int cl)
{
    int res;
    switch (std::tolower(cl)) {
    case 'a':
        res = std::isalpha(c);
        break;
    case 'c':
        res = std::iscntrl(c);
        break;
    case 'd':
        res = std::isdigit(c);
        break;
    case 'l':
        res = std::islower(c);
        break;
    case 'p':
        res = std::ispunct(c);
        break;
    case 's':
        res = std::isspace(c);
        break;
    case 'u':
        res = std::isupper(c);
        break;
    case 'w':
        res = std::isalnum(c);
        break;
    case 'x':
        res = std::isxdigit(c);
        break;
    case 'z':
        res = (c == 0);
        break;
    default:
        return cl == c;
    }
    return std::islower(cl) ? res : !res;
}

int MatchBracketClass(int c, const char* p, const char* ec)
{
    int sig = 1;
    if (*(p + 1) == '^') {
        sig = 0;
        p++; // skip the '^'
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (MatchClass(c, Unsigned(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (Unsigned(*(p - 2)) <= c && c <= Unsigned(*p))
                return sig;
        } else if (Unsigned(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

int SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p) {
    case '.':
        return 1; // any character
    case kEscape:
        return MatchClass(c, Unsigned(*(p + 1)));
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return Unsigned(*p) == c;
    }
}

const char* Match(SMatchState* ms, const char* s, const char* p);

const char* MatchBalance(SMatchState* ms, const char* s, const char* p)
{
    if (*p == 0 || *(p + 1) == 0)
        luaL_error(ms->L, "unbalanced pattern");
    if (*s != *p)
        return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->srcEnd) {
        Step(ms);
        if (*s == e) {
            if (--cont == 0)
                return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr; // the subject ends out of balance
}

const char* MaxExpand(SMatchState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0; // the most repetitions the item can match
    while (s + i < ms->srcEnd && SingleMatch(Unsigned(*(s + i)), p, ep)) {
        Step(ms);
        i++;
    }
    // Tries the rest with as many repetitions as possible, then one fewer, ...
    while (i >= 0) {
        const char* res = Match(ms, s + i, ep + 1);
        if (res)
            return res;
        i--;
    }
    return nullptr;
}

const char* MinExpand(SMatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        const char* res = Match(ms, s, ep + 1);
        if (res != nullptr)
            return res;
        if (s < ms->srcEnd && SingleMatch(Unsigned(*s), p, ep))
            s++; // one more repetition
        else
            return nullptr;
    }
}

const char* StartCapture(SMatchState* ms, const char* s, const char* p, int what)
{
    int level = ms->level;
    if (level >= LUA_MAXCAPTURES)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = Match(ms, s, p);
    if (res == nullptr)
        ms->level--; // undo the capture
    return res;
}

const char* EndCapture(SMatchState* ms, const char* s, const char* p)
{
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init; // close the capture
    const char* res = Match(ms, s, p);
    if (res == nullptr)
        ms->capture[l].len = kCapUnfinished; // undo it
    return res;
}

const char* MatchCapture(SMatchState* ms, const char* s, int l)
{
    l = CheckCapture(ms, l);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* DoMatch(SMatchState* ms, const char* s, const char* p)
{
init: // goto instead of tail calls
    Step(ms);
    switch (*p) {
    case '(':                // start of a capture
        if (*(p + 1) == ')') // position capture
            return StartCapture(ms, s, p + 2, kCapPosition);
        return StartCapture(ms, s, p + 1, kCapUnfinished);
    case ')': // end of a capture
        return EndCapture(ms, s, p + 1);
    case kEscape:
        switch (*(p + 1)) {
        case 'b': // balanced string
            s = MatchBalance(ms, s, p + 2);
            if (s == nullptr)
                return nullptr;
            p += 4;
            goto init;
        case 'f': { // frontier
            p += 2;
            if (*p != '[')
                luaL_error(ms->L, "missing " LUA_QL("[") " after " LUA_QL("%%f") " in pattern");
            const char* ep = ClassEnd(ms, p); // what comes next
            char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
            if (MatchBracketClass(Unsigned(previous), p, ep - 1) || !MatchBracketClass(Unsigned(*s), p, ep - 1))
                return nullptr;
            p = ep;
            goto init;
        }
        default:
            if (std::isdigit(Unsigned(*(p + 1)))) { // a capture's text again (%0-%9)
                s = MatchCapture(ms, s, Unsigned(*(p + 1)));
                if (s == nullptr)
                    return nullptr;
                p += 2;
                goto init;
            }
            goto dflt;
        }
    case '\0': // end of the pattern
        return s;
    case '$':
        if (*(p + 1) == '\0') // '$' last in the pattern: the end of the subject
            return (s == ms->srcEnd) ? s : nullptr;
        goto dflt;
    default:
    dflt : {                              // a pattern item
        const char* ep = ClassEnd(ms, p); // what comes next
        int m = s < ms->srcEnd && SingleMatch(Unsigned(*s), p, ep);
        switch (*ep) {
        case '?': { // optional
            const char* res;
            if (m && ((res = Match(ms, s + 1, ep + 1)) != nullptr))
                return res;
            p = ep + 1;
            goto init;
        }
        case '*': // 0 or more repetitions
            return MaxExpand(ms, s, p, ep);
        case '+': // 1 or more repetitions
            return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-': // 0 or more repetitions, as few as possible
            return MinExpand(ms, s, p, ep);
        default:
            if (!m)
                return nullptr;
            s++;
            p = ep;
            goto init;
        }
    }
    }
}

const char* Match(SMatchState* ms, const char* s, const char* p)
{
    if (ms->depth-- == 0)
        luaL_error(ms->L, "pattern too complex");
    const char* res = DoMatch(ms, s, p);
    ms->depth++;
    return res;
}

const char* MemFind(const char* s1, size_t l1, const char* s2, size_t l2)
{
    if (l2 == 0)
        return s1; // the empty string is everywhere
    if (l2 > l1)
        return nullptr;
    const char* init; // where a first character of s2 is in s1
    l2--;             // memchr checks the first character
    l1 = l1 - l2;     // s2 cannot start after this
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
        init++; // the first character matched
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= init - s1; // try again after it
        s1 = init;
    }
    return nullptr;
}

void PushOneCapture(SMatchState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->level) {
        if (i == 0) // no captures: the whole match
            lua_pushlstring(ms->L, s, e - s);
        else
            luaL_error(ms->L, "invalid capture index");
    } else {
        ptrdiff_t l = ms->capture[i].len;
        if (l == kCapUnfinished)
            luaL_error(ms->L, "unfinished capture");
        if (l == kCapPosition)
            lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
        else
            lua_pushlstring(ms->L, ms->capture[i].init, l);
    }
}

int PushCaptures(SMatchState* ms, const char* s, const char* e)
{
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++)
        PushOneCapture(ms, i, s, e);
    return nlevels; // values pushed
}

int FindAux(lua_State* L, int find)
{
    size_t l1, l2;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* p = luaL_checklstring(L, 2, &l2);
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), l1) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > l1)
        init = static_cast<ptrdiff_t>(l1);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
        // A plain search: linear, so it needs no count.
        const char* s2 = MemFind(s + init, l1 - init, p, l2);
        if (s2) {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, s2 - s + l2);
            return 2;
        }
    } else {
        SMatchState ms;
        int anchor = (*p == '^') ? (p++, 1) : 0;
        const char* s1 = s + init;
        Begin(&ms, L, s, l1);
        do {
            ms.level = 0;
            const char* res = Match(&ms, s1, p);
            if (res != nullptr) {
                Settle(&ms);
                if (find) {
                    lua_pushinteger(L, s1 - s + 1); // start
                    lua_pushinteger(L, res - s);    // end
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
        Settle(&ms);
    }
    lua_pushnil(L); // not found
    return 1;
}

int Find(lua_State* L)
{
    return FindAux(L, 1);
}

int MatchFunction(lua_State* L)
{
    return FindAux(L, 0);
}

int GmatchAux(lua_State* L)
{
    SMatchState ms;
    size_t ls;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    Begin(&ms, L, s, ls);
    for (const char* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.srcEnd; src++) {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e != nullptr) {
            Settle(&ms);
            lua_Integer newStart = e - s;
            if (e == src)
                newStart++; // an empty match: move on at least one place
            lua_pushinteger(L, newStart);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    Settle(&ms);
    return 0; // not found
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &GmatchAux, 3);
    return 1;
}

void AddString(SMatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    size_t l;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEscape) {
            luaL_addchar(b, news[i]);
        } else {
            i++; // skip the escape
            if (!std::isdigit(Unsigned(news[i]))) {
                luaL_addchar(b, news[i]);
            } else if (news[i] == '0') {
                luaL_addlstring(b, s, e - s);
            } else {
                PushOneCapture(ms, news[i] - '1', s, e);
                luaL_addvalue(b); // add the capture to the result
            }
        }
    }
}

void AddValue(SMatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddString(ms, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1)) { // nil or false
        lua_pop(L, 1);
        lua_pushlstring(L, s, e - s); // keep the original text
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b); // add the result to the buffer
}

int Gsub(lua_State* L)
{
    size_t srcl;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checkstring(L, 2);
    int tr = lua_type(L, 3);
    int maxS = luaL_optint(L, 4, static_cast<int>(srcl + 1));
    int anchor = (*p == '^') ? (p++, 1) : 0;
    int n = 0;
    SMatchState ms;
    luaL_Buffer b;
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_buffinit(L, &b);
    Begin(&ms, L, src, srcl);
    while (n < maxS) {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e) {
            n++;
            AddValue(&ms, &b, src, e);
        }
        if (e && e > src) // a match that is not empty: skip it
            src = e;
        else if (src < ms.srcEnd)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    Settle(&ms);
    luaL_addlstring(&b, src, ms.srcEnd - src);
    luaL_pushresult(&b);
    lua_pushinteger(L, n); // substitutions made
    return 2;
}

} // namespace

void ReplacePatternFunctions(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        {"find", &Find}, {"match", &MatchFunction}, {"gmatch", &Gmatch}, {"gsub", &Gsub}, {nullptr, nullptr},
    };
    lua_getglobal(L, "string");
    // Lua 5.1 built for compatibility keeps gfind as another name of gmatch.
    lua_getfield(L, -1, "gfind");
    lua_getfield(L, -2, "gmatch");
    bool gfindIsGmatch = lua_isfunction(L, -1) && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    luaL_register(L, nullptr, kFunctions);
    if (gfindIsGmatch) {
        lua_pushcfunction(L, &Gmatch);
        lua_setfield(L, -2, "gfind");
    }
    lua_pop(L, 1);
}

} // namespace quorvel
