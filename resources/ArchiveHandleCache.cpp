#include "resources/ArchiveHandleCache.h"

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
        ssize_t n = ::pread(m_fd, p + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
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
                m_handles.splice(m_handles.begin(), m_handles, it);
                return it->file;
            }
        }
    }
    struct stat st;
    if (::stat(nativePath.c_str(), &st) != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
        if (it->device == st.st_dev && it->inode == st.st_ino) {
            m_handles.splice(m_handles.begin(), m_handles, it);
            it->path = nativePath;
            it->folderSerial = folderSerial;
            return it->file;
        }
    }
    int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto file = std::make_shared<const CSharedFile>(fd);
    const dev_t pathDevice = st.st_dev;
    const ino_t pathInode = st.st_ino;
    // Keyed by what was opened, in case the path changed hands since the stat.
    if (::fstat(fd, &st) != 0 || m_capacity == 0)
        return file;
    // The folder's serial vouches for the path only if it still led to this file.
    const bool same = st.st_dev == pathDevice && st.st_ino == pathInode;
    m_handles.push_front({st.st_dev, st.st_ino, file, nativePath, same ? folderSerial : 0});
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
