/*
 * Keeps archive descriptors in a most-recently-used list under one mutex. Open tries a path match
 * trusted by an unchanged folder serial, then opens and stats the file and reuses any entry with
 * the same device and inode, else pushes a new one to the front and trims the tail.
 */
#include "resources/ArchiveHandleCache.h"

#include "resources/Disk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

CSharedFile::~CSharedFile()
{
    ::close(m_fd);
}

size_t CSharedFile::ReadAt(void* buffer, size_t count, int64_t offset) const
{
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread leaves the shared offset alone, so readers need no lock; a short read resumes at
        // offset plus done.
        ssize_t n = ::pread(m_fd, p + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means end of file; any other error returns what was read so far.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t CSharedFile::GetSize() const
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::shared_ptr<const CSharedFile> CArchiveHandleCache::Open(const std::string& nativePath)
{
    return Open(nativePath, 0);
}

std::shared_ptr<const CSharedFile> CArchiveHandleCache::Open(const std::string& nativePath, uint64_t folderSerial)
{
    if (folderSerial != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
            if (it->folderSerial == folderSerial && it->path == nativePath) {
                // splice moves the node without invalidating it, so it still points at the found
                // entry.
                m_handles.splice(m_handles.begin(), m_handles, it);
                return it->file;
            }
        }
    }
    // The archive is opened beneath its root like any other file, and only then
    // matched against the handles by what was opened.
    int fd = CDisk::OpenNativeRead(nativePath);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
        if (it->device == st.st_dev && it->inode == st.st_ino) {
            ::close(fd);
            m_handles.splice(m_handles.begin(), m_handles, it);
            it->path = nativePath;
            it->folderSerial = folderSerial;
            return it->file;
        }
    }
    auto file = std::make_shared<const CSharedFile>(fd);
    // With capacity 0 nothing is kept; the file lives only as long as the caller holds it.
    if (m_capacity == 0)
        return file;
    m_handles.push_front({st.st_dev, st.st_ino, file, nativePath, folderSerial});
    while (m_handles.size() > m_capacity)
        m_handles.pop_back();
    return file;
}

void CArchiveHandleCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handles.clear();
}

size_t CArchiveHandleCache::GetOpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handles.size();
}

} // namespace quorvel
