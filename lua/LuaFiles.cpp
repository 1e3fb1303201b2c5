#include "lua/LuaFiles.h"

#include "base/Limits.h"
#include "lua/Lua.h"
#include "resources/Disk.h"
#include "resources/PathAuthority.h"
#include "resources/WriteBudget.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// Lua raises errors with longjmp, which must not pass a C++ frame with objects to
// destroy. The text of a message and the bytes of a chunk are therefore built in
// these two buffers of static storage (the state runs on the engine's thread only)
// and handed to Lua from frames that hold nothing; a chunk's bytes are let go as
// soon as Lua has compiled them.
std::string s_message;
std::vector<char> s_chunk;
// Set with s_message when the name itself was refused (it leaves the folders, or
// a link on its way leads out of them): the function raises an error then, while
// a file that is simply missing or unreadable gives the usual nil and message.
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

void SetRefusal(lua_State* L, const char* function, const std::string& name)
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
    if (CPathAuthority::Admit(name, access, first, normalised)) {
        SetRefusal(L, function, name);
        return true;
    }
    paths.push_back(CPathAuthority::Place(first, normalised));
    if (access == CPathAuthority::ACCESS_READ)
        paths.push_back(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, normalised));
    return false;
}

// Opens a file for reading through the disk layer: the first of the candidates
// that exists. -1 with the reason in s_message when none opens.
int OpenForReading(lua_State* L, const std::string& name, const char* function)
{
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_READ, function, paths))
        return -1;
    int error = ENOENT;
    for (const std::string& path : paths) {
        int fd = CDisk::OpenDescriptor(path, O_RDONLY);
        if (fd >= 0)
            return fd;
        error = errno;
        // A name that leads out of its folder or is no plain file is not looked
        // for elsewhere: the disk layer has said why.
        if (error != ENOENT)
            break;
    }
    SetSystemError(L, function, name, error);
    return -1;
}

// --- Files written into the save folder ----------------------------------------------

// A stream written into the save folder counts its growth against the run's
// budget for that folder: bytes that land past the larger of the file's length
// when it was opened and the furthest point already counted.
struct SCountedFile {
    int fd;
    bool append;
    uint64_t counted; // bytes of the file that cost nothing more to write over
    std::string name;
};

ssize_t CountedRead(void* cookie, char* buffer, size_t size)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    ssize_t got;
    do {
        got = ::read(file->fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t CountedWrite(void* cookie, const char* buffer, size_t size)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    off_t at = file->append ? ::lseek(file->fd, 0, SEEK_END) : ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    uint64_t end = static_cast<uint64_t>(at) + size;
    if (end > file->counted) {
        uint64_t growth = end - std::max<uint64_t>(static_cast<uint64_t>(at), file->counted);
        if (CWriteBudget::Instance().Take(growth, file->name)) {
            errno = EDQUOT;
            return 0; // the stream reports an error; nothing was written
        }
        file->counted = end;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(file->fd, buffer + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
}

int CountedSeek(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    off_t at = ::lseek(file->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int CountedClose(void* cookie)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    int result = ::close(file->fd);
    delete file;
    return result;
}

// The open(2) flags of a C mode string ("r", "w+", "ab", ...); false when the mode
// is none of those.
bool ModeFlags(const char* mode, int& flags, bool& write)
{
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 'b')
            m += *p;
    const bool plus = m.size() == 2 && m[1] == '+';
    if (m.empty() || m.size() > 2 || (m.size() == 2 && !plus))
        return false;
    switch (m[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    write = m[0] != 'r' || plus;
    return true;
}

// Opens a stream for a script's io function. Null with the reason in s_message.
FILE* OpenStream(lua_State* L, const std::string& name, const char* mode, const char* function)
{
    int flags = 0;
    bool write = false;
    if (!ModeFlags(mode, flags, write)) {
        s_refused = false;
        s_message = std::string(function) + ": invalid mode '" + mode + "'";
        return nullptr;
    }
    if (!write) {
        int fd = OpenForReading(L, name, function);
        if (fd < 0)
            return nullptr;
        FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            SetSystemError(L, function, name, errno);
            ::close(fd);
        }
        return stream;
    }
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_WRITE, function, paths))
        return nullptr;
    // Truncation waits until the file's present length is known: what it held
    // may be written again without cost.
    int fd = CDisk::OpenDescriptor(paths.front(), flags & ~O_TRUNC);
    if (fd < 0) {
        SetSystemError(L, function, name, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
        SetSystemError(L, function, name, errno);
        ::close(fd);
        return nullptr;
    }
    auto* counted = new SCountedFile{fd, (flags & O_APPEND) != 0, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)),
                                     name};
    cookie_io_functions_t functions{&CountedRead, &CountedWrite, &CountedSeek, &CountedClose};
    FILE* stream = ::fopencookie(counted, mode, functions);
    if (!stream) {
        SetSystemError(L, function, name, errno);
        CountedClose(counted);
    }
    return stream;
}

// --- The io functions -------------------------------------------------------------------
//
// The functions below make file handles of the io library's own kind (a userdata
// holding a FILE* with the library's metatable), so every method of a handle
// works on them as on the library's. A handle closes through the environment it
// was made in; these functions run in the io library's environment for that.

// env: the stack index of the io library's environment.
FILE** NewHandle(lua_State* L, int env = LUA_ENVIRONINDEX)
{
    auto** handle = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    return handle;
}

// Pushes a new handle for a name and mode; false with the reason in s_message.
bool PushOpened(lua_State* L, const char* name, size_t length, const char* mode, const char* function)
{
    FILE** handle = NewHandle(L);
    CLua* owner = Owner(L);
    owner->EnterHost();
    *handle = OpenStream(L, std::string(name, length), mode, function);
    owner->LeaveHost();
    return *handle != nullptr;
}

// nil, the message and the error number, as the library's functions return a
// failure; a refused name raises the message instead.
int PushFailure(lua_State* L)
{
    int error = errno;
    if (s_refused) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return lua_error(L);
    }
    lua_pushnil(L);
    lua_pushlstring(L, s_message.data(), s_message.size());
    lua_pushinteger(L, error);
    return 3;
}

