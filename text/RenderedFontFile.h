// CRenderedFontFile: a read-only view onto one entry of a pre-rendered font file
// (".rft"). Such a file starts with a four-byte magic ("rft0" to "rft3") and a table
// of (offset, size) pairs, one per character code of a fixed list of code ranges;
// each entry holds one glyph image (an image file the image loaders decode). In an
// "rft3" file the entry of code 0 is an ini-format text describing the font
// (character set of the table, colour images, underline and strikeout bars).
//
// Reads, seeks and position queries are confined to the opened entry, so an image
// loader can read the entry as if it were a file of its own. The table is outside
// input: an entry whose offset or size runs past the end of the file is refused.
#pragma once

#include "base/Status.h"
#include "resources/File.h"
#include "resources/PackFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

class CRenderedFontFile : public CFile {
public:
    // Table layouts: "rft0" has no slot for the full-width space 0x8140; "rft1" and
    // "rft2" (colour images) do; "rft3" starts with the metadata slot of code 0 and
    // then follows the Shift_JIS or the Unicode layout.
    enum EFormat : int {
        FORMAT_RFT0 = 0,
        FORMAT_RFT1 = 1,
        FORMAT_RFT3 = 3,
    };

    // The font description of an "rft3" file.
    struct SMetadata {
        bool unicode = false;
        bool color = false;
        int32_t strikeoutSize = 0;
        int32_t strikeoutPosition = 0;
        int32_t underlineSize = 0;
        int32_t underlinePosition = 0;
    };

    explicit CRenderedFontFile(std::shared_ptr<CFileFactory> factory);
    ~CRenderedFontFile() override;

    // Opens the entry of code 0 (the metadata of an "rft3" file).
    [[nodiscard]] bool Open(const std::string& name) override { return Open(name, 0); }
    // Opens `name` (or `name` + ".rft") and positions the view on the entry of
    // `code`. Returns true when it failed (the open contract of CFile): no such
    // file, an unknown magic, no range holding the code, an empty slot or a slot
    // pointing outside the file.
    [[nodiscard]] bool Open(const std::string& name, uint32_t code);

    size_t Read(void* buffer, size_t count) override;
    // origin 0 = entry start, 1 = current, 2 = entry end; a target outside the
    // entry fails (-1) and leaves the position unchanged.
    int Seek(int64_t offset, int origin) override;
    // Position inside the entry; -1 when not open.
    int64_t Tell() override;
    int64_t Size() override;
    int Close() override;
    const std::string& Name() const override { return m_name; }

    bool IsEntryOpen() const { return m_inner != nullptr; }
    int GetFormat() const { return m_format; }
    // True when the glyph images are 32-bit colour ("rft2", or "rft3" saying so).
    bool IsColor() const { return m_color; }
    bool IsUnicode() const { return m_unicode; }

    // Reads an "rft3" metadata text. Unknown keys are ignored; missing ones stay 0.
    static void ParseMetadata(const std::string& text, SMetadata& out);

    // The table entry of `code` for a layout; fails when no range holds the code.
    static CStatus EntryOfCode(int format, bool unicode, uint32_t code, uint32_t& entry);
    // Number of table entries of a layout.
    static uint32_t EntryCount(int format, bool unicode);

    // True the first time a problem with (file, code) is reported, so a broken
    // glyph, asked for again at every layout, is logged once.
    static bool FirstReport(const std::string& name, uint32_t code);

    // The per-file-name cache of "rft3" descriptions and the reported problems
    // live for the process; this empties them (process end, tests).
    static void DestroyCache();

private:
    CStatus OpenInner(const std::string& name);
    CStatus ReadSlot(uint32_t entry, uint32_t& offset, uint32_t& size, bool& lying);
    CStatus ReadMetadata(const std::string& name, SMetadata& out);

    std::shared_ptr<CFileFactory> m_factory;
    std::unique_ptr<CFile> m_inner;
    std::string m_name;
    int64_t m_innerSize = 0;
    int64_t m_offset = 0;
    int64_t m_size = 0;
    int64_t m_position = 0;
    int m_format = FORMAT_RFT0;
    bool m_color = false;
    bool m_unicode = false;
};

} // namespace quorvel
