#include "lua/LuaFileOpen.h"

#include "base/Limits.h"
#include "lua/Lua.h"
#include "resources/Disk.h"
#include "resources/WriteBudget.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::luafiles {

std::string s_message;
std::vector<char> s_chunk;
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

static ssize_t CountedRead(void* cookie, char* buffer, size_t size)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    ssize_t got;
    do {
        got = ::read(file->fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

static ssize_t CountedWrite(void* cookie, const char* buffer, size_t size)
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

static int CountedSeek(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    off_t at = ::lseek(file->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

static int CountedClose(void* cookie)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    int result = ::close(file->fd);
    delete file;
    return result;
}

// The open(2) flags of a C mode string ("r", "w+", "ab", ...); false when the mode
// is none of those.
static bool ModeFlags(const char* mode, int& flags, bool& write)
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

} // namespace quorvel::luafiles
