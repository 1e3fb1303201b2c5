/*
 * Opens one glyph entry of a pre-rendered font file and serves it through the CFile interface.
 * Open finds the file and checks its magic in OpenInner. For an "rft3" file it takes the character
 * set and colour flag from the metadata entry, which ReadMetadata reads once per file name and
 * keeps in an engine-wide cache. It then maps the code to a table entry with the range tables
 * below and checks that entry's slot with ReadSlot. After that, Read, Seek, Tell and Size work
 * only on m_offset, m_size and m_position. A broken description is logged once per file, a broken
 * slot once per (file, code).
 */
#include "text/RenderedFontFile.h"

#include "base/Engine.h"
#include "base/LittleEndian.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/WholeFile.h"
#include "text/FontMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

namespace quorvel {

namespace {

// An inclusive range of character codes; a range of one code has first equal to last.
struct SCodeRange {
    uint32_t first;
    uint32_t last;
};

// Code ranges of the table layouts; an entry number is the count of codes in the
// ranges before plus the distance from its range's start.
constexpr SCodeRange kRangesRft0[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Same as the "rft0" layout except the third range starts at 0x8140, which shifts every later
// entry by one: code 0x8141 is entry 157 in "rft0" (94 + 63 codes before it) but 158 here.
constexpr SCodeRange kRangesRft1[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// The leading one-code range gives code 0 entry 0, the metadata slot, so code 0x21 is entry 1 and
// every code sits one entry later than in the "rft1" layout.
constexpr SCodeRange kRangesRft3ShiftJis[] = {{0, 0},           {0x21, 0x7E},     {0xA1, 0xDF},
                                              {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Besides code 0, this layout skips 0x01–0x20, 0x7F and the surrogate block 0xD800–0xDFFF; for
// example 0x80 is entry 95 (1 + 94).
constexpr SCodeRange kRangesRft3Unicode[] = {{0, 0}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

// Walks the ranges in order, adding each skipped range's size to before. A code between ranges,
// such as 0x20 or 0x7F, fails and leaves entry unchanged.
template <size_t N> CStatus FindEntry(const SCodeRange (&ranges)[N], uint32_t code, uint32_t& entry)
{
    uint32_t before = 0;
    for (const SCodeRange& r : ranges) {
        if (code >= r.first && code <= r.last) {
            entry = before + (code - r.first);
            return CStatus::Ok();
        }
        before += r.last - r.first + 1;
    }
    return CStatus::Fail();
}

// Sum of the range sizes; for a code inside the ranges, FindEntry always gives a number below this
// count.
template <size_t N> uint32_t CountEntries(const SCodeRange (&ranges)[N])
{
    uint32_t n = 0;
    for (const SCodeRange& r : ranges)
        n += r.last - r.first + 1;
    return n;
}

// A metadata text larger than this is not a font description.
constexpr uint32_t kMetadataLimit = 64 * 1024;

// What the first open of an "rft3" file learnt; a broken description is kept too,
// so a damaged file is reported once and not re-read for every glyph.
struct SCachedMetadata {
    CRenderedFontFile::SMetadata meta;
    bool broken = false;
};

// Metadata read once per font file, and the glyphs already reported missing.
struct SRenderedFontCaches : IEngineService {
    std::unordered_map<std::string, SCachedMetadata> metadata;
    std::set<std::pair<std::string, uint32_t>> reported;
};

// All caches of this file live in one engine service; the lambda builds an empty one for the
// engine to hold.
SRenderedFontCaches& Caches()
{
    return CEngine::Current().Service<SRenderedFontCaches>(SERVICE_RENDERED_FONTS,
                                                           [] { return new SRenderedFontCaches(); });
}

} // namespace

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> factory) : m_factory(std::move(factory)) {}

CRenderedFontFile::~CRenderedFontFile()
{
    CRenderedFontFile::Close();
}

// Format values come from OpenInner, where "rft2" is stored as FORMAT_RFT1, so only three layouts
// exist; any other value fails.
CStatus CRenderedFontFile::EntryOfCode(int format, bool unicode, uint32_t code, uint32_t& entry)
{
    switch (format) {
    case FORMAT_RFT0:
        return FindEntry(kRangesRft0, code, entry);
    case FORMAT_RFT1:
        return FindEntry(kRangesRft1, code, entry);
    case FORMAT_RFT3:
        return unicode ? FindEntry(kRangesRft3Unicode, code, entry) : FindEntry(kRangesRft3ShiftJis, code, entry);
    default:
        return CStatus::Fail();
    }
}

// An unknown format gives 0 entries.
uint32_t CRenderedFontFile::EntryCount(int format, bool unicode)
{
    switch (format) {
    case FORMAT_RFT0:
        return CountEntries(kRangesRft0);
    case FORMAT_RFT1:
        return CountEntries(kRangesRft1);
    case FORMAT_RFT3:
        return unicode ? CountEntries(kRangesRft3Unicode) : CountEntries(kRangesRft3ShiftJis);
    default:
        return 0;
    }
}

// Starts from a default SMetadata, so keys the text lacks stay 0 or false. Keys count only under a
// [FONT] header; header and key names match in any case. The last value of a repeated key wins.
// Numbers go through atoi, so a non-numeric value reads as 0. Example:
// "[font]\ncharset=utf-8\ncolor_32=1" gives unicode and color true.
void CRenderedFontFile::ParseMetadata(const std::string& text, SMetadata& out)
{
    out = SMetadata();
    std::string section;
    size_t pos = 0;
    // Using <= lets a last line without a newline still be read; a text ending in '\n' gets one
    // extra empty line that is skipped.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Without a closing ']' the rest of the line is the section name.
            section = AsciiUpper(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section != "FONT")
            continue;
        std::string key = AsciiUpper(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        int32_t number = static_cast<int32_t>(std::atoi(value.c_str()));
        if (key == "CHARSET")
            out.unicode = AsciiUpper(value) == "UTF-8";
        else if (key == "COLOR_32")
            out.color = number != 0;
        else if (key == "STRIKEOUT_SIZE")
            out.strikeoutSize = number;
        else if (key == "STRIKEOUT_POSITION")
            out.strikeoutPosition = number;
        else if (key == "UNDERSCORE_SIZE")
            out.underlineSize = number;
        else if (key == "UNDERSCORE_POSITION")
            out.underlinePosition = number;
    }
}

bool CRenderedFontFile::FirstReport(const std::string& name, uint32_t code)
{
    // emplace only inserts a pair that is not yet present, so second is true just once per (name,
    // code).
    return Caches().reported.emplace(name, code).second;
}

void CRenderedFontFile::DestroyCache()
{
    // The engine drops the service; the next Caches() call makes a new empty one.
    CEngine::Current().Release(SERVICE_RENDERED_FONTS);
}

CStatus CRenderedFontFile::OpenInner(const std::string& name)
{
    // Without a factory a plain CFile reads the file.
    m_inner = m_factory ? m_factory->Create() : std::make_unique<CFile>();
    // CFile::Open returns true on failure, so this fails only when both the plain name and the
    // name with ".rft" fail to open.
    if (m_inner->Open(name) && m_inner->Open(name + ".rft")) {
        m_inner.reset();
        return CStatus::Fail();
    }
    m_innerSize = m_inner->Size();
    unsigned char magic[4];
    if (m_innerSize < 4 || m_inner->Seek(0, 0) != 0 || m_inner->Read(magic, 4) != 4 || std::memcmp(magic, "rft", 3) != 0
        || magic[3] < '0' || magic[3] > '3') {
        m_inner.reset();
        return CStatus::Fail();
    }
    switch (magic[3]) {
    case '0':
        m_format = FORMAT_RFT0;
        m_color = false;
        break;
    case '1':
        m_format = FORMAT_RFT1;
        m_color = false;
        break;
    case '2':
        m_format = FORMAT_RFT1;
        m_color = true;
        break;
    // Only '3' reaches here; m_color is left for Open to take from the metadata.
    default:
        m_format = FORMAT_RFT3;
        break;
    }
    return CStatus::Ok();
}

// Slot n sits at byte 4 + 8n (entry 94 is at 756) and holds a little-endian offset, then a size. A
// table too short for the entry or an empty slot fails with lying false. An offset inside the
// magic or a slot running past the file's end fails with lying true.
CStatus CRenderedFontFile::ReadSlot(uint32_t entry, uint32_t& offset, uint32_t& size, bool& lying)
{
    lying = false;
    int64_t slot = 4 + 8 * static_cast<int64_t>(entry);
    unsigned char bytes[8];
    if (slot + 8 > m_innerSize || m_inner->Seek(slot, 0) != 0 || m_inner->Read(bytes, 8) != 8)
        return CStatus::Fail();
    offset = ReadLe32(bytes);
    size = ReadLe32(bytes + 4);
    if (size == 0)
        return CStatus::Fail();
    if (static_cast<int64_t>(offset) + static_cast<int64_t>(size) > m_innerSize || offset < 4) {
        lying = true;
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

// Callers must have opened the inner file with OpenInner first. A cached result, good or broken,
// is returned without touching the file, so a broken description is logged only the first time.
CStatus CRenderedFontFile::ReadMetadata(const std::string& name, SMetadata& out)
{
    {
        auto it = Caches().metadata.find(name);
        if (it != Caches().metadata.end()) {
            out = it->second.meta;
            return CStatus::FromFailed(it->second.broken);
        }
    }
    uint32_t offset = 0;
    uint32_t size = 0;
    bool lying = false;
    out = SMetadata();
    bool failed = ReadSlot(0, offset, size, lying).Failed() || size > kMetadataLimit;
    if (!failed) {
        // Read through this object's own entry view, like any other entry.
        m_offset = offset;
        m_size = size;
        m_position = 0;
        std::string text;
        // ReadWholeFile goes through this object's Read, which is bounded by m_size, so a short
        // read leaves text shorter than size and counts as broken.
        failed = ReadWholeFile(*this, text, kMetadataLimit).Failed() || text.size() != size;
        if (!failed)
            ParseMetadata(text, out);
    }
    if (failed)
        CScriptLog::Instance().Write(2, FontMessage("フォントファイル ") + name + FontMessage(" の情報が読めません"));
    // Kept even on failure, as SCachedMetadata asks.
    Caches().metadata[name] = SCachedMetadata{out, failed};
    return CStatus::FromFailed(failed);
}

// Close runs first, so a failed open always leaves the object closed. Open(name) passes code 0,
// which only the "rft3" layouts map (to entry 0); for "rft0" and "rft1" files it fails.
bool CRenderedFontFile::Open(const std::string& name, uint32_t code)
{
    Close();
    if (OpenInner(name).Failed())
        return true;
    m_unicode = false;
    if (m_format == FORMAT_RFT3) {
        SMetadata meta;
        if (ReadMetadata(name, meta).Failed()) {
            Close();
            return true;
        }
        m_unicode = meta.unicode;
        m_color = meta.color;
    }
    uint32_t entry = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    bool lying = false;
    if (EntryOfCode(m_format, m_unicode, code, entry).Failed() || ReadSlot(entry, offset, size, lying).Failed()
        || m_inner->Seek(offset, 0) != 0) {
        // Only a slot pointing outside the file is logged; a code without an entry or an empty
        // slot fails silently.
        if (lying && FirstReport(name, code))
            CScriptLog::Instance().Write(2, FontMessage("フォントファイル ") + name + FontMessage(" の文字 ")
                                                + std::to_string(code) + FontMessage(" の位置が壊れています"));
        Close();
        return true;
    }
    m_name = name;
    m_offset = offset;
    m_size = size;
    m_position = 0;
    return false;
}

// Before each read the inner file is seeked to the entry's start plus the position, so other use
// of the inner file cannot shift the view. Example: m_size 100, position 90, count 50 reads at
// most 10 bytes. The position advances by the bytes actually read.
size_t CRenderedFontFile::Read(void* buffer, size_t count)
{
    if (!m_inner || count == 0 || m_position >= m_size)
        return 0;
    int64_t left = m_size - m_position;
    if (static_cast<int64_t>(count) > left)
        count = static_cast<size_t>(left);
    if (m_inner->Seek(m_offset + m_position, 0) != 0)
        return 0;
    size_t got = m_inner->Read(buffer, count);
    m_position += static_cast<int64_t>(got);
    return got;
}

// Any origin other than 1 or 2 counts from the entry's start. A target equal to m_size is allowed,
// and a later Read then returns 0.
int CRenderedFontFile::Seek(int64_t offset, int origin)
{
    if (!m_inner)
        return -1;
    int64_t base = origin == 1 ? m_position : origin == 2 ? m_size : 0;
    int64_t target = base + offset;
    if (target < 0 || target > m_size)
        return -1;
    m_position = target;
    return 0;
}

int64_t CRenderedFontFile::Tell()
{
    return m_inner ? m_position : -1;
}

int64_t CRenderedFontFile::Size()
{
    return m_inner ? m_size : -1;
}

// Returns 0 when something was open and -1 otherwise. The format, colour and character-set flags
// of the last open are kept.
int CRenderedFontFile::Close()
{
    bool wasOpen = m_inner != nullptr;
    m_inner.reset();
    m_name.clear();
    m_innerSize = 0;
    m_offset = 0;
    m_size = 0;
    m_position = 0;
    return wasOpen ? 0 : -1;
}

} // namespace quorvel
