// CArchiveHandleCache: archive files kept open between entry opens, so opening an
// archived file costs a stat of the archive instead of an open, a seek and a close.
// Files are keyed by their identity on disk (device and inode), looked up through
// the path the entry names: an archive replaced by a new file (a new inode) is
// opened afresh, one rewritten or appended in place is the same file, and one that
// was removed is no longer found by its path. The path is stat'ed on each open,
// except when the caller shows that the folder holding the file has not changed
// since the path was last stat'ed (the serial of the folder's listing in the
// directory cache is the same): no name in the folder can then lead to another
// file, and the stat would only repeat the last one. Each CPackFile keeps its own position
// and reads with pread, so any number of them share one descriptor. The cache holds
// at most its capacity of descriptors (least recently used ones are let go; a file
// still read by a CPackFile stays open until that one closes). Every member function
// takes the cache's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <utility>

namespace quorvel {

// One open read-only file descriptor, closed with its last owner.
class CSharedFile {
public:
    explicit CSharedFile(int fd) : m_fd(fd) {}
    ~CSharedFile();
    CSharedFile(const CSharedFile&) = delete;
    CSharedFile& operator=(const CSharedFile&) = delete;

    // Reads up to count bytes at offset; the number read (fewer at the end of the
    // file, 0 on an error).
    size_t ReadAt(void* buffer, size_t count, int64_t offset) const;
    // The file's size now, or -1.
    int64_t GetSize() const;

private:
    int m_fd;
};

class CArchiveHandleCache {
public:
    static constexpr size_t kDefaultCapacity = 16;

    explicit CArchiveHandleCache(size_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

    // The open file at a native path, opened now or kept from before; null when
    // there is no such file or it cannot be opened.
    std::shared_ptr<const CSharedFile> Open(const std::string& nativePath);
    // The same, where folderSerial is the serial of the file's folder's listing
    // checked during this open (CDirectoryCache::Find; 0 for none).
    std::shared_ptr<const CSharedFile> Open(const std::string& nativePath, uint64_t folderSerial);

    // Lets go of every kept descriptor (files still being read stay open).
    void Clear();
    size_t GetOpenCount() const;

private:
    struct CHandle {
        dev_t device;
        ino_t inode;
        std::shared_ptr<const CSharedFile> file;
        // The path last opened to this file, and the folder's serial then (0 when
        // unknown).
        std::string path;
        uint64_t folderSerial;
    };

    mutable std::mutex m_mutex;
    size_t m_capacity;
    std::list<CHandle> m_handles; // most recently used first; a few entries, searched in order
};

} // namespace quorvel
