/*
 * Writes a pack archive in one of three index formats. Write checks that names are strictly
 * ascending and that pf0 has at least one entry. HeaderSize then fixes where the data starts, and
 * BuildIndex gives each entry an offset by adding the lengths of the entries before it. The
 * signature and index are written, then each entry's bytes in the same order through CopyRange. An
 * index whose size differs from HeaderSize would shift every offset, which the assert guards
 * against. Build runs the same path into a memory stream at base 0.
 */
#include "resources/PackWriter.h"

#include "resources/PackFile.h"
#include "resources/PackIndexReader.h"
#include "resources/Serializer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace quorvel {

namespace {

// Little-endian, least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The index bytes that follow the signature, for entries starting at dataStart.
CStatus BuildIndex(CPackWriter::EFormat format, const std::vector<CPackWriter::CItem>& items, int64_t base,
                   int64_t dataStart, const std::string& pathField, std::string& out)
{
    out.clear();
    // at is the absolute file offset of the next entry's bytes. It advances by each Length in the
    // order the items are written.
    int64_t at = dataStart;
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (format == CPackWriter::FORMAT_PF0) {
        PutU32(out, static_cast<uint32_t>(items.size()));
        for (const auto& item : items) {
            // Names are capped at 259 bytes so the 260-byte field always keeps the terminating
            // zero the reader requires. An embedded NUL would cut the name short when read.
            if (item.name.size() > CPackIndexReader::kNameField - 1 || item.name.find('\0') != std::string::npos)
                return CStatus::Fail("pf0 の項目名は 259 バイトまでです: " + item.name);
            std::string record(CPackIndexReader::kRecordSize, '\0');
            std::memcpy(record.data(), item.name.data(), item.name.size());
            std::string tail;
            // Offset at byte 260 and size at byte 264 of the record. pf0 stores the offset
            // relative to base, unlike pf1 and pf2.
            PutU32(tail, static_cast<uint32_t>(at - base));
            PutU32(tail, static_cast<uint32_t>(item.Length()));
            std::memcpy(record.data() + CPackIndexReader::kNameField, tail.data(), 8);
            out += record;
            at += item.Length();
        }
    } else {
        CSerializer s(true);
        if (format == CPackWriter::FORMAT_PF1) {
            std::map<std::string, std::pair<int32_t, int32_t>> index;
            for (const auto& item : items) {
                index.emplace(item.name, std::make_pair(static_cast<int32_t>(at), static_cast<int32_t>(item.Length())));
                at += item.Length();
            }
            s.Write(index);
        } else {
            std::map<std::string, CPackFile::CPackedFile> index;
            for (const auto& item : items) {
                index.emplace(item.name, CPackFile::CPackedFile(pathField, static_cast<int32_t>(at),
                                                                static_cast<int32_t>(item.Length())));
                at += item.Length();
            }
            s.Write(index);
        }
        // The stream's byte length is written first, then the stream itself, matching the reader's
        // length word.
        const auto& data = s.Finish();
        PutU32(out, data.size);
        out.append(reinterpret_cast<const char*>(data.data), data.size);
    }
    // at now marks the end of the last entry, so this refuses an archive whose data would run past
    // the int32 range.
    if (at > limit)
        return CStatus::Fail("アーカイブが 2 GiB を越えます (--volume-size で分けてください)");
    return CStatus::Ok();
}

CStatus CopyRange(FILE* out, const CPackWriter::CItem& item)
{
    // An item without a source path holds its bytes in data, and an empty one writes nothing.
    if (item.sourcePath.empty()) {
        if (!item.data.empty() && std::fwrite(item.data.data(), 1, item.data.size(), out) != item.data.size())
            return CStatus::Fail("書き込みに失敗しました");
        return CStatus::Ok();
    }
    FILE* in = std::fopen(item.sourcePath.c_str(), "rb");
    if (!in || fseeko(in, static_cast<off_t>(item.sourceOffset), SEEK_SET) != 0) {
        if (in)
            std::fclose(in);
        return CStatus::Fail("読めません: " + item.sourcePath);
    }
    std::vector<char> buffer(1 << 16);
    int64_t left = item.size;
    CStatus copied;
    // The copy runs in 64 KiB pieces, at most size bytes in all. A short read or failed write ends
    // the loop at the next check, and the input is closed on every path after the open.
    while (left > 0 && copied.Succeeded()) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        size_t got = std::fread(buffer.data(), 1, n, in);
        if (got != n)
            copied = CStatus::Fail("ファイルが途中で短くなりました: " + item.sourcePath);
        else if (std::fwrite(buffer.data(), 1, n, out) != n)
            copied = CStatus::Fail("書き込みに失敗しました");
        left -= static_cast<int64_t>(n);
    }
    std::fclose(in);
    return copied;
}

} // namespace

