#include "resources/AtomicFile.h"

#include "resources/Beneath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The longest tail after the prefix: '-' and a pid, '-' and a 64-bit counter, '-'
// and 8 hex digits.
constexpr size_t kMaxTail = 1 + 10 + 1 + 20 + 1 + 8;
constexpr size_t kMaxEntry = NAME_MAX;

std::atomic<uint64_t> g_tempCounter{0};

// Closes a descriptor when the scope ends.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now and reports close's own result (a late write error shows here).
    int Close()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

CStatus Fail(const char* step, int error)
{
    CStatus failed = CStatus::Fail(CAtomicFile::Reason(step, error));
    errno = error; // for a caller that tells refusals from other failures
    return failed;
}

uint32_t RandomNumber()
{
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // No entropy yet (early boot): the clock still separates writers in practice,
    // and the exclusive create catches the rest.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec * 2654435761u);
}

// Digits from pos up to the next '-' (or the end when last); false when there are
// none, or a non-digit is in the way.
bool SkipDigits(const std::string& s, size_t& pos, bool hex)
{
    size_t start = pos;
    while (pos < s.size() && s[pos] != '-') {
        char c = s[pos];
        bool digit = (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
        if (!digit)
            return false;
        ++pos;
    }
    return pos > start;
}

} // namespace

std::string CAtomicFile::TempPrefix(const std::string& name)
{
    const size_t room = kMaxEntry - kMaxTail - 6; // 6: the leading '.' and ".tmp-"
    return "." + name.substr(0, room) + ".tmp-";
}

pid_t CAtomicFile::TempOwner(const std::string& entry, const std::string& name)
{
    const std::string prefix = TempPrefix(name);
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t pos = prefix.size();
    const size_t pidStart = pos;
    if (!SkipDigits(entry, pos, false) || pos - pidStart > 10 || entry[pidStart] == '0' || pos >= entry.size())
        return 0;
    const long long pid = std::strtoll(entry.c_str() + pidStart, nullptr, 10);
    ++pos;
    if (!SkipDigits(entry, pos, false) || pos >= entry.size())
        return 0;
    ++pos;
    if (!SkipDigits(entry, pos, true) || pos != entry.size())
        return 0;
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

size_t CAtomicFile::RemoveStale(int folder, const std::string& name)
{
    // The listing reads through its own descriptor, so the caller's stays open.
    int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return 0;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return 0;
    }
    const std::string prefix = TempPrefix(name);
    const uid_t user = ::geteuid();
    size_t removed = 0;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const pid_t owner = TempOwner(e->d_name, name);
        // A writer that still runs (or that this user may not signal: then it runs
        // too) keeps its file; so does this process, whose other threads may be
        // writing.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        if (::unlinkat(folder, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string CAtomicFile::TempName(const std::string& name, unsigned)
{
    char tail[kMaxTail + 1];
    std::snprintf(tail, sizeof tail, "%d-%llu-%08x", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(g_tempCounter.fetch_add(1, std::memory_order_relaxed)),
                  static_cast<unsigned>(RandomNumber()));
    return TempPrefix(name) + tail;
}

std::string CAtomicFile::Reason(const char* step, int error)
{
    if (error == EXDEV)
        return std::string(step) + ": a link on the way leads out of its folder";
    if (error == ELOOP)
        return std::string(step) + ": too many links on the way";
    return std::string(step) + ": " + std::strerror(error);
}

CStatus CAtomicFile::Write(const std::string& nativePath, const void* data, size_t size)
{
    return Write(-1, nativePath, data, size);
}

CStatus CAtomicFile::Write(int rootFd, const std::string& below, const void* data, size_t size)
{
    const size_t slash = below.rfind('/');
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    if (name.empty())
        return Fail("no file name", EISDIR);

    // Every step works relative to the folder opened once, so the temporary file,
    // the rename and the sync all meet the same folder even if its path changes.
    // It is opened for reading (not as a bare path) because it is synced last.
    std::string leaf;
    CDescriptor folder(CBeneath::OpenParent(rootFd, below, O_RDONLY, leaf));
    if (folder.Get() < 0)
        return Fail("opening the folder", errno);
    // The name itself is looked at, never what a link there leads to: the rename
    // replaces a link, not its target.
    struct stat st;
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return Fail("the target", EISDIR);

    RemoveStale(folder.Get(), name);

    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < kMaxAttempts && fd < 0; ++attempt) {
        temp = TempName(name, attempt);
        fd = ::openat(folder.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail("creating the temporary file", errno);
    }
    if (fd < 0)
        return Fail("creating the temporary file", EEXIST);
    CDescriptor file(fd);
    auto abandon = [&](const char* step, int error) {
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return Fail(step, error);
    };

    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // Linux writes at most about 2 GiB a call; smaller pieces keep each call sane.
        const size_t piece = left < (size_t(1) << 30) ? left : (size_t(1) << 30);
        const ssize_t written = ::write(file.Get(), p, piece);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon("writing", errno);
        }
        if (written == 0)
            return abandon("writing", EIO); // no progress and no reason: do not spin
        p += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(file.Get()) != 0)
        return abandon("syncing the file", errno);
    if (file.Close() != 0)
        return abandon("closing the file", errno);
    if (::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0)
        return abandon("renaming over the target", errno);
    // Some file systems cannot sync a folder and say so with EINVAL; the rename
    // stands there as well as they allow.
    if (::fsync(folder.Get()) != 0 && errno != EINVAL)
        return Fail("syncing the folder (the new content is in place)", errno);
    return CStatus::Ok();
}

} // namespace quorvel