int RaiseMessage(lua_State* L)
{
    lua_pushlstring(L, s_message.data(), s_message.size());
    return lua_error(L);
}

int IoOpen(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    const char* mode = luaL_optstring(L, 2, "r");
    if (!PushOpened(L, name, length, mode, "io.open"))
        return PushFailure(L);
    return 1;
}

// upvalue 1: the handle; it is closed when the lines run out.
int ReadLine(lua_State* L)
{
    auto** handle = static_cast<FILE**>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!handle || !*handle)
        return luaL_error(L, "file is already closed");
    lua_getfield(L, lua_upvalueindex(1), "read");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushliteral(L, "*l");
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        return 1;
    lua_getfield(L, lua_upvalueindex(1), "close");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 1, 0);
    return 0;
}

// upvalue 1: the library's own io.lines, which reads the default input.
int IoLines(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_call(L, 0, 1);
        return 1;
    }
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    if (!PushOpened(L, name, length, "r", "io.lines"))
        return RaiseMessage(L);
    lua_pushcclosure(L, &ReadLine, 1);
    return 1;
}

// upvalue 1: the library's own io.input or io.output, given a handle in place of
// a name; upvalue 2: the mode a name is opened with.
int IoDefaultFile(lua_State* L)
{
    if (IsName(L, 1)) {
        size_t length = 0;
        const char* name = lua_tolstring(L, 1, &length);
        const char* mode = lua_tostring(L, lua_upvalueindex(2));
        if (!PushOpened(L, name, length, mode, mode[0] == 'r' ? "io.input" : "io.output"))
            return RaiseMessage(L);
        lua_replace(L, 1);
    }
    int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

// --- Deleting and renaming ----------------------------------------------------------

bool RemoveBody(lua_State* L, const std::string& name)
{
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_DELETE, "os.remove", paths))
        return true;
    if (CDisk::RemoveFile(paths.front())) {
        SetSystemError(L, "os.remove", name, errno ? errno : ENOENT);
        return true;
    }
    return false;
}

int OsRemove(lua_State* L)
{
    luaL_checkstring(L, 1);
    CLua* owner = Owner(L);
    owner->EnterHost();
    errno = 0;
    bool failed = RemoveBody(L, ArgumentText(L, 1));
    owner->LeaveHost();
    if (failed)
        return PushFailure(L);
    lua_pushboolean(L, 1);
    return 1;
}

bool RenameBody(lua_State* L, const std::string& from, const std::string& to)
{
    std::vector<std::string> fromPaths;
    std::vector<std::string> toPaths;
    if (Candidates(L, from, CPathAuthority::ACCESS_DELETE, "os.rename", fromPaths)
        || Candidates(L, to, CPathAuthority::ACCESS_WRITE, "os.rename", toPaths))
        return true;
    if (CDisk::RenameFile(fromPaths.front(), toPaths.front())) {
        SetSystemError(L, "os.rename", from, errno ? errno : ENOENT);
        return true;
    }
    return false;
}

