// The disk layer: the only place where engine paths ('\'-separated byte strings in
// the game's character set) meet the Linux file system. It keeps the engine's
// current directory (game folder or save folder) as an explicit base instead of
// changing the process's working directory, and finds loose files made on a
// case-insensitive desktop: a missing name is matched component by component
// without letter case, and in a Shift_JIS game a name is also tried converted to
// UTF-8, the usual encoding of extracted files on Linux.
//
// Every file the engine opens, creates, deletes, renames or lists under one of its
// two roots, the game folder (the current directory) and the save folder (the
// "SaveDataPath" setting), is reached beneath that root (see CBeneath): a link
// inside that leads out is refused with a level-1 log line naming the path, and
// only regular files are opened (a FIFO or a device is refused without waiting on
// it). The save folder counts first where it lies inside the game folder; it may
// itself be a link, except where it lies inside the game folder, whose links must
// stay inside. Paths under neither root (what the command line names, the
// program's own folder) are opened as the system opens them.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

class CDirectoryCache;
class CRootedPath;

class CDisk {
public:
    // Engine form of a native path: '/' becomes '\'.
    static std::string FromNative(const std::string& native);
    // Native form of an engine path: '\' becomes '/' (trail bytes of Shift_JIS
    // characters are left alone), relative paths are joined to the current directory.
    static std::string ToNative(const std::string& enginePath);

    static bool IsAbsolute(const std::string& enginePath);

    // The engine's current directory, in engine form. Relative names resolve against it.
    // It and the name character set belong to the current engine run: a fresh engine
    // starts with no current directory and Shift_JIS names. Main thread only.
    static void SetCurrentDirectory(const std::string& enginePath);
    static const std::string& GetCurrentDirectory();
    // The same in native form without a trailing '/' ("" for none, or the root).
    static const std::string& GetNativeCurrentDirectory();

    // Character set of loose file names (0 Shift_JIS enables the UTF-8 retry).
    static void SetNameCharset(int charset);
    static int GetNameCharset();

    // Finds an existing file or folder for an engine path: exact name first, then a
    // case-insensitive match per component, then (Shift_JIS games) the UTF-8 form of
    // the name, exact and case-insensitive. Returns the native path, or "" when none.
    static std::string Resolve(const std::string& enginePath);
    // The same, with the serial of the current directory's listing when the search
    // checked it on the way (0 when not; see CDirectoryCache::Find).
    static std::string Resolve(const std::string& enginePath, uint64_t& folderSerial);

    // Opens an existing regular file for reading ("rb") through Resolve; null when
    // none (or refused, with a level-1 line).
    static FILE* OpenRead(const std::string& enginePath);
    // The same as a read-only file descriptor; -1 when none.
    static int OpenReadDescriptor(const std::string& enginePath);
    // The same, with the serial of the current directory's listing when the search
    // checked it on the way (0 when not; see CDirectoryCache::Find): the caller
    // then knows whether the folder's names still lead where they did.
    static int OpenReadDescriptor(const std::string& enginePath, uint64_t& folderSerial);

    // The folder listings behind the case-insensitive search (process-wide).
    static CDirectoryCache& GetDirectoryCache();

    static bool Exists(const std::string& enginePath);
    static bool IsDirectory(const std::string& enginePath);
    // Single-level folder creation (an existing folder is success).
    static CStatus CreateDirectory(const std::string& enginePath);
    // Creates every missing folder on the way.
    static CStatus CreateDirectories(const std::string& enginePath);
    // Modification time in seconds since 1970, or -1.
    static int64_t GetModificationTime(const std::string& enginePath);
    // Names of the entries of a folder (native names), empty when it cannot be read.
    static std::vector<std::string> ListDirectory(const std::string& enginePath);

    // Writes a whole file through a temporary name in the same folder, renamed over
    // the target (see CAtomicFile), so a crash, a kill, a full disk or a power loss
    // never leaves a half-written file where a good one was. An existing file found
    // without letter case is the one replaced; a new file goes into its folder as
    // found the same way. A failure's reason names the failed step and the
    // system's reason (for the caller's log line).
    static CStatus WriteFileAtomic(const std::string& enginePath, const void* data, size_t size);
    // The native path WriteFileAtomic would write for an engine path, found now
    // (the lookups use the disk layer's caches, which only the engine's thread may).
    static std::string AtomicTarget(const std::string& enginePath);
    // Removes a file.
    static CStatus RemoveFile(const std::string& enginePath);

    // Opens a file under its root with open(2) flags (O_CLOEXEC added), resolving
    // beneath the root as above; reads need a regular file, and so do writes (a
    // FIFO would block a writer as much as a reader). With O_CREAT a new file goes
    // where WriteFileAtomic would put it. Returns the descriptor, or -1 with errno
    // set (EXDEV for a path leading out of its root, ENOENT missing, EINVAL not a
    // regular file, EISDIR a folder, ELOOP too many links); a refusal is logged.
    static int OpenDescriptor(const std::string& enginePath, int flags, unsigned mode = 0644);
    // Renames a file within its root (both names under the same root).
    static CStatus RenameFile(const std::string& fromEnginePath, const std::string& toEnginePath);

    // A native path split at the root it lies under, with a descriptor of that root
    // opened now (none for a path under no root). On failure errno is set:
    // EXDEV when the root itself is refused (a save folder inside the game folder
    // reached through a link that leads out). Nothing is logged here, so the file
    // writer's thread may use what it gives.
    static CStatus RootNative(const std::string& native, CRootedPath& out);
    // Opens a native path for reading beneath its root, regular files only (the
    // archive layer's opens); -1 with errno set.
    static int OpenNativeRead(const std::string& native);
};

} // namespace quorvel
