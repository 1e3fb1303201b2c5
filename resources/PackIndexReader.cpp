/*
 * Reads the index of one pack archive into a name-keyed map of entries. It first finds the archive
 * base: at offset 0, or through the word at offset 28 of an "MZ" file, or through the file's last
 * 4 bytes. It then parses either fixed pf0 records or a pf1/pf2 serializer stream. Each entry's
 * range goes through InsideFile, and Keep or the pf2 loop sorts it into the index or the dropped
 * list. A structural fault goes through Fail, which empties both outputs. The whole index is then
 * reported malformed rather than partly read.
 */
#include "resources/PackIndexReader.h"

#include "base/LittleEndian.h"
#include "resources/Serializer.h"

#include <cstring>
#include <limits>
#include <vector>

namespace quorvel {

namespace {

// Reads exactly count bytes at offset.
CStatus ReadAt(CFile& file, int64_t offset, void* buffer, size_t count)
{
    // A failed seek and a short read both count as failure; fewer than count bytes are never
    // accepted.
    if (file.Seek(offset, 0) != 0)
        return CStatus::Fail();
    return CStatus::FromFailed(file.Read(buffer, count) != count);
}

int SignatureFormat(const uint8_t sig[3])
{
    // Only "pf" followed by '0', '1' or '2' is a signature, giving 0, 1 or 2 ("pf1" gives 1);
    // "pf3" or any other text gives -1.
    if (sig[0] != 'p' || sig[1] != 'f')
        return -1;
    if (sig[2] >= '0' && sig[2] <= '2')
        return sig[2] - '0';
    return -1;
}

CPackIndexReader::EResult Fail(CPackIndexReader::CIndex& index, std::vector<CPackIndexReader::SDropped>* dropped,
                               std::string* error, const char* why)
{
    // Entries kept from records parsed before the fault are removed, so a malformed archive never
    // yields a partial index.
    index.clear();
    if (dropped)
        dropped->clear();
    if (error)
        *error = why;
    return CPackIndexReader::RESULT_MALFORMED;
}

// Keeps an entry that lies inside the file, lists one that does not.
void Keep(CPackIndexReader::CIndex& index, const std::string& archivePath, int64_t fileSize, std::string name,
          int64_t offset, int64_t size, std::vector<CPackIndexReader::SDropped>* dropped)
{
    // Out-of-range entries are only listed, never stored. InsideFile has bounded offset and size
    // to the int32 range, so the casts below keep their values.
    if (!CPackIndexReader::InsideFile(offset, size, fileSize)) {
        if (dropped)
            dropped->push_back({std::move(name), offset, size});
        return;
    }
    // A repeated name replaces the earlier entry.
    index.insert_or_assign(
        std::move(name), CPackFile::CPackedFile(archivePath, static_cast<int32_t>(offset), static_cast<int32_t>(size)));
}

} // namespace

// A range ending exactly at the end is inside: offset 100, size 50 and fileSize 150 is true, and
// with fileSize 149 it is false.
bool CPackIndexReader::InsideFile(int64_t offset, int64_t size, int64_t fileSize)
{
    // The sum is taken only once both are below 2^31, so it cannot overflow.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    return offset >= 0 && size >= 0 && offset <= kMax && size <= kMax && offset + size <= fileSize;
}

CPackIndexReader::EResult CPackIndexReader::Read(CFile& file, const std::string& archivePath, CIndex& index,
                                                 std::string* error, int* format, int64_t* baseOut,
                                                 std::vector<SDropped>* dropped)
{
    index.clear();
    if (dropped)
        dropped->clear();
    const int64_t fileSize = file.Size();
    uint8_t sig[3];
    // A file too short to hold a signature is an ordinary file, not a malformed archive.
    if (fileSize < 3 || ReadAt(file, 0, sig, 3).Failed())
        return RESULT_NOT_ARCHIVE;

    // Locate the archive base: a plain archive starts with its signature; an
    // appended one is found through the program file's header or its last 4 bytes.
    int64_t base = 0;
    int kind = SignatureFormat(sig);
    if (kind < 0) {
        uint8_t word[4];
        int64_t limit = fileSize;
        // For an "MZ" executable the base is the little-endian word at offset 28. A zero there
        // falls through to the trailer below.
        if (sig[0] == 'M' && sig[1] == 'Z') {
            if (ReadAt(file, 28, word, 4).Failed())
                return RESULT_NOT_ARCHIVE;
            base = ReadLe32(word);
        }
        if (base == 0) {
            if (fileSize < 4 || ReadAt(file, fileSize - 4, word, 4).Failed())
                return RESULT_NOT_ARCHIVE;
            base = ReadLe32(word);
            limit = fileSize - 4; // the archive ends before the trailer that locates it
        }
        // The base must be positive, and its 3 signature bytes must end at or before limit. With
        // fileSize 100 and a trailer, limit is 96, so base 94 is refused.
        if (base <= 0 || base + 3 > limit || ReadAt(file, base, sig, 3).Failed())
            return RESULT_NOT_ARCHIVE;
        kind = SignatureFormat(sig);
        if (kind < 0)
            return RESULT_NOT_ARCHIVE;
    }
    if (format)
        *format = kind;
    if (baseOut)
        *baseOut = base;

    const int64_t indexStart = base + 3;
    uint8_t word[4];
    if (ReadAt(file, indexStart, word, 4).Failed())
        return Fail(index, dropped, error, "索引が途中で切れています");
    // For pf0 this word is the record count, and for pf1 and pf2 it is the byte length of the
    // serializer stream.
    const uint32_t first = ReadLe32(word);
    // Bytes left after the count word, against which counts and lengths are checked before any
    // allocation.
    const int64_t left = fileSize - (indexStart + 4);

    if (kind == 0) {
        if (first == 0)
            return Fail(index, dropped, error, "pf0 の項目数が 0 です");
        // The 64-bit product cannot overflow for a 32-bit count. For example, first = 2 needs at
        // least 536 bytes left.
        if (static_cast<int64_t>(first) * static_cast<int64_t>(kRecordSize) > left)
            return Fail(index, dropped, error, "pf0 の索引がファイルの終わりを越えています");
        std::vector<uint8_t> records(static_cast<size_t>(first) * kRecordSize);
        // This plain Read continues from the position ReadAt left, right after the count word at
        // indexStart + 4.
        if (file.Read(records.data(), records.size()) != records.size())
            return Fail(index, dropped, error, "pf0 の索引が途中で切れています");
        for (uint32_t i = 0; i < first; ++i) {
            const uint8_t* r = records.data() + static_cast<size_t>(i) * kRecordSize;
            // The name must end with a zero inside its 260-byte field; bytes after that zero are
            // padding and ignored.
            const void* zero = std::memchr(r, 0, kNameField);
            if (!zero)
                return Fail(index, dropped, error, "pf0 の項目名に終端の 0 がありません");
            std::string name(reinterpret_cast<const char*>(r), static_cast<const uint8_t*>(zero) - r);
            // pf0 offsets are relative to the base, so the base is added to make them absolute.
            // Unsigned words up to 4 GiB - 1 are allowed here and rejected by InsideFile.
            const int64_t offset = base + static_cast<int64_t>(ReadLe32(r + kNameField));
            const int64_t size = ReadLe32(r + kNameField + 4);
            Keep(index, archivePath, fileSize, std::move(name), offset, size, dropped);
        }
        return RESULT_OK;
    }

    if (static_cast<int64_t>(first) > left)
        return Fail(index, dropped, error, "索引の長さがファイルの大きさを越えています");
    std::vector<uint8_t> data(first);
    // An empty stream skips the read, so a zero length gives an empty map rather than a failure.
    if (first > 0 && file.Read(data.data(), data.size()) != data.size())
        return Fail(index, dropped, error, "索引が途中で切れています");
    CSerializer s(true);
    s.Load(data.data(), data.size());
    if (kind == 1) {
        std::map<std::string, std::pair<int32_t, int32_t>> offsets;
        // pf1 offsets are already absolute, so unlike pf0 no base is added.
        s.Read(offsets);
        for (auto& [name, place] : offsets)
            Keep(index, archivePath, fileSize, name, place.first, place.second, dropped);
    } else {
        s.Read(index);
        // pf2 entries arrive whole in index. Out-of-range ones are erased in place, with erase's
        // returned iterator keeping the walk valid, and each kept one gets archivePath instead of
        // its stored path.
        for (auto it = index.begin(); it != index.end();) {
            if (!InsideFile(it->second.offset, it->second.size, fileSize)) {
                if (dropped)
                    dropped->push_back({it->first, it->second.offset, it->second.size});
                it = index.erase(it);
                continue;
            }
            it->second.path = archivePath;
            ++it;
        }
    }
    return RESULT_OK;
}

} // namespace quorvel
