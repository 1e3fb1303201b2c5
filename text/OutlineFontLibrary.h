// COutlineFontLibrary: the process-wide side of the outline-font backend. It owns
// the one FreeType library of the process, one sized face object per (font file,
// cell height) shared by every font instance, the HarfBuzz faces used to find
// vertical alternates, and the cache of face-name resolutions.
//
// Games name the faces of the desktop they were made for ("ＭＳ ゴシック", "Meiryo");
// a name is first mapped through a table of those faces to their usual stand-ins
// (the IPA fonts), then matched through fontconfig with a preference for fonts that
// cover Japanese. When the named face is not installed the match falls back to the
// best Japanese face, and the log says once which face is used instead.
#pragma once

#include "base/Engine.h"
#include "base/Status.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quorvel {

class COutlineFontLibrary : public IEngineService {
public:
    struct SResolvedFace {
        std::string path;
        int index = 0;
        std::string family;    // the family name of the face used (UTF-8)
        bool fallback = false; // the named face was not found
        // Set by the font from the face's own style: the style asked for is drawn
        // by thickening or slanting the outlines.
        bool synthesiseBold = false;
        bool synthesiseItalic = false;
    };

    static COutlineFontLibrary& Instance();
    // Frees every face, the library and fontconfig's state (process end, tests).
    // Fonts refer to the shared faces, so this comes after the last font renderer
    // is gone.
    static void Destroy();

    // Finds the font file for a face name (UTF-8, without a vertical "@"). Fails
    // when no usable font is installed at all.
    CStatus Resolve(const std::string& faceUtf8, bool bold, bool italic, SResolvedFace& out);

    // The shared face object of a file at a cell height (ascent + descent = size
    // pixels); null when the file cannot be opened.
    FT_Face GetFace(const std::string& path, int index, int size);

    // The HarfBuzz font of a file, used only for glyph substitutions; null on failure.
    hb_font_t* GetShaper(const std::string& path, int index);

    // The stand-in family for a well-known desktop face, or the name itself.
    static std::string Substitute(const std::string& faceUtf8);
    // Comparison form of a face name: full-width ASCII made half-width, ASCII
    // letters lower-case, spaces removed.
    static std::string NormaliseName(const std::string& faceUtf8);

    // Unicode value of a Shift_JIS (CP932) code (one byte below 0x100, else lead
    // byte * 256 + trail byte); 0 when the code is no character.
    uint32_t ShiftJisToUnicode(uint32_t code);
    // True when CP932 writes the character with two bytes (a full-width character).
    bool IsDoubleByteInShiftJis(uint32_t unicode);
    // The Shift_JIS (CP932) code of a Unicode character; 0 when CP932 lacks it.
    uint32_t UnicodeToShiftJis(uint32_t unicode);

    FT_Library GetLibrary() const { return m_library; }
    size_t GetFaceCount() const { return m_faces.size(); }

private:
    COutlineFontLibrary();
    ~COutlineFontLibrary() override;
    COutlineFontLibrary(const COutlineFontLibrary&) = delete;
    COutlineFontLibrary& operator=(const COutlineFontLibrary&) = delete;

    CStatus MatchJapaneseFallback(bool bold, bool italic, SResolvedFace& out);
    void BuildShiftJisTables();

    FT_Library m_library = nullptr;
    std::map<std::tuple<std::string, int, int>, FT_Face> m_faces;
    struct SShaper {
        hb_blob_t* blob = nullptr;
        hb_face_t* face = nullptr;
        hb_font_t* font = nullptr;
    };
    std::map<std::pair<std::string, int>, SShaper> m_shapers;
    std::map<std::tuple<std::string, bool, bool>, SResolvedFace> m_resolved;
    std::set<std::string> m_reportedFallbacks;
    std::vector<uint16_t> m_sjisToUnicode;
    std::vector<uint8_t> m_doubleByte;
    std::vector<uint16_t> m_unicodeToSjis;
};

} // namespace quorvel