int OsRename(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    CLua* owner = Owner(L);
    owner->EnterHost();
    errno = 0;
    bool failed = RenameBody(L, ArgumentText(L, 1), ArgumentText(L, 2));
    owner->LeaveHost();
    if (failed)
        return PushFailure(L);
    lua_pushboolean(L, 1);
    return 1;
}

// --- Loading chunks from files ------------------------------------------------------

// Reads a chunk file whole into s_chunk; true with the reason in s_message. A
// precompiled chunk is refused here: binary chunks can break the virtual
// machine's safety, and a game ships its Lua as text.
bool ReadChunk(lua_State* L, const std::string& name, const char* function)
{
    s_chunk.clear();
    int fd = OpenForReading(L, name, function);
    if (fd < 0)
        return true;
    struct stat st;
    bool failed = ::fstat(fd, &st) != 0;
    if (failed) {
        SetSystemError(L, function, name, errno);
    } else if (static_cast<uint64_t>(st.st_size) > kMaxTextFileBytes) {
        s_message = std::string(function) + ": \"" + name + "\""
                    + EngineText(" は大きすぎるため読み込みません。", Charset(L));
        failed = true;
    } else {
        s_chunk.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < s_chunk.size()) {
            ssize_t got = ::read(fd, s_chunk.data() + done, s_chunk.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        s_chunk.resize(done);
        if (!s_chunk.empty() && s_chunk[0] == LUA_SIGNATURE[0]) {
            s_message = std::string(function) + ": \"" + name + "\""
                        + EngineText(" はコンパイル済みのチャンクのため読み込みません。Lua はテキストのスクリプトだけを"
                                     "読み込みます。",
                                     Charset(L));
            failed = true;
        }
    }
    ::close(fd);
    if (failed)
        std::vector<char>().swap(s_chunk);
    return failed;
}

// Pushes the compiled chunk of a file (chunk name "@name"), or false with the
// message pushed.
bool LoadChunkFile(lua_State* L, const char* name, size_t length, const char* function)
{
    CLua* owner = Owner(L);
    owner->EnterHost();
    bool failed = ReadChunk(L, std::string(name, length), function);
    if (!failed)
        s_message = std::string("@") + std::string(name, length);
    owner->LeaveHost();
    if (failed) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return false;
    }
    // A protected load: it reports errors by its result and never jumps.
    int status = luaL_loadbuffer(L, s_chunk.data(), s_chunk.size(), s_message.c_str());
    std::vector<char>().swap(s_chunk);
    return status == 0;
}

int CheckChunkName(lua_State* L, const char* function)
{
    if (IsName(L, 1))
        return 0;
    s_message = std::string(function) + EngineText(": ファイル名を指定してください。(標準入力は読めません)", Charset(L));
    return RaiseMessage(L);
}

int LoadFile(lua_State* L)
{
    CheckChunkName(L, "loadfile");
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    if (LoadChunkFile(L, name, length, "loadfile"))
        return 1;
    if (s_refused)
        return lua_error(L);
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int DoFile(lua_State* L)
{
    CheckChunkName(L, "dofile");
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    lua_settop(L, 1);
    if (!LoadChunkFile(L, name, length, "dofile"))
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// The C++ part of the module searcher: sets s_message to the names tried, or
// *found to the name of the first file that exists.
void FindModule(const std::string& module, const std::string& templates, std::string& found)
{
    std::string dotted = module;
    std::replace(dotted.begin(), dotted.end(), '.', '/');
    s_message.clear();
    found.clear();
    size_t start = 0;
    while (start <= templates.size()) {
        size_t end = templates.find(';', start);
        if (end == std::string::npos)
            end = templates.size();
        std::string candidate = templates.substr(start, end - start);
        start = end + 1;
        // Only the places inside the game are searched: a template that names
        // a folder of this machine is not the game's.
        if (candidate.empty() || candidate[0] == '/')
            continue;
        for (size_t at = candidate.find('?'); at != std::string::npos; at = candidate.find('?', at + dotted.size()))
            candidate.replace(at, 1, dotted);
        std::string normalised;
        if (!CPathAuthority::Normalize(candidate, normalised) && !normalised.empty()) {
            for (CPathAuthority::ERoot root : {CPathAuthority::ROOT_GAME, CPathAuthority::ROOT_SAVE}) {
                if (CDisk::Exists(CPathAuthority::Place(root, normalised))) {
                    found = candidate;
                    return;
                }
            }
        }
        s_message += "\n\tno file '" + candidate + "'";
    }
}

// upvalue 1: the package table (its path is read at each search).
int SearchModule(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushliteral(L, "\n\tno module name");
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), "path");
    const char* templates = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    CLua* owner = Owner(L);
    owner->EnterHost();
    // The found name goes through s_message too, after the list of names tried
    // has been pushed or dropped; no C++ object outlives this block.
    bool found = false;
    {
        std::string name;
        FindModule(lua_tostring(L, 1), templates, name);
        if (!name.empty()) {
            s_message = name;
            found = true;
        }
    }
    owner->LeaveHost();
    lua_pop(L, 1);
    if (!found) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return 1;
    }
    lua_pushlstring(L, s_message.data(), s_message.size()); // the file's name, index 2
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    if (LoadChunkFile(L, name, length, "require"))
        return 1;
    lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), name,
                    lua_tostring(L, -1));
    return lua_error(L);
}

