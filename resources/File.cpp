/*
 * Reads one file through a C stream that CDisk::OpenRead opens beneath its root, or one adopted
 * through OpenStream; Close releases it and clears the name, and each method on a closed object
 * returns 0 or -1.
 */
#include "resources/File.h"

#include "resources/Disk.h"
#include "resources/WholeFile.h"

namespace quorvel {

CFile::~CFile()
{
    // Inside the destructor only the base version can run, and it releases the stream.
    CFile::Close();
}

CStatus CFile::OpenStream(const std::string& name, FILE* stream)
{
    if (!stream)
        return CStatus::Fail();
    m_stream = stream;
    m_name = name;
    return CStatus::Ok();
}

bool CFile::Open(const std::string& name)
{
    Close();
    // Failed() turns the status into this interface's true-on-failure result.
    return OpenStream(name, CDisk::OpenRead(name)).Failed();
}

size_t CFile::Read(void* buffer, size_t count)
{
    if (!m_stream || count == 0)
        return 0;
    return std::fread(buffer, 1, count, m_stream);
}

int CFile::Seek(int64_t offset, int origin)
{
    if (!m_stream)
        return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(m_stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t CFile::Tell()
{
    if (!m_stream)
        return -1;
    return static_cast<int64_t>(ftello(m_stream));
}

int64_t CFile::Size()
{
    if (!m_stream)
        return -1;
    // The position is put back after measuring, so Size can be called in the middle of reading.
    off_t pos = ftello(m_stream);
    if (pos < 0 || fseeko(m_stream, 0, SEEK_END) != 0)
        return -1;
    off_t end = ftello(m_stream);
    fseeko(m_stream, pos, SEEK_SET);
    return static_cast<int64_t>(end);
}

int CFile::Close()
{
    if (!m_stream)
        return -1;
    std::fclose(m_stream);
    m_stream = nullptr;
    m_name.clear();
    return 0;
}

CStatus CFile::ReadAll(std::string& out)
{
    return ReadWholeFile(*this, out);
}

} // namespace quorvel
