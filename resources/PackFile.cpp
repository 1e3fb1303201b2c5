#include "resources/PackFile.h"

#include "base/Multibyte.h"
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/Serializer.h"

namespace quorvel {

namespace {

// '/' becomes '\', except where it is the trail byte of a Shift_JIS character.
std::string ToBackslashes(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        size_t n = MultibyteUnitLength(p, end, CHARSET_SHIFT_JIS);
        if (n == 1 && *p == '/')
            out += '\\';
        else
            out.append(p, n);
        p += n;
    }
    return out;
}

} // namespace

// The archive layer keeps the path; these are the start-up sequence's way to it.
void CPackFile::SetMainArchivePath(const std::string& path) { CPackArchive::Instance().SetMainArchivePath(path); }
const std::string& CPackFile::GetMainArchivePath() { return CPackArchive::Instance().GetMainArchivePath(); }

bool CPackFile::OpenRange(const std::string& name, const std::string& nativePath, int64_t start, int64_t size)
{
    FILE* stream = std::fopen(nativePath.c_str(), "rb");
    if (!stream)
        return true;
    (void)OpenStream(name, stream); // cannot fail: the stream is open
    m_start = start;
    m_size = size;
    fseeko(m_stream, static_cast<off_t>(start), SEEK_SET);
    return false;
}

bool CPackFile::Open(const std::string& name)
{
    Close();
    std::string n = ToBackslashes(name);

    // A loose file always hides an archived file of the same name.
    if (FILE* loose = CDisk::OpenRead(n)) {
        (void)OpenStream(n, loose); // cannot fail: the stream is open
        m_start = 0;
        m_size = CFile::Size();
        return false;
    }
    // Then the archives: main archive, cached sub-archives, sub-archives on disk.
    const CPackedFile* entry = CPackArchive::Instance().FindEntry(n);
    if (!entry)
        return true;
    std::string native = CDisk::Resolve(entry->path);
    return native.empty() || OpenRange(n, native, entry->offset, entry->size);
}

void CPackFile::CPackedFile::Serialize(CSerializer& s) const
{
    s.Write(path);
    s.Write(offset);
    s.Write(size);
}

void CPackFile::CPackedFile::Deserialize(CSerializer& s)
{
    s.Read(path);
    s.Read(offset);
    s.Read(size);
}

bool CPackFile::ListArchive(const std::string& archivePath, std::vector<std::pair<std::string, CPackedFile>>& entries)
{
    return CPackArchive::Instance().ListArchive(archivePath, entries);
}

bool CPackFile::LoadArchiveIndex(const std::string& archivePath, bool isVolume)
{
    return CPackArchive::Instance().LoadIndex(archivePath, isVolume);
}

size_t CPackFile::Read(void* buffer, size_t count)
{
    if (!m_stream)
        return 0;
    int64_t pos = Tell();
    if (pos < 0)
        return 0;
    int64_t left = m_size - pos;
    if (left <= 0)
        return 0;
    if (static_cast<int64_t>(count) > left)
        count = static_cast<size_t>(left);
    return CFile::Read(buffer, count);
}

int CPackFile::Seek(int64_t offset, int origin)
{
    if (!m_stream)
        return -1;
    switch (origin) {
    case 0:
        return CFile::Seek(m_start + offset, 0);
    case 2:
        return CFile::Seek(m_start + m_size + offset, 0);
    default: {
        int64_t pos = Tell();
        int64_t target = pos + offset;
        // A relative move that would leave the entry is ignored and reported as success.
        if (pos < 0 || target < 0 || target > m_size)
            return 0;
        return CFile::Seek(m_start + target, 0);
    }
    }
}

int64_t CPackFile::Tell()
{
    if (!m_stream)
        return -1;
    int64_t raw = CFile::Tell();
    if (raw < m_start || raw > m_start + m_size)
        return -1;
    return raw - m_start;
}

int64_t CPackFile::Size()
{
    return m_size;
}

int CPackFile::Close()
{
    m_start = 0;
    m_size = 0;
    return CFile::Close();
}

} // namespace quorvel
