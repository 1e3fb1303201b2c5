#include "resources/PackFile.h"

#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PathAuthority.h"
#include "resources/Serializer.h"

namespace quorvel {

// The archive layer keeps the path; these are the start-up sequence's way to it.
void CPackFile::SetMainArchivePath(const std::string& path)
{
    CPackArchive::Instance().SetMainArchivePath(path);
}
const std::string& CPackFile::GetMainArchivePath()
{
    return CPackArchive::Instance().GetMainArchivePath();
}

void CPackFile::OpenRange(const std::string& name, std::shared_ptr<const CSharedFile> file, int64_t start, int64_t size)
{
    m_file = std::move(file);
    m_name = name;
    m_start = start;
    m_size = size;
    m_position = 0;
}

bool CPackFile::Open(const std::string& name)
{
    Close();
    // Every file a script, an archive or a setting names is read through here, so
    // this is where such a name is normalised and kept inside the game folder ('/'
    // separates like '\', "." and ".." are resolved, a climb out is refused).
    std::string n;
    if (CPathAuthority::Admit(name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_GAME, n).Failed())
        return true;

    // A loose file always hides an archived file of the same name. The search
    // checks the game folder, which tells the archive step whether the archives
    // there are still the files it has open.
    uint64_t folderSerial = 0;
    int loose = CDisk::OpenReadDescriptor(n, folderSerial);
    if (loose >= 0) {
        auto file = std::make_shared<const CSharedFile>(loose);
        int64_t size = file->GetSize();
        OpenRange(n, std::move(file), 0, size);
        return false;
    }
    // Then the archives: main archive, cached sub-archives, sub-archives on disk.
    const CPackedFile* entry = CPackArchive::Instance().FindEntry(n);
    if (!entry)
        return true;
    auto file = CPackArchive::Instance().OpenArchiveFile(entry->path, folderSerial);
    if (!file)
        return true;
    OpenRange(n, std::move(file), entry->offset, entry->size);
    return false;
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
    int64_t pos = Tell();
    if (pos < 0)
        return 0;
    int64_t left = m_size - pos;
    if (left <= 0)
        return 0;
    if (static_cast<int64_t>(count) > left)
        count = static_cast<size_t>(left);
    size_t got = m_file->ReadAt(buffer, count, m_start + pos);
    m_position += static_cast<int64_t>(got);
    return got;
}

int CPackFile::Seek(int64_t offset, int origin)
{
    if (!m_file)
        return -1;
    if (origin == 0 || origin == 2) {
        // Any place in the file is a valid position, even outside the entry (Tell
        // then reports -1), but not one before the file's first byte.
        int64_t base = m_start + (origin == 2 ? m_size : 0);
        int64_t target;
        if (__builtin_add_overflow(base, offset, &target) || target < 0)
            return -1;
        m_position = target - m_start;
        return 0;
    }
    int64_t pos = Tell();
    // A relative move that would leave the entry is ignored and reported as success.
    if (pos < 0 || offset < -pos || offset > m_size - pos)
        return 0;
    m_position = pos + offset;
    return 0;
}

int64_t CPackFile::Tell()
{
    if (!m_file || m_position < 0 || m_position > m_size)
        return -1;
    return m_position;
}

int64_t CPackFile::Size()
{
    return m_size;
}

int CPackFile::Close()
{
    m_start = 0;
    m_size = 0;
    m_position = 0;
    if (!m_file)
        return -1;
    m_file.reset();
    m_name.clear();
    return 0;
}

} // namespace quorvel
