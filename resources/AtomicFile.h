// CAtomicFile: writes a whole file so that its name always holds either the old
// content or the complete new one, whatever happens to the writer (a crash, a kill,
// a full disk, a power loss). The bytes go to a fresh temporary file in the same
// folder, made exclusively and never through a link, are synced, and the file is
// renamed over the target; the folder is synced last so that the rename itself is
// on the disk. Temporary names carry the writer's process id, so the files a killed
// writer leaves behind are recognised and removed by the next writer of the same
// target once that process is gone.
#pragma once

#include "base/Status.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace quorvel {

class CAtomicFile {
public:
    // How many temporary names are tried before giving up (a name is taken only
    // when another writer holds it, or something was planted there).
    static constexpr unsigned kMaxAttempts = 64;

    virtual ~CAtomicFile() = default;

    // Writes data to a native path. On failure the temporary file is gone, an
    // existing target is as it was (the one exception: the final folder sync
    // failed after the rename), the status's reason names the step that failed
    // with the system's reason, and errno holds that reason.
    CStatus Write(const std::string& nativePath, const void* data, size_t size);
    // The same for a path below the folder rootFd: its folder is found beneath the
    // root (see CBeneath), so no link on the way leads the file out of it. A
    // negative rootFd means no root (below is an ordinary path).
    CStatus Write(int rootFd, const std::string& below, const void* data, size_t size);

    // "step: the system's reason", worded for the log (a link that leads out of its
    // root is named as such rather than as the kernel's "cross-device link").
    static std::string Reason(const char* step, int error);

    // The start of every temporary name of a target named `name` (a folder entry,
    // no '/'): "." + name + ".tmp-", the name shortened so that a whole temporary
    // name still fits a folder entry.
    static std::string TempPrefix(const std::string& name);
    // The process id in a temporary name of the target: prefix, pid, '-', counter,
    // '-', hex digits. 0 when entry is no such name.
    static pid_t TempOwner(const std::string& entry, const std::string& name);
    // Removes from the open folder the temporary files of the target whose writer
    // process no longer exists: only regular files of this user that follow the
    // pattern exactly. Returns how many went.
    static size_t RemoveStale(int folder, const std::string& name);

protected:
    // The temporary name for the given try: prefix, pid, a process-wide counter and
    // a random number, so that neither threads nor processes (nor processes of
    // other pid namespaces sharing the folder) pick the same name.
    virtual std::string TempName(const std::string& name, unsigned attempt);
};

} // namespace quorvel
