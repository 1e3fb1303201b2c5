#include "resources/Disk.h"
#include "resources/DirectoryCache.h"
#include "base/Text.h"

#include "base/Charset.h"
#include "base/Engine.h"
#include "base/Multibyte.h"
#include "resources/PathAuthority.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

std::string g_currentDirectory;
int g_nameCharset = CHARSET_SHIFT_JIS;

bool NativeExists(const std::string& native, struct stat* st = nullptr)
{
    struct stat local;
    return ::stat(native.c_str(), st ? st : &local) == 0;
}

// Walks a native path component by component, taking each component as it is when
// it exists and otherwise the one entry of its folder that matches without case.
// Native paths split where the kernel splits them: at every '/' byte.
std::string ResolveNoCase(const std::string& native)
{
    if (native.empty())
        return std::string();
    std::string built = native[0] == '/' ? "/" : "";
    for (const std::string& comp : CPathAuthority::Split(native, "/", true)) {
        if (comp.empty())
            continue;
        std::string candidate = built.empty() ? comp : (built.back() == '/' ? built + comp : built + "/" + comp);
        if (comp == "." || comp == ".." || NativeExists(candidate)) {
            built = candidate;
            continue;
        }
        std::string folder = built.empty() ? std::string(".") : built;
        std::string match = CDisk::GetDirectoryCache().FindNoCase(folder, comp);
        if (match.empty())
            return std::string();
        built = built.empty() ? match : (built.back() == '/' ? built + match : built + "/" + match);
    }
    return built;
}

std::string ResolveNative(const std::string& native)
{
    if (NativeExists(native))
        return native;
    return ResolveNoCase(native);
}

} // namespace

std::string CDisk::FromNative(const std::string& native)
{
    std::string out = native;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

bool CDisk::IsAbsolute(const std::string& enginePath)
{
    return !enginePath.empty() && (enginePath[0] == '\\' || enginePath[0] == '/');
}

std::string CDisk::ToNative(const std::string& enginePath)
{
    std::string joined = enginePath;
    if (!IsAbsolute(enginePath) && !g_currentDirectory.empty())
        joined = g_currentDirectory + "\\" + enginePath;
    // The same unit rule as every other path walker, so a character whose last byte
    // is a backslash stays one character on disk too.
    return CPathAuthority::ReplaceSeparators(joined, "\\", '/');
}

void CDisk::SetCurrentDirectory(const std::string& enginePath) { g_currentDirectory = enginePath; }
const std::string& CDisk::GetCurrentDirectory() { return g_currentDirectory; }
void CDisk::SetNameCharset(int charset) { g_nameCharset = charset; }
int CDisk::GetNameCharset() { return g_nameCharset; }

std::string CDisk::Resolve(const std::string& enginePath)
{
    if (enginePath.empty())
        return std::string();
    std::string native = ToNative(enginePath);
    std::string found = ResolveNative(native);
    if (!found.empty() || g_nameCharset != CHARSET_SHIFT_JIS)
        return found;
    // An ASCII name reads the same in both character sets; skip the converter,
    // which every archived file's open would otherwise pay for.
    bool ascii = true;
    for (char c : enginePath)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return found;
    // Only the part the game named is in Shift_JIS; the current directory is a
    // native path already, so it is converted separately.
    std::string utf8;
    if (IsAbsolute(enginePath)) {
        if (ConvertCharset(enginePath, "CP932", "UTF-8", utf8))
            return std::string();
        return ResolveNative(CPathAuthority::ReplaceSeparators(utf8, "\\", '/'));
    }
    if (ConvertCharset(enginePath, "CP932", "UTF-8", utf8) || utf8 == enginePath)
        return std::string();
    std::string base = g_currentDirectory.empty() ? std::string() : ToNative(g_currentDirectory) + "/";
    return ResolveNative(base + CPathAuthority::ReplaceSeparators(utf8, "\\", '/'));
}

CDirectoryCache& CDisk::GetDirectoryCache()
{
    return CEngine::Current().Service<CDirectoryCache>(SERVICE_FILES, [] { return new CDirectoryCache(); });
}

FILE* CDisk::OpenRead(const std::string& enginePath)
{
    int fd = OpenReadDescriptor(enginePath);
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream)
        ::close(fd);
    return stream;
}

int CDisk::OpenReadDescriptor(const std::string& enginePath)
{
    std::string native = Resolve(enginePath);
    if (native.empty())
        return -1;
    struct stat st;
    if (!NativeExists(native, &st) || S_ISDIR(st.st_mode))
        return -1;
    return ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
}

bool CDisk::Exists(const std::string& enginePath) { return !Resolve(enginePath).empty(); }

bool CDisk::IsDirectory(const std::string& enginePath)
{
    std::string native = Resolve(enginePath);
    struct stat st;
    return !native.empty() && NativeExists(native, &st) && S_ISDIR(st.st_mode);
}

bool CDisk::CreateDirectory(const std::string& enginePath)
{
    std::string native = ToNative(enginePath);
    if (::mkdir(native.c_str(), 0777) == 0)
        return false;
    return !(errno == EEXIST && IsDirectory(enginePath));
}

bool CDisk::CreateDirectories(const std::string& enginePath)
{
    std::string native = ToNative(enginePath);
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos == native.size() || native[pos] == '/') {
            std::string part = native.substr(0, pos);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return true;
        }
    }
    struct stat st;
    return !(NativeExists(native, &st) && S_ISDIR(st.st_mode));
}

int64_t CDisk::GetModificationTime(const std::string& enginePath)
{
    std::string native = Resolve(enginePath);
    struct stat st;
    if (native.empty() || !NativeExists(native, &st))
        return -1;
    return static_cast<int64_t>(st.st_mtime);
}

std::vector<std::string> CDisk::ListDirectory(const std::string& enginePath)
{
    std::vector<std::string> names;
    std::string native = enginePath.empty() ? ToNative(".") : Resolve(enginePath);
    if (native.empty())
        return names;
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

bool CDisk::WriteFileAtomic(const std::string& enginePath, const void* data, size_t size)
{
    std::string existing = Resolve(enginePath);
    std::string target = existing.empty() ? ToNative(enginePath) : existing;
    std::string temp = target + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return true;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(temp.c_str());
            return true;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return true;
    }
    return false;
}

bool CDisk::RemoveFile(const std::string& enginePath)
{
    std::string native = Resolve(enginePath);
    return native.empty() || ::unlink(native.c_str()) != 0;
}

} // namespace quorvel
