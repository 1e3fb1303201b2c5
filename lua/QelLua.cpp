/*
 * Exposes the engine's script services to Lua as methods of a single userdata object. RegisterBody
 * builds a metatable whose __index table holds one closure per entry of kMethods, each carrying
 * this CQelLua as a light-userdata upvalue. It keeps the object alive through a registry
 * reference, which PushSelf pushes back. Every call passes through Method, which brackets its body
 * with EnterHost and LeaveHost. Bodies check their arguments; when one is wrong, Fail logs it
 * through ArgumentError and returns nothing, nil or an empty table instead of raising a Lua error.
 */
#include "lua/QelLua.h"

#include "base/ScriptLog.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace quorvel {

namespace {

// The messages of wrong arguments. "メソッド" (method) is written out whole: an
// older wording had it garbled into "メソャh", noise in either character set.
constexpr const char* kBadDebug = "Lua: debugメソッドの引数が不正です。";
constexpr const char* kBadTag = "Lua: tagメソッドの引数が不正です。";
constexpr const char* kBadVar = "Lua: varメソッドの引数が不正です。";
constexpr const char* kBadSetScriptStatus = "Lua: setScriptStatusメソッドの引数が不正です。";
constexpr const char* kBadSetScriptStack = "Lua: setScriptStackメソッドの引数が不正です。";
constexpr const char* kBadGetScriptBlock = "Lua: getScriptBlockメソッドの引数が不正です。";
constexpr const char* kNoScriptBlock =
    "Lua: getScriptBlockメソッドの引数が不正です。指定されたブロックは見つかりません。";
constexpr const char* kBadSetEventHandler = "Lua: setEventHandlerメソッドの引数が不正です。";
constexpr const char* kBadIsPush = "Lua: isPushメソッドの引数が不正です。";
constexpr const char* kBadIsDown = "Lua: isDownメソッドの引数が不正です。";
constexpr const char* kBadIsDownEdge = "Lua: isDownEdgeメソッドの引数が不正です。";
constexpr const char* kBadIsUpEdge = "Lua: isUpEdgeメソッドの引数が不正です。";
constexpr const char* kBadIsDecide = "Lua: isDecideメソッドの引数が不正です。";

// Arguments start after the object (obj:method(...)).
constexpr int kFirst = 2;

// Checks the exact type, so a number is refused here even though lua_isstring would accept it.
bool IsString(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING;
}

bool IsNumber(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER;
}

// Uses the returned length, so a string with embedded zero bytes is copied whole; callers check
// the type first.
std::string String(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

void PushString(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
}

// Saturates instead of overflowing: 3e9 gives INT32_MAX, -5e9 gives INT32_MIN, NaN gives 0, and
// -2.7 truncates toward zero to -2.
int32_t ToInt32(lua_Number n)
{
    if (std::isnan(n))
        return 0;
    if (n <= static_cast<lua_Number>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (n >= static_cast<lua_Number>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

// A number as Lua writes it.
std::string NumberText(lua_Number n)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, n);
    return buffer;
}

// A field of the table at `table` without metamethods, left on the stack.
int RawField(lua_State* L, int table, const char* key)
{
    // Leaves the value (nil when absent) on the stack; the caller must pop it. The raw get means
    // an __index metamethod on a script's table is never run.
    lua_pushstring(L, key);
    lua_rawget(L, table);
    return lua_type(L, -1);
}

void SetField(lua_State* L, const char* key, const std::string& value)
{
    lua_pushstring(L, key);
    PushString(L, value);
    // The target table must sit just below the pushed key; the raw set bypasses __newindex.
    lua_rawset(L, -3);
}

void SetField(lua_State* L, const char* key, lua_Number value)
{
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

// Results of a method that failed: nothing, nil, or an empty table.
enum EFailResult {
    FAIL_NOTHING,
    FAIL_NIL,
    FAIL_TABLE
};

// Every failure is logged first; the return count always matches what was pushed (0 for
// FAIL_NOTHING, otherwise 1).
int Fail(CQelLua& self, lua_State* L, const char* message, EFailResult result)
{
    self.ArgumentError(message);
    if (result == FAIL_NOTHING)
        return 0;
    if (result == FAIL_NIL)
        lua_pushnil(L);
    else
        lua_newtable(L);
    return 1;
}

int Debug(CQelLua& self, lua_State* L)
{
    if (!IsString(L, kFirst))
        return Fail(self, L, kBadDebug, FAIL_NOTHING);
    // The script text is prefixed with "Lua: " and logged at level 0, while argument errors use
    // level 1.
    self.Host().LuaLog(0, "Lua: " + String(L, kFirst));
    return 0;
}

int Now(CQelLua& self, lua_State* L)
{
    lua_pushnumber(L, self.Host().LuaNow());
    return 1;
}

int Random(CQelLua& self, lua_State* L)
{
    lua_pushinteger(L, self.Host().LuaRandom());
    return 1;
}

int Tag(CQelLua& self, lua_State* L)
{
    if (IsString(L, kFirst)) {
        // A bare string is a tag name with no attributes.
        self.Host().LuaExecuteTag(String(L, kFirst), CScriptBlock::Attributes());
        return 0;
    }
    if (!lua_istable(L, kFirst))
        return Fail(self, L, kBadTag, FAIL_NOTHING);
    std::string name;
    bool named = false;
    CScriptBlock::Attributes attributes;
    lua_pushnil(L);
    // Element [1] must be a string and becomes the tag name; other string keys become attributes,
    // with number values written in Lua's number format. Example: {"wait", time=500} runs "wait"
    // with time="500". Other keys and value types are skipped.
    while (lua_next(L, kFirst) != 0) {
        // The key is only read as it is: lua_next needs it unchanged.
        if (IsNumber(L, -2) && lua_tonumber(L, -2) == 1) {
            named = IsString(L, -1);
            if (named)
                name = String(L, -1);
        } else if (IsString(L, -2)) {
            if (IsString(L, -1))
                attributes[String(L, -2)] = String(L, -1);
            else if (IsNumber(L, -1))
                attributes[String(L, -2)] = NumberText(lua_tonumber(L, -1));
        }
        lua_pop(L, 1);
    }
    // A table whose [1] is missing or not a string is refused, even if it has attributes.
    if (!named)
        return Fail(self, L, kBadTag, FAIL_NOTHING);
    self.Host().LuaExecuteTag(name, attributes);
    return 0;
}

int Var(CQelLua& self, lua_State* L)
{
    if (!IsString(L, kFirst))
        return Fail(self, L, kBadVar, FAIL_NIL);
    PushString(L, self.Host().LuaEvaluate(String(L, kFirst)));
    return 1;
}

int GetScriptStatus(CQelLua& self, lua_State* L)
{
    lua_pushinteger(L, self.Host().LuaGetState());
    return 1;
}

int SetScriptStatus(CQelLua& self, lua_State* L)
{
    if (!IsNumber(L, kFirst))
        return Fail(self, L, kBadSetScriptStatus, FAIL_NOTHING);
    // Out-of-range numbers are clamped by ToInt32, not rejected.
    self.Host().LuaSetState(ToInt32(lua_tonumber(L, kFirst)));
    return 0;
}

int GetScriptStack(CQelLua& self, lua_State* L)
{
    std::vector<ILuaHost::Place> stack = self.Host().LuaGetStack();
    // Entries are stored from index 0, so the bottom place is at [0] and the current place is
    // last, at [n-1]. ipairs therefore skips the bottom entry.
    lua_createtable(L, static_cast<int>(stack.size()), 1);
    for (size_t i = 0; i < stack.size(); ++i) {
        lua_createtable(L, 0, 2);
        SetField(L, "file", stack[i].first);
        SetField(L, "index", stack[i].second);
        lua_rawseti(L, -2, static_cast<int>(i));
    }
    return 1;
}

int SetScriptStack(CQelLua& self, lua_State* L)
{
    if (!lua_istable(L, kFirst))
        return Fail(self, L, kBadSetScriptStack, FAIL_NOTHING);
    std::string file;
    int32_t index = 0;
    // Both fields are pushed, file first and index second, and are popped together after being
    // read.
    bool hasFile = RawField(L, kFirst, "file") == LUA_TSTRING;
    if (hasFile)
        file = String(L, -1);
    bool hasIndex = RawField(L, kFirst, "index") == LUA_TNUMBER;
    if (hasIndex)
        index = ToInt32(lua_tonumber(L, -1));
    lua_pop(L, 2);
    // A field that is missing or of the wrong type becomes a null pointer, so that part of the
    // place stays unchanged.
    self.Host().LuaSetPlace(hasFile ? &file : nullptr, hasIndex ? &index : nullptr);
    return 0;
}

int GetScriptBlock(CQelLua& self, lua_State* L)
{
    if (!lua_istable(L, kFirst))
        return Fail(self, L, kBadGetScriptBlock, FAIL_TABLE);
    int fileType = RawField(L, kFirst, "file");
    int indexType = RawField(L, kFirst, "index");
    // index may be absent (nil) and then means block 0, so {file="a.txt"} asks for the first
    // block. An index of any other non-number type is refused.
    if (fileType != LUA_TSTRING || (indexType != LUA_TNUMBER && indexType != LUA_TNIL)) {
        lua_pop(L, 2);
        return Fail(self, L, kBadGetScriptBlock, FAIL_TABLE);
    }
    // The file value sits at -2 because index was pushed after it.
    std::string file = String(L, -2);
    int32_t index = indexType == LUA_TNUMBER ? ToInt32(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 2);
    const CScriptBlock* block = self.Host().LuaGetBlock(file, index);
    // An unknown file or index still returns a table, but an empty one, and the error is logged.
    if (!block)
        return Fail(self, L, kNoScriptBlock, FAIL_TABLE);
    lua_createtable(L, 0, 4);
    SetField(L, "type", block->kind);
    SetField(L, "line", block->line);
    SetField(L, "command", block->name);
    lua_pushstring(L, "parameter");
    // Attributes go into a nested "parameter" table, built before the raw set stores it in the
    // outer table.
    lua_createtable(L, 0, static_cast<int>(block->attributes.size()));
    for (const auto& [name, value] : block->attributes)
        SetField(L, name.c_str(), value);
    lua_rawset(L, -3);
    return 1;
}

int SetEventHandler(CQelLua& self, lua_State* L)
{
    if (!lua_istable(L, kFirst))
        return Fail(self, L, kBadSetEventHandler, FAIL_NOTHING);
    lua_pushnil(L);
    while (lua_next(L, kFirst) != 0) {
        // Only string keys with string values count; unknown keys are silently ignored, and
        // "onClickWait" is another name for "onClickWaitIn".
        if (IsString(L, -2) && IsString(L, -1)) {
            std::string key = String(L, -2);
            std::string function = String(L, -1);
            if (key == "onEnterFrame")
                self.Host().LuaSetHook(ILuaHost::HOOK_ENTER_FRAME, function);
            else if (key == "onClickWait" || key == "onClickWaitIn")
                self.Host().LuaSetHook(ILuaHost::HOOK_CLICK_WAIT_IN, function);
            else if (key == "onClickWaitOut")
                self.Host().LuaSetHook(ILuaHost::HOOK_CLICK_WAIT_OUT, function);
        }
        lua_pop(L, 1);
    }
    return 0;
}

int InputTest(CQelLua& self, lua_State* L, ILuaHost::EInputTest test, const char* message)
{
    // Gives nil instead of false, so a script can tell a bad argument from an unpressed input.
    if (!IsNumber(L, kFirst))
        return Fail(self, L, message, FAIL_NIL);
    lua_pushboolean(L, self.Host().LuaTestInput(test, ToInt32(lua_tonumber(L, kFirst))));
    return 1;
}

int IsPush(CQelLua& self, lua_State* L)
{
    return InputTest(self, L, ILuaHost::INPUT_PUSH, kBadIsPush);
}
int IsDown(CQelLua& self, lua_State* L)
{
    return InputTest(self, L, ILuaHost::INPUT_DOWN, kBadIsDown);
}
int IsDownEdge(CQelLua& self, lua_State* L)
{
    return InputTest(self, L, ILuaHost::INPUT_DOWN_EDGE, kBadIsDownEdge);
}
int IsUpEdge(CQelLua& self, lua_State* L)
{
    return InputTest(self, L, ILuaHost::INPUT_UP_EDGE, kBadIsUpEdge);
}
int IsDecide(CQelLua& self, lua_State* L)
{
    return InputTest(self, L, ILuaHost::INPUT_DECIDE, kBadIsDecide);
}

int GetMousePoint(CQelLua& self, lua_State* L)
{
    int32_t x = 0, y = 0;
    self.Host().LuaMousePoint(x, y);
    lua_createtable(L, 0, 2);
    SetField(L, "x", x);
    SetField(L, "y", y);
    return 1;
}

using MethodBody = int (*)(CQelLua&, lua_State*);

// The Lua face of a method. The object is an upvalue, so a method works however
// it is called. Engine work happens in the body, whose objects are gone when it
// returns; nothing here raises.
template <MethodBody Body> int Method(lua_State* L)
{
    // The upvalue holds the object, so obj.isPush(2) works as well as obj:isPush(2). Only the
    // first argument position (kFirst) is fixed, not the caller.
    auto* self = static_cast<CQelLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    self->EnterHost();
    // A body that raised would skip LeaveHost, which is why bodies report bad input through Fail
    // instead.
    int results = Body(*self, L);
    self->LeaveHost();
    return results;
}

struct SMethod {
    const char* name;
    lua_CFunction function;
};

const SMethod kMethods[] = {
    {"debug", &Method<Debug>},
    {"now", &Method<Now>},
    {"random", &Method<Random>},
    {"tag", &Method<Tag>},
    {"var", &Method<Var>},
    {"getScriptStatus", &Method<GetScriptStatus>},
    {"setScriptStatus", &Method<SetScriptStatus>},
    {"getScriptStack", &Method<GetScriptStack>},
    {"setScriptStack", &Method<SetScriptStack>},
    {"getScriptBlock", &Method<GetScriptBlock>},
    {"setEventHandler", &Method<SetEventHandler>},
    {"isPush", &Method<IsPush>},
    {"isDown", &Method<IsDown>},
    {"isDownEdge", &Method<IsDownEdge>},
    {"isUpEdge", &Method<IsUpEdge>},
    {"isDecide", &Method<IsDecide>},
    {"getMousePoint", &Method<GetMousePoint>},
};

// Protected: the metatable, its methods and the one object, kept in the registry.
int RegisterBody(lua_State* L)
{
    // Runs under lua_cpcall, so index 1 is the light userdata passed by Register, and a memory
    // error cannot escape into C++.
    auto* self = static_cast<CQelLua*>(lua_touserdata(L, 1));
    luaL_newmetatable(L, CQelLua::kClassName);
    lua_pushliteral(L, "__index");
    lua_createtable(L, 0, static_cast<int>(std::size(kMethods)));
    for (const SMethod& method : kMethods) {
        lua_pushstring(L, method.name);
        lua_pushlightuserdata(L, self);
        lua_pushcclosure(L, method.function, 1);
        lua_rawset(L, -3);
    }
    lua_rawset(L, -3);
    // Hidden from getmetatable, so a script cannot give the object a __gc (or
    // replace its methods) by editing the table.
    lua_pushliteral(L, "__metatable");
    lua_pushstring(L, CQelLua::kClassName);
    lua_rawset(L, -3);
    // The full userdata stores only a pointer back to this CQelLua; its identity is what scripts
    // receive.
    auto** object = static_cast<CQelLua**>(lua_newuserdata(L, sizeof(CQelLua*)));
    *object = self;
    // Copies the metatable from below the userdata and attaches it. The metatable left on the
    // stack is discarded when the protected call returns.
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    // luaL_ref pops the userdata and anchors it in the registry so the collector keeps it.
    self->SetSelfReference(luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}

} // namespace

CQelLua::CQelLua(ILuaHost& host) : m_host(host)
{
    Register();
}

CQelLua::~CQelLua() = default;

void CQelLua::Register()
{
    lua_State* L = GetState();
    if (!L)
        return;
    // Only a memory failure can fail here. It is logged, and the stack is cleared so nothing
    // half-built stays behind.
    if (lua_cpcall(L, &RegisterBody, this) != 0) {
        CScriptLog::Instance().Write(1, "Lua: the CQelLua object could not be registered.");
        lua_settop(L, 0);
    }
}

void CQelLua::PushSelf(lua_State* L)
{
    // Pushes the object stored by RegisterBody onto the given state's stack.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_selfReference);
}

void CQelLua::ArgumentError(const char* utf8)
{
    // The UTF-8 message is passed through Text, stored as the last error, then logged at level 1
    // from that stored copy.
    SetLastError(Text(utf8));
    m_host.LuaLog(1, GetLastError());
}

// The file name and line parameters are ignored; on failure the stored last error becomes the
// status message.
CStatus CQelLua::RunChunk(const std::string& chunk, const std::string&, int32_t)
{
    if (CLua::RunChunk(chunk).Failed())
        return CStatus::Fail(GetLastError());
    return CStatus::Ok();
}

} // namespace quorvel
