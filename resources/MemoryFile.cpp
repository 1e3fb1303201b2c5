/*
 * Reads, seeks and reports size over a caller-owned byte buffer that Assign attaches, keeping a
 * position that Read advances and Seek moves; Close detaches the buffer and makes the file report
 * -1 until the next Assign.
 */
#include "resources/MemoryFile.h"

#include <cstring>

namespace quorvel {

CMemoryFile::CMemoryFile(const void* data, size_t size, std::string name)
{
    Assign(data, size, std::move(name));
}

void CMemoryFile::Assign(const void* data, size_t size, std::string name)
{
    m_data = static_cast<const unsigned char*>(data);
    // A null data pointer gives a zero-length file whatever size says, so Read returns 0.
    m_length = data ? size : 0;
    m_position = 0;
    m_open = true;
    m_memoryName = std::move(name);
}

size_t CMemoryFile::Read(void* buffer, size_t count)
{
    // Seek may move past the end, so such a position reads nothing.
    if (!m_open || m_position < 0 || static_cast<size_t>(m_position) >= m_length)
        return 0;
    size_t left = m_length - static_cast<size_t>(m_position);
    size_t n = count < left ? count : left;
    if (n)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += static_cast<int64_t>(n);
    return n;
}

int CMemoryFile::Seek(int64_t offset, int origin)
{
    if (!m_open)
        return -1;
    // Origin 1 counts from the position, 2 from the end, anything else from the start; with length
    // 10, Seek(-3, 2) lands at 7.
    int64_t base = origin == 1 ? m_position : origin == 2 ? static_cast<int64_t>(m_length) : 0;
    int64_t target = base + offset;
    if (target < 0)
        return -1;
    m_position = target;
    return 0;
}

int64_t CMemoryFile::Tell()
{
    return m_open ? m_position : -1;
}

int64_t CMemoryFile::Size()
{
    return m_open ? static_cast<int64_t>(m_length) : -1;
}

int CMemoryFile::Close()
{
    // A second Close returns -1.
    if (!m_open)
        return -1;
    m_open = false;
    m_data = nullptr;
    m_length = 0;
    m_position = 0;
    m_memoryName.clear();
    return 0;
}

} // namespace quorvel
