#include "resources/Beneath.h"

#include "base/Limits.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// Set once openat2 answered ENOSYS (or by tests): from then on every open walks.
std::atomic<bool> g_walkOnly{false};

// A component list as a stack: the next component is at the back.
void PushComponents(std::vector<std::string>& pending, const std::string& path)
{
    size_t end = path.size();
    for (;;) {
        const size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        pending.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// Closes every folder descriptor of a walk when it ends.
class CFolderStack {
public:
    ~CFolderStack()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    void Push(int fd) { m_fds.push_back(fd); }
    void Pop()
    {
        ::close(m_fds.back());
        m_fds.pop_back();
    }
    int Top() const { return m_fds.back(); }
    size_t Depth() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

int Failed(int error)
{
    errno = error;
    return -1;
}

// The component walk that stands in for openat2 beneath: every folder on the way
// is opened with O_NOFOLLOW, every link is read and its target walked from the
// link's own folder, an absolute target or a ".." at the root fails with EXDEV,
// as openat2 answers.
int WalkOpen(int rootFd, const std::string& relative, int flags, unsigned mode)
{
    if (!relative.empty() && relative[0] == '/')
        return Failed(EXDEV);
    CFolderStack folders;
    const int start = ::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (start < 0)
        return -1;
    folders.Push(start);
    std::vector<std::string> pending;
    if (!relative.empty())
        PushComponents(pending, relative);
    size_t links = 0;
    while (!pending.empty()) {
        const std::string comp = std::move(pending.back());
        pending.pop_back();
        if (comp.empty() || comp == ".")
            continue;
        if (comp == "..") {
            if (folders.Depth() == 1)
                return Failed(EXDEV);
            folders.Pop();
            continue;
        }
        const bool last = pending.empty();
        struct stat st;
        if (::fstatat(folders.Top(), comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // What open(2) answers for a link where it may not follow one.
            if (last && (flags & O_CREAT) && (flags & O_EXCL))
                return Failed(EEXIST);
            if (last && (flags & O_NOFOLLOW) && !(flags & O_PATH))
                return Failed(ELOOP);
            if (last && (flags & O_NOFOLLOW))
                return ::openat(folders.Top(), comp.c_str(), flags | O_CLOEXEC, mode);
            if (++links > kMaxLinksFollowed)
                return Failed(ELOOP);
            // A link's size in its stat may be 0 on some file systems; the buffer
            // is the longest path the kernel itself would follow.
            std::string target(PATH_MAX, '\0');
            const ssize_t got = ::readlinkat(folders.Top(), comp.c_str(), target.data(), target.size());
            if (got < 0)
                return -1;
            if (static_cast<size_t>(got) >= target.size())
                return Failed(ENAMETOOLONG);
            target.resize(static_cast<size_t>(got));
            if (target.empty())
                return Failed(ENOENT);
            if (target[0] == '/')
                return Failed(EXDEV);
            PushComponents(pending, target);
            continue;
        }
        if (!last) {
            const int next = ::openat(folders.Top(), comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return -1;
            folders.Push(next);
            continue;
        }
        // A link put in place since the look above fails here instead of being followed.
        return ::openat(folders.Top(), comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    // The path ended at a folder ("", ".", "..", a trailing '/').
    return ::openat(folders.Top(), ".", flags | O_CLOEXEC, mode);
}

} // namespace

CRootedPath& CRootedPath::operator=(CRootedPath&& other) noexcept
{
    if (this != &other) {
        Reset();
        fd = other.fd;
        below = std::move(other.below);
        other.fd = -1;
    }
    return *this;
}

void CRootedPath::Reset()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    below.clear();
}

int CBeneath::OpenRoot(const std::string& native)
{
    return ::open(native.empty() ? "." : native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int CBeneath::Open(int rootFd, const std::string& relative, int flags, unsigned mode)
{
    if (rootFd < 0)
        return ::open(relative.c_str(), flags | O_CLOEXEC, mode);
    if (!(flags & (O_CREAT | O_TMPFILE)))
        mode = 0; // openat2 refuses a mode it would not use
    if (!g_walkOnly.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* name = relative.empty() ? "." : relative.c_str();
        // EAGAIN: a rename elsewhere raced the walk's "..", and the kernel asks for
        // a retry rather than risk an answer it cannot vouch for.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = ::syscall(SYS_openat2, rootFd, name, &how, sizeof how);
            if (fd >= 0)
                return static_cast<int>(fd);
            if (errno != EAGAIN)
                break;
        }
        if (errno != ENOSYS)
            return -1;
        g_walkOnly.store(true, std::memory_order_relaxed);
    }
    return WalkOpen(rootFd, relative, flags, mode);
}

int CBeneath::OpenParent(int rootFd, const std::string& relative, int flags, std::string& leaf)
{
    std::string folder;
    const size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
        leaf = relative;
        folder = rootFd >= 0 ? std::string() : std::string(".");
    } else {
        leaf = relative.substr(slash + 1);
        folder = slash == 0 ? std::string("/") : relative.substr(0, slash);
    }
    if (leaf.empty() || leaf == "." || leaf == "..")
        return Failed(EINVAL);
    return Open(rootFd, folder, flags | O_DIRECTORY);
}

int CBeneath::OpenRegular(int rootFd, const std::string& relative, int flags, unsigned mode)
{
    const int fd = Open(rootFd, relative, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        // A FIFO opened for writing without a reader says ENXIO: not a file either.
        if (errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return Failed(folder ? EISDIR : EINVAL);
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            return Failed(error);
        }
    }
    return fd;
}

void CBeneath::SetWalkOnly(bool walkOnly)
{
    g_walkOnly.store(walkOnly, std::memory_order_relaxed);
}

} // namespace quorvel