int RefuseExit(lua_State* L)
{
    return luaL_error(L, "os.exit is not available: a script ends the game with the exit tag.");
}

// The default input's reader: always at the end (a stream without a reader
// would report an error instead).
ssize_t AtEnd(void*, char*, size_t)
{
    return 0;
}

// Pushes a function of ours that runs in the io library's environment (at index
// env), with n upvalues taken from the top of the stack.
void PushIoFunction(lua_State* L, lua_CFunction function, int upvalues, int env)
{
    lua_pushcclosure(L, function, upvalues);
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
}

} // namespace

void RestrictFileAccess(lua_State* L)
{
    lua_getglobal(L, "io");
    const int io = lua_gettop(L);
    // The library's environment: it holds the default files and the closing
    // function every handle made in it uses.
    lua_getfield(L, io, "open");
    lua_getfenv(L, -1);
    const int env = lua_gettop(L);

    PushIoFunction(L, &IoOpen, 0, env);
    lua_setfield(L, io, "open");
    lua_getfield(L, io, "lines");
    PushIoFunction(L, &IoLines, 1, env);
    lua_setfield(L, io, "lines");
    lua_getfield(L, io, "input");
    lua_pushliteral(L, "r");
    PushIoFunction(L, &IoDefaultFile, 2, env);
    lua_setfield(L, io, "input");
    lua_getfield(L, io, "output");
    lua_pushliteral(L, "w");
    PushIoFunction(L, &IoDefaultFile, 2, env);
    lua_setfield(L, io, "output");

    // The player's terminal is not a game's input: the default input is a stream
    // that is always at its end, so io.read and io.lines without a file return
    // nothing at once instead of waiting on standard input, and io.stdin goes.
    lua_getfield(L, io, "input");
    FILE** handle = NewHandle(L, env);
    *handle = ::fopencookie(nullptr, "r", cookie_io_functions_t{&AtEnd, nullptr, nullptr, nullptr});
    if (*handle) {
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 2);
    }
    lua_pushnil(L);
    lua_setfield(L, io, "stdin");

    // An engine script has no business starting programs or ending the process
    // behind the engine's back (which would skip saving the system data).
    lua_pushnil(L);
    lua_setfield(L, io, "popen");
    lua_settop(L, io - 1);

    lua_getglobal(L, "os");
    lua_pushnil(L);
    lua_setfield(L, -2, "execute");
    lua_pushcfunction(L, &RefuseExit);
    lua_setfield(L, -2, "exit");
    lua_pushcfunction(L, &OsRemove);
    lua_setfield(L, -2, "remove");
    lua_pushcfunction(L, &OsRename);
    lua_setfield(L, -2, "rename");
    lua_pop(L, 1);

    lua_pushcfunction(L, &LoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, &DoFile);
    lua_setglobal(L, "dofile");

    // require finds Lua modules inside the game only; native libraries are not
    // loaded (loadlib and the two C searchers go), since a game folder carries no
    // machine code for this system.
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_getfield(L, -1, "loaders");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &SearchModule, 1);
    lua_rawseti(L, -2, 2);
    lua_pushnil(L);
    lua_rawseti(L, -2, 4);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);
}

} // namespace quorvel