void CPackWriter::SortItems(std::vector<CItem>& items)
{
    // Byte-wise string order, the order Write requires and the order the pf1/pf2 maps keep their
    // keys in.
    std::sort(items.begin(), items.end(), [](const CItem& a, const CItem& b) { return a.name < b.name; });
}

CStatus CPackWriter::ParseFormat(const std::string& text, EFormat& format)
{
    if (text == "pf0")
        format = FORMAT_PF0;
    else if (text == "pf1")
        format = FORMAT_PF1;
    else if (text == "pf2")
        format = FORMAT_PF2;
    else
        return CStatus::Fail();
    return CStatus::Ok();
}

int64_t CPackWriter::HeaderSize(EFormat format, const std::vector<CItem>& items, const std::string& pathField)
{
    // Each pf0 record has a fixed size, so 2 items take 3 + 4 + 2 × 268 = 543 bytes.
    if (format == FORMAT_PF0)
        return 3 + 4 + static_cast<int64_t>(items.size() * CPackIndexReader::kRecordSize);
    // Table count, map count, then per entry its name and either (offset, size) or
    // a nested block: length, table count, path, offset, size.
    int64_t total = 3 + 4 + 4 + 4;
    for (const auto& item : items) {
        total += 4 + static_cast<int64_t>(item.name.size());
        // pf1 adds 8 bytes per entry for offset and size. For a single name "a", the total is 15 +
        // 4 + 1 + 8 = 28.
        total += format == FORMAT_PF1 ? 8 : 4 + 4 + 4 + static_cast<int64_t>(pathField.size()) + 8;
    }
    return total;
}

CStatus CPackWriter::Write(FILE* out, int64_t base, EFormat format, const std::vector<CItem>& items,
                           const std::string& pathField)
{
    for (size_t i = 1; i < items.size(); ++i) {
        // Strict order rejects repeats and also any unsorted list, since BuildIndex's offsets
        // assume this order.
        if (!(items[i - 1].name < items[i].name))
            return CStatus::Fail("項目名が重複しています: " + items[i].name);
    }
    if (format == FORMAT_PF0 && items.empty())
        return CStatus::Fail("pf0 のアーカイブには 1 つ以上の項目が必要です");
    std::string index;
    const int64_t dataStart = base + HeaderSize(format, items, pathField);
    if (CStatus built = BuildIndex(format, items, base, dataStart, pathField, index); built.Failed())
        return built;
    assert(static_cast<int64_t>(3 + index.size()) == dataStart - base);
    static const char* const kSignatures[] = {"pf0", "pf1", "pf2"};
    // The signature is picked by the format's numeric value, which matches the array's order 0, 1,
    // 2.
    if (std::fwrite(kSignatures[format], 1, 3, out) != 3
        || std::fwrite(index.data(), 1, index.size(), out) != index.size()) {
        return CStatus::Fail("書き込みに失敗しました");
    }
    for (const auto& item : items)
        if (CStatus copied = CopyRange(out, item); copied.Failed())
            return copied;
    return CStatus::Ok();
}

std::string CPackWriter::Build(EFormat format, std::vector<CItem> items, const std::string& pathField)
{
    SortItems(items);
    char* buffer = nullptr;
    size_t size = 0;
    // The buffer and size are only final after fclose, which is why the result is copied after
    // closing. A failed Write returns an empty string.
    FILE* out = open_memstream(&buffer, &size);
    std::string result;
    if (!out)
        return result;
    const bool failed = Write(out, 0, format, items, pathField).Failed();
    std::fclose(out);
    if (!failed)
        result.assign(buffer, size);
    std::free(buffer);
    return result;
}

} // namespace quorvel
