// CBeneath: opens a path below a root folder so that no step of the walk leaves
// the root. A game folder or a save folder may hold symbolic links, and a link that
// leads out (to "/", to the player's home) would otherwise let a name the game
// chooses read, replace or delete files anywhere the player may. Each walk starts
// at a descriptor of the root and resolves with openat2's RESOLVE_BENEATH (no
// absolute link, no ".." above the root, no /proc magic link); a kernel without
// openat2 gets the same rules from a walk one component at a time, each folder
// opened without following links and every link read and resolved by hand. A
// path that would leave the root fails with EXDEV. Links that stay inside keep
// working. Every function here is only system calls, safe on any thread.
#pragma once

#include <string>

namespace quorvel {

// A path split at its root: a descriptor of the root folder (owned) and the part
// below it. With no root (fd -1) below is an ordinary path, opened as the system
// opens it.
class CRootedPath {
public:
    CRootedPath() = default;
    ~CRootedPath() { Reset(); }
    CRootedPath(CRootedPath&& other) noexcept : fd(other.fd), below(std::move(other.below)) { other.fd = -1; }
    CRootedPath& operator=(CRootedPath&& other) noexcept;
    CRootedPath(const CRootedPath&) = delete;
    CRootedPath& operator=(const CRootedPath&) = delete;

    void Reset();
    bool HasRoot() const { return fd >= 0; }

    int fd = -1;
    std::string below;
};

class CBeneath {
public:
    // Opens a folder that serves as a root (following links: the root itself may
    // be one) as a path descriptor; -1 with errno when it is no folder.
    static int OpenRoot(const std::string& native);

    // open(2) of relative below the folder rootFd with flags (O_CLOEXEC added) and
    // mode (used with O_CREAT), resolving beneath it; "" names the root itself. A
    // negative rootFd means no root: relative is then opened as open(2) would.
    // Returns the descriptor, or -1 with errno set (EXDEV: the path leads out).
    static int Open(int rootFd, const std::string& relative, int flags, unsigned mode = 0);
    static int Open(const CRootedPath& path, int flags, unsigned mode = 0)
    {
        return Open(path.fd, path.below, flags, mode);
    }

    // Opens the folder that holds the last component of a path below rootFd (flags
    // as for Open, O_DIRECTORY added; O_PATH is enough for the *at calls, a folder
    // to be synced needs O_RDONLY) and gives that component in leaf. -1 with errno
    // set; EINVAL when the path ends in no name ("", ".", "..").
    static int OpenParent(int rootFd, const std::string& relative, int flags, std::string& leaf);
    static int OpenParent(const CRootedPath& path, int flags, std::string& leaf)
    {
        return OpenParent(path.fd, path.below, flags, leaf);
    }

    // Opens a file and keeps it only when it is a regular file: the open itself
    // never blocks (a FIFO or a device is opened without waiting) and anything
    // else is closed again and refused, with EISDIR for a folder and EINVAL for
    // the rest. O_NONBLOCK is cleared again unless flags asked for it.
    static int OpenRegular(int rootFd, const std::string& relative, int flags, unsigned mode = 0);
    static int OpenRegular(const CRootedPath& path, int flags, unsigned mode = 0)
    {
        return OpenRegular(path.fd, path.below, flags, mode);
    }

    // Tests: walk component by component even where openat2 exists, so both ways
    // are checked on any kernel.
    static void SetWalkOnly(bool walkOnly);
};

} // namespace quorvel
