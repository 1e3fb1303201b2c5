// The disk layer's accesses: every open, create, delete, rename, listing and stat
// of a name the search in Disk.cpp found, reached beneath the root the name lies
// under (see Disk.h).
#include "resources/Disk.h"

#include "base/Charset.h"
#include "base/ScriptLog.h"
#include "resources/AtomicFile.h"
#include "resources/Beneath.h"
#include "resources/PathAuthority.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

// Closes a descriptor when the scope ends.
class CHeld {
public:
    explicit CHeld(int fd) : m_fd(fd) {}
    ~CHeld()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A native root without its trailing '/' ("" for none: "/" roots nothing, every
// path would be under it).
std::string TrimRoot(std::string native)
{
    while (!native.empty() && native.back() == '/')
        native.pop_back();
    return native;
}

// native is root itself or lies below it; below receives the rest ("" for the root).
bool Under(const std::string& native, const std::string& root, std::string& below)
{
    if (root.empty() || native.size() < root.size() || native.compare(0, root.size(), root) != 0)
        return false;
    if (native.size() == root.size()) {
        below.clear();
        return true;
    }
    if (native[root.size()] != '/')
        return false;
    below = native.substr(root.size() + 1);
    return true;
}

// The save folder in native form; "" when it is the game folder or unset.
std::string SaveRoot()
{
    std::string save = CPathAuthority::GetRoot(CPathAuthority::ROOT_SAVE);
    if (save.empty())
        return std::string();
    std::string native = TrimRoot(CDisk::ToNative(save));
    return native == CDisk::GetNativeCurrentDirectory() ? std::string() : native;
}

// The log line for an access refused for what it met on the way; errors that only
// say a name is missing stay quiet (callers probe names freely).
void ReportRefusal(const std::string& name, int error)
{
    const char* why = nullptr;
    if (error == EXDEV)
        why = "リンクがフォルダの外を指す";
    else if (error == ELOOP)
        why = "リンクが多すぎるか、循環している";
    else if (error == EINVAL)
        why = "通常のファイルではない";
    if (!why)
        return;
    CScriptLog& log = CScriptLog::Instance();
    const int charset = log.GetCharset();
    log.Write(1,
              FromUtf8("パス \"", charset) + name + FromUtf8(std::string("\" は使えません（") + why + "）。", charset));
    errno = error;
}

// Roots a native path and reports a refused root under the given name.
CStatus RootFor(const std::string& native, const std::string& name, CRootedPath& out)
{
    if (CDisk::RootNative(native, out).Succeeded())
        return CStatus::Ok();
    const int error = errno;
    ReportRefusal(name, error);
    errno = error;
    return CStatus::Fail();
}

// Reports the error of a failed step when it is a refusal; returns the failure,
// with errno kept for the caller.
CStatus Refused(const std::string& name)
{
    const int error = errno;
    ReportRefusal(name, error);
    errno = error;
    return CStatus::Fail();
}

// fstat of a name beneath its root, without opening it for reading (a FIFO is
// only looked at). False when missing or refused.
bool StatBeneath(const std::string& enginePath, struct stat& st)
{
    const std::string native = CDisk::Resolve(enginePath);
    CRootedPath rooted;
    if (native.empty() || RootFor(native, enginePath, rooted).Failed())
        return false;
    CHeld fd(CBeneath::Open(rooted, O_PATH));
    if (fd.Get() < 0) {
        ReportRefusal(enginePath, errno);
        return false;
    }
    return ::fstat(fd.Get(), &st) == 0;
}

} // namespace

CStatus CDisk::RootNative(const std::string& native, CRootedPath& out)
{
    out.Reset();
    const std::string game = GetNativeCurrentDirectory();
    const std::string save = SaveRoot();
    std::string below;
    std::string saveInGame;
    // The save folder first: where it lies inside the game folder, its names are its own.
    if (Under(native, save, below)) {
        int fd;
        if (Under(save, game, saveInGame)) {
            // Inside the game folder the save folder is part of the game, and its
            // way there must stay inside as much as any other name of the game.
            CHeld gameFd(CBeneath::OpenRoot(game));
            fd = gameFd.Get() < 0 ? -1 : CBeneath::Open(gameFd.Get(), saveInGame, O_PATH | O_DIRECTORY);
        } else {
            fd = CBeneath::OpenRoot(save);
        }
        if (fd >= 0) {
            out.fd = fd;
            out.below = below;
            return CStatus::Ok();
        }
        // A save folder not made yet is made from the root around it.
        if (errno != ENOENT)
            return CStatus::Fail();
    }
    if (Under(native, game, below)) {
        out.fd = CBeneath::OpenRoot(game);
        if (out.fd < 0)
            return CStatus::Fail();
        out.below = below;
        return CStatus::Ok();
    }
    out.below = native;
    return CStatus::Ok();
}

int CDisk::OpenNativeRead(const std::string& native)
{
    CRootedPath rooted;
    if (RootFor(native, FromNative(native), rooted).Failed())
        return -1;
    const int fd = CBeneath::OpenRegular(rooted, O_RDONLY);
    if (fd < 0)
        ReportRefusal(FromNative(native), errno);
    return fd;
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
    uint64_t folderSerial = 0;
    return OpenReadDescriptor(enginePath, folderSerial);
}

int CDisk::OpenReadDescriptor(const std::string& enginePath, uint64_t& folderSerial)
{
    const std::string native = Resolve(enginePath, folderSerial);
    CRootedPath rooted;
    if (native.empty() || RootFor(native, enginePath, rooted).Failed())
        return -1;
    const int fd = CBeneath::OpenRegular(rooted, O_RDONLY);
    if (fd < 0)
        ReportRefusal(enginePath, errno);
    return fd;
}

int CDisk::OpenDescriptor(const std::string& enginePath, int flags, unsigned mode)
{
    // A file to be made goes where WriteFileAtomic would put it; any other must exist.
    const std::string native = (flags & O_CREAT) ? AtomicTarget(enginePath) : Resolve(enginePath);
    if (native.empty()) {
        errno = ENOENT;
        return -1;
    }
    CRootedPath rooted;
    if (RootFor(native, enginePath, rooted).Failed())
        return -1;
    const int fd = CBeneath::OpenRegular(rooted, flags, mode);
    if (fd < 0)
        ReportRefusal(enginePath, errno);
    return fd;
}

bool CDisk::Exists(const std::string& enginePath)
{
    struct stat st;
    return StatBeneath(enginePath, st);
}

bool CDisk::IsDirectory(const std::string& enginePath)
{
    struct stat st;
    return StatBeneath(enginePath, st) && S_ISDIR(st.st_mode);
}

int64_t CDisk::GetModificationTime(const std::string& enginePath)
{
    struct stat st;
    return StatBeneath(enginePath, st) ? static_cast<int64_t>(st.st_mtime) : -1;
}

CStatus CDisk::CreateDirectory(const std::string& enginePath)
{
    CRootedPath rooted;
    if (RootFor(ToNative(enginePath), enginePath, rooted).Failed())
        return CStatus::Fail();
    std::string leaf;
    CHeld parent(CBeneath::OpenParent(rooted, O_PATH, leaf));
    if (parent.Get() >= 0 && ::mkdirat(parent.Get(), leaf.c_str(), 0777) == 0)
        return CStatus::Ok();
    // An existing folder (or the root itself) is success.
    CHeld folder(CBeneath::Open(rooted, O_PATH | O_DIRECTORY));
    if (folder.Get() >= 0)
        return CStatus::Ok();
    return Refused(enginePath);
}

CStatus CDisk::CreateDirectories(const std::string& enginePath)
{
    CRootedPath rooted;
    if (RootFor(ToNative(enginePath), enginePath, rooted).Failed())
        return CStatus::Fail();
    // Each folder on the way is made inside the one before it, found beneath the
    // root, so no link on the way can carry the new folders elsewhere. Below no
    // root the path starts at '/' or the process's folder.
    const std::string& below = rooted.below;
    for (size_t pos = 1; pos <= below.size(); ++pos) {
        if (pos != below.size() && below[pos] != '/')
            continue;
        std::string leaf;
        CHeld parent(CBeneath::OpenParent(rooted.fd, below.substr(0, pos), O_PATH, leaf));
        if (parent.Get() < 0) {
            if (errno == EINVAL)
                continue; // "", "." or "..": nothing to make
            return Refused(enginePath);
        }
        if (::mkdirat(parent.Get(), leaf.c_str(), 0777) != 0 && errno != EEXIST)
            return Refused(enginePath);
    }
    CHeld folder(CBeneath::Open(rooted, O_PATH | O_DIRECTORY));
    if (folder.Get() < 0)
        return Refused(enginePath);
    return CStatus::Ok();
}

std::vector<std::string> CDisk::ListDirectory(const std::string& enginePath)
{
    std::vector<std::string> names;
    const std::string native = enginePath.empty() ? ToNative(".") : Resolve(enginePath);
    CRootedPath rooted;
    if (native.empty() || RootFor(native, enginePath, rooted).Failed())
        return names;
    const int fd = CBeneath::Open(rooted, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        ReportRefusal(enginePath, errno);
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

CStatus CDisk::WriteFileAtomic(const std::string& enginePath, const void* data, size_t size)
{
    CRootedPath rooted;
    if (RootFor(AtomicTarget(enginePath), enginePath, rooted).Failed())
        return CStatus::Fail(CAtomicFile::Reason("opening the folder", errno));
    CStatus written = CAtomicFile().Write(rooted.fd, rooted.below, data, size);
    // A link leading out is named here; other failures are the caller's to tell.
    if (written.Failed() && (errno == EXDEV || errno == ELOOP))
        ReportRefusal(enginePath, errno);
    return written;
}

CStatus CDisk::RemoveFile(const std::string& enginePath)
{
    const std::string native = Resolve(enginePath);
    CRootedPath rooted;
    if (native.empty() || RootFor(native, enginePath, rooted).Failed())
        return CStatus::Fail();
    // The parent is found beneath the root; the name itself is removed as it is
    // (a link goes, never what it leads to).
    std::string leaf;
    CHeld parent(CBeneath::OpenParent(rooted, O_PATH, leaf));
    if (parent.Get() < 0 || ::unlinkat(parent.Get(), leaf.c_str(), 0) != 0)
        return Refused(enginePath);
    return CStatus::Ok();
}

CStatus CDisk::RenameFile(const std::string& fromEnginePath, const std::string& toEnginePath)
{
    const std::string fromNative = Resolve(fromEnginePath);
    if (fromNative.empty()) {
        errno = ENOENT;
        return CStatus::Fail();
    }
    CRootedPath from;
    CRootedPath to;
    if (RootFor(fromNative, fromEnginePath, from).Failed()
        || RootFor(AtomicTarget(toEnginePath), toEnginePath, to).Failed())
        return CStatus::Fail();
    // Both roots must be the same folder: a rename is never a way from one root to another.
    struct stat a;
    struct stat b;
    const bool same =
        from.HasRoot() == to.HasRoot()
        && (!from.HasRoot()
            || (::fstat(from.fd, &a) == 0 && ::fstat(to.fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino));
    if (!same) {
        errno = EXDEV;
        return Refused(toEnginePath);
    }
    std::string fromLeaf;
    std::string toLeaf;
    CHeld fromParent(CBeneath::OpenParent(from, O_PATH, fromLeaf));
    if (fromParent.Get() < 0)
        return Refused(fromEnginePath);
    CHeld toParent(CBeneath::OpenParent(to, O_PATH, toLeaf));
    if (toParent.Get() < 0)
        return Refused(toEnginePath);
    if (::renameat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str()) != 0)
        return Refused(toEnginePath);
    return CStatus::Ok();
}

} // namespace quorvel
