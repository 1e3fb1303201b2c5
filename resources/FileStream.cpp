/*
 * Opens C streams on files through CDisk::OpenDescriptor. Reading streams are plain fdopen
 * streams; writing streams are fopencookie streams whose callbacks share one SCountedFile cookie
 * holding the descriptor and how far the file already reaches. CountedWrite charges only bytes
 * past that mark to CWriteBudget, and CountedClose closes the descriptor and frees the cookie.
 */
#include "resources/FileStream.h"

#include "resources/Disk.h"
#include "resources/WriteBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The open(2) flags of a mode string; false when it is not one.
bool ModeFlags(const char* mode, int& flags, bool& writes)
{
    // 'b' is dropped wherever it stands, so "rb+", "r+b" and "r+" all give "r+"; anything longer
    // than two characters, or two without a trailing '+', is refused.
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 'b')
            m += *p;
    const bool plus = m.size() == 2 && m[1] == '+';
    if (m.empty() || m.size() > 2 || (m.size() == 2 && !plus))
        return false;
    switch (m[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    // Only plain "r" reads without writing; every w, a or '+' mode goes through the counting
    // cookie.
    writes = m[0] != 'r' || plus;
    return true;
}

// A writing stream's file and how much of it costs nothing more to write over.
struct SCountedFile {
    int fd;
    bool append;
    uint64_t counted;
    std::string name;
};

ssize_t CountedRead(void* cookie, char* buffer, size_t size)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    ssize_t got;
    do {
        got = ::read(file->fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t CountedWrite(void* cookie, const char* buffer, size_t size)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    // In append mode the write lands at the end whatever the position, so the charge is measured
    // from there.
    off_t at = file->append ? ::lseek(file->fd, 0, SEEK_END) : ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    uint64_t end = static_cast<uint64_t>(at) + size;
    if (end > file->counted) {
        // Only new bytes are charged: with counted at 100, a 50-byte write at 80 ends at 130 and
        // takes 30.
        uint64_t growth = end - std::max<uint64_t>(static_cast<uint64_t>(at), file->counted);
        if (CWriteBudget::Instance().Take(growth, file->name).Failed()) {
            errno = EDQUOT;
            return 0; // the stream reports an error; nothing was written
        }
        file->counted = end;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(file->fd, buffer + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A failed or zero write stops the loop, and the bytes written so far are returned.
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
}

int CountedSeek(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    off_t at = ::lseek(file->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int CountedClose(void* cookie)
{
    auto* file = static_cast<SCountedFile*>(cookie);
    int result = ::close(file->fd);
    delete file;
    return result;
}

// Closes a descriptor without losing the errno of the failure before it.
void CloseKeepingError(int fd)
{
    int error = errno;
    ::close(fd);
    errno = error;
}

} // namespace

bool IsStreamMode(const char* mode, bool* writes)
{
    int flags = 0;
    bool w = false;
    if (!ModeFlags(mode, flags, w))
        return false;
    if (writes)
        *writes = w;
    return true;
}

FILE* OpenFileStream(const std::string& enginePath, const char* mode, const std::string& name)
{
    int flags = 0;
    bool writes = false;
    if (!ModeFlags(mode, flags, writes)) {
        errno = EINVAL;
        return nullptr;
    }
    // O_TRUNC is held back so fstat can still see the old length; with O_CREAT the disk layer puts
    // a new file where WriteFileAtomic would.
    int fd = CDisk::OpenDescriptor(enginePath, flags & ~O_TRUNC);
    if (fd < 0)
        return nullptr;
    if (!writes) {
        FILE* stream = ::fdopen(fd, "rb");
        if (!stream)
            CloseKeepingError(fd);
        return stream;
    }
    struct stat st;
    // The old size becomes the cookie's counted mark before truncating, which is why writing over
    // the file with as many bytes costs nothing.
    if (::fstat(fd, &st) != 0 || ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
        CloseKeepingError(fd);
        return nullptr;
    }
    auto* counted =
        new SCountedFile{fd, (flags & O_APPEND) != 0, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), name};
    FILE* stream =
        ::fopencookie(counted, mode, cookie_io_functions_t{&CountedRead, &CountedWrite, &CountedSeek, &CountedClose});
    if (!stream) {
        int error = errno;
        // CountedClose closes the descriptor and frees the cookie here too; errno is saved around
        // it.
        CountedClose(counted);
        errno = error;
    }
    return stream;
}

} // namespace quorvel
