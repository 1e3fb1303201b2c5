#include "lua/LuaFileOpen.h"

#include "base/Limits.h"
#include "lua/Lua.h"
#include "resources/File.h"
#include "resources/FileStream.h"
#include "resources/WholeFile.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <cerrno>
#include <cstring>

namespace quorvel::luafiles {

std::string s_message;
std::string s_chunk;
bool s_refused = false;

CLua* Owner(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<CLua*>(ud);
}

int Charset(lua_State* L)
{
    CLua* owner = Owner(L);
    return owner ? owner->GetCharset() : 0;
}

bool IsName(lua_State* L, int index)
{
    int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

std::string ArgumentText(lua_State* L, int index)
{
    // A number is turned into its text in place, as Lua's own functions do.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

static void SetRefusal(lua_State* L, const char* function, const std::string& name)
{
    s_refused = true;
    s_message = std::string(function) + ": \"" + name + "\""
                + EngineText(" は使えないファイル名です。ゲームフォルダ (書き込みと削除はセーブフォルダ) "
                             "の中の相対パスを指定してください。",
                             Charset(L));
}

// A failure of the disk layer; a name whose way leads out of its folder (the disk
// layer has logged it) is a refusal.
void SetSystemError(lua_State* L, const char* function, const std::string& name, int error)
{
    if (error == EXDEV) {
        SetRefusal(L, function, name);
        return;
    }
    s_refused = false;
    s_message = name + ": " + std::strerror(error);
}

// The files a name may mean: for reading, the game folder and then the save
// folder; for writing and deleting, the save folder only. True, with the refusal
// in s_message, when the path authority refuses the name (it logs why).
bool Candidates(lua_State* L, const std::string& name, CPathAuthority::EAccess access, const char* function,
                std::vector<std::string>& paths)
{
    paths.clear();
    s_refused = false;
    std::string normalised;
    CPathAuthority::ERoot first =
        access == CPathAuthority::ACCESS_READ ? CPathAuthority::ROOT_GAME : CPathAuthority::ROOT_SAVE;
    if (CPathAuthority::Admit(name, access, first, normalised).Failed()) {
        SetRefusal(L, function, name);
        return true;
    }
    paths.push_back(CPathAuthority::Place(first, normalised));
    if (access == CPathAuthority::ACCESS_READ)
        paths.push_back(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, normalised));
    return false;
}

// Opens a file for reading through the file layer: the first of the candidates
// that exists. Null with the reason in s_message when none opens.
FILE* OpenForReading(lua_State* L, const std::string& name, const char* function)
{
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_READ, function, paths))
        return nullptr;
    int error = ENOENT;
    for (const std::string& path : paths) {
        if (FILE* stream = OpenFileStream(path, "rb", name))
            return stream;
        error = errno;
        // A name that leads out of its folder or is no plain file is not looked
        // for elsewhere: the disk layer has said why.
        if (error != ENOENT)
            break;
    }
    SetSystemError(L, function, name, error);
    return nullptr;
}

FILE* OpenStream(lua_State* L, const std::string& name, const char* mode, const char* function)
{
    bool writes = false;
    if (!IsStreamMode(mode, &writes)) {
        s_refused = false;
        s_message = std::string(function) + ": invalid mode '" + mode + "'";
        return nullptr;
    }
    if (!writes)
        return OpenForReading(L, name, function);
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_WRITE, function, paths))
        return nullptr;
    FILE* stream = OpenFileStream(paths.front(), mode, name);
    if (!stream)
        SetSystemError(L, function, name, errno);
    return stream;
}

bool ReadChunk(lua_State* L, const std::string& name, const char* function)
{
    s_chunk.clear();
    CFile file;
    if (file.Adopt(name, OpenForReading(L, name, function)).Failed())
        return true;
    // The size is looked at first so that a file too large costs no reading.
    bool failed = file.Size() > static_cast<int64_t>(kMaxTextFileBytes)
                  || ReadWholeFile(file, s_chunk, kMaxTextFileBytes).Failed();
    if (failed) {
        s_message =
            std::string(function) + ": \"" + name + "\"" + EngineText(" は大きすぎるため読み込みません。", Charset(L));
    } else if (!s_chunk.empty() && s_chunk[0] == LUA_SIGNATURE[0]) {
        s_message = std::string(function) + ": \"" + name + "\""
                    + EngineText(" はコンパイル済みのチャンクのため読み込みません。Lua はテキストのスクリプトだけを"
                                 "読み込みます。",
                                 Charset(L));
        failed = true;
    }
    if (failed)
        std::string().swap(s_chunk);
    return failed;
}

} // namespace quorvel::luafiles
