/*
 * Resolves game face names to font files through fontconfig and hands out shared FreeType faces,
 * HarfBuzz fonts and CP932 tables, all owned by one engine-scoped instance. Resolve maps a name
 * through the desktop-name table and accepts fontconfig's match only when one of its families is
 * the wanted name. Otherwise it falls back to the first font covering Japanese, then to any font,
 * and logs each fallback name once. Resolutions, faces and shapers are cached under their own keys
 * and freed in the destructor.
 */
#include "text/OutlineFontLibrary.h"

#include "base/Charset.h"
#include "base/Engine.h"
#include "base/ScriptLog.h"
#include "text/FontMessage.h"

#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {

// Desktop faces that games name, and the installed families that stand in for
// them. Names are compared in their normalised form.
struct SSubstitution {
    const char* desktop;
    const char* standIn;
};
// Lookup normalises both sides, so case, spaces and full-width ASCII in either column do not
// matter; the first matching entry wins.
constexpr SSubstitution kSubstitutions[] = {
    {"MS Gothic", "IPAGothic"},        {"ＭＳ ゴシック", "IPAGothic"},     {"MS PGothic", "IPAPGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS UI Gothic", "IPAPGothic"},     {"MS Mincho", "IPAMincho"},
    {"ＭＳ 明朝", "IPAMincho"},        {"MS PMincho", "IPAPMincho"},       {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"Meiryo", "IPAGothic"},           {"メイリオ", "IPAGothic"},          {"Meiryo UI", "IPAPGothic"},
    {"MeiryoKe_Gothic", "IPAGothic"},  {"MeiryoKe_PGothic", "IPAPGothic"}, {"MeiryoKe_Console", "IPAGothic"},
    {"Yu Gothic", "IPAGothic"},        {"游ゴシック", "IPAGothic"},        {"Yu Mincho", "IPAMincho"},
    {"游明朝", "IPAMincho"},           {"HGGothicM", "IPAGothic"},         {"HGMinchoL", "IPAMincho"},
};

// Decodes one UTF-8 sequence at s[i]; returns its length (at least 1).
size_t DecodeUtf8(const std::string& s, size_t i, uint32_t& cp)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four.
    // Anything else, including a stray continuation byte, counts as one byte.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is taken as a single byte.
    if (i + n > s.size())
        n = 1;
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return n;
}

std::string FamilyList(FcPattern* p, std::vector<std::string>& families)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        families.emplace_back(reinterpret_cast<const char*>(name));
    return families.empty() ? std::string() : families.front();
}

// Fills a resolution from a matched pattern; fails when it names no usable file.
CStatus FromPattern(FcPattern* m, bool bold, bool italic, COutlineFontLibrary::SResolvedFace& out)
{
    FcChar8* file = nullptr;
    if (!m || FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch)
        return CStatus::Fail();
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    out.index = index;
    std::vector<std::string> families;
    out.family = FamilyList(m, families);
    // The style flags only echo the request; COutlineFont::Create narrows them against the loaded
    // face.
    out.synthesiseBold = bold;
    out.synthesiseItalic = italic;
    return CStatus::Ok();
}

FcPattern* MakePattern(const std::string* family, bool bold, bool italic)
{
    FcPattern* p = FcPatternCreate();
    if (family && !family->empty())
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
    // The Japanese language tag steers matching toward faces that cover Japanese, and only
    // scalable fonts are asked for.
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // Configuration and default substitution must run before FcFontMatch or FcFontSort see the
    // pattern; the caller destroys it.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
}

} // namespace

COutlineFontLibrary& COutlineFontLibrary::Instance()
{
    // The library is a per-engine service, created on first use and released by Destroy.
    return CEngine::Current().Service<COutlineFontLibrary>(SERVICE_FONTS, [] { return new COutlineFontLibrary(); });
}

void COutlineFontLibrary::Destroy()
{
    CEngine::Current().Release(SERVICE_FONTS);
}

COutlineFontLibrary::COutlineFontLibrary()
{
    if (FT_Init_FreeType(&m_library))
        m_library = nullptr;
}

COutlineFontLibrary::~COutlineFontLibrary()
{
    // Each HarfBuzz font is destroyed before its face and blob, and all FreeType faces are done
    // before the library they came from.
    for (auto& [key, shaper] : m_shapers) {
        hb_font_destroy(shaper.font);
        hb_face_destroy(shaper.face);
        hb_blob_destroy(shaper.blob);
    }
    for (auto& [key, face] : m_faces)
        FT_Done_Face(face);
    if (m_library)
        FT_Done_FreeType(m_library);
    // fontconfig keeps its configuration and caches until told to let go.
    FcFini();
}

std::string COutlineFontLibrary::NormaliseName(const std::string& faceUtf8)
{
    std::string out;
    for (size_t i = 0; i < faceUtf8.size();) {
        uint32_t cp = 0;
        size_t n = DecodeUtf8(faceUtf8, i, cp);
        // Full-width forms U+FF01 to U+FF5E move down by 0xFEE0 onto ASCII 0x21 to 0x7E, so "Ａb C"
        // and "ab c" both normalise to "abc".
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            cp -= 0xFEE0;
            n = 3;
        }
        // ASCII, full-width and tab spaces are dropped; ASCII letters are lower-cased, and other
        // characters are copied as their UTF-8 bytes.
        if (cp == ' ' || cp == 0x3000 || cp == '\t') {
            i += n;
            continue;
        }
        if (cp < 0x80)
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
        else
            out.append(faceUtf8, i, n);
        i += n;
    }
    return out;
}

std::string COutlineFontLibrary::Substitute(const std::string& faceUtf8)
{
    // Every table entry is normalised on each call, and a name with no entry comes back as given,
    // not normalised.
    std::string key = NormaliseName(faceUtf8);
    for (const SSubstitution& s : kSubstitutions)
        if (NormaliseName(s.desktop) == key)
            return s.standIn;
    return faceUtf8;
}

CStatus COutlineFontLibrary::MatchJapaneseFallback(bool bold, bool italic, SResolvedFace& out)
{
    // The best face for Japanese text, whatever its name: the first font of
    // fontconfig's ordering for "ja" that really covers the language.
    FcPattern* p = MakePattern(nullptr, bold, italic);
    FcResult r;
    // With trimming, FcFontSort lists fonts in fontconfig's order of preference for the pattern.
    // The loop stops at the first font that reports exactly "ja" and yields a file.
    FcFontSet* set = FcFontSort(nullptr, p, FcTrue, nullptr, &r);
    bool failed = true;
    if (set) {
        for (int i = 0; i < set->nfont && failed; ++i) {
            FcLangSet* langs = nullptr;
            if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) != FcResultMatch
                || FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangEqual)
                continue;
            FcPattern* full = FcFontRenderPrepare(nullptr, p, set->fonts[i]);
            failed = FromPattern(full, bold, italic, out).Failed();
            if (full)
                FcPatternDestroy(full);
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(p);
    return CStatus::FromFailed(failed);
}

CStatus COutlineFontLibrary::Resolve(const std::string& faceUtf8, bool bold, bool italic, SResolvedFace& out)
{
    // Results are cached per requested name as given and per style, so different spellings of one
    // face are resolved separately.
    auto key = std::make_tuple(faceUtf8, bold, italic);
    auto it = m_resolved.find(key);
    if (it != m_resolved.end()) {
        out = it->second;
        return CStatus::Ok();
    }

    // fontconfig is started on the first name lookup; code-table users never need it.
    FcInit();
    std::string wanted = Substitute(faceUtf8);
    std::string wantedKey = NormaliseName(wanted);
    out = SResolvedFace();
    bool found = false;
    if (!wanted.empty()) {
        FcPattern* p = MakePattern(&wanted, bold, italic);
        FcResult r;
        // fontconfig always offers a nearest font, so checking its families against the normalised
        // wanted name keeps an unrelated face from passing as a direct match.
        FcPattern* m = FcFontMatch(nullptr, p, &r);
        if (m) {
            std::vector<std::string> families;
            FamilyList(m, families);
            for (const std::string& f : families)
                found = found || NormaliseName(f) == wantedKey;
            if (found)
                found = FromPattern(m, bold, italic, out).Succeeded();
            FcPatternDestroy(m);
        }
        FcPatternDestroy(p);
    }
    if (!found) {
        // The fallback order is the first Japanese-covering font, then fontconfig's plain best
        // match. If neither gives a file, a log entry is written and Resolve fails without
        // caching.
        if (MatchJapaneseFallback(bold, italic, out).Failed()) {
            // No Japanese face at all: take whatever fontconfig offers.
            FcPattern* p = MakePattern(nullptr, bold, italic);
            FcResult r;
            FcPattern* m = FcFontMatch(nullptr, p, &r);
            bool failed = FromPattern(m, bold, italic, out).Failed();
            if (m)
                FcPatternDestroy(m);
            FcPatternDestroy(p);
            if (failed) {
                CScriptLog::Instance().Write(1, FontMessage("使えるフォントがありません"));
                return CStatus::Fail();
            }
        }
        out.fallback = true;
        // The set makes the warning appear once per requested name for the library's lifetime,
        // across all styles; the names are converted to the log's charset.
        if (m_reportedFallbacks.insert(faceUtf8).second) {
            int charset = CScriptLog::Instance().GetCharset();
            CScriptLog::Instance().Write(2, FontMessage("フォント「") + FromUtf8(faceUtf8, charset)
                                                + FontMessage("」が見つからないため「") + FromUtf8(out.family, charset)
                                                + FontMessage("」を使います"));
        }
    }
    // Direct matches and fallbacks alike are cached, so later lookups of a fallback name skip
    // fontconfig.
    m_resolved[key] = out;
    return CStatus::Ok();
}

FT_Face COutlineFontLibrary::GetFace(const std::string& path, int index, int size)
{
    auto key = std::make_tuple(path, index, size);
    auto it = m_faces.find(key);
    if (it != m_faces.end())
        return it->second;
    if (!m_library || size <= 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, path.c_str(), index, &face))
        return nullptr;
    if (FT_IS_SCALABLE(face)) {
        // The cell height (ascent + descent as the desktop measures them) is
        // `size` pixels, so the em is scaled by size / cell.
        long cell = 0;
        TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF)
            cell = static_cast<long>(os2->usWinAscent) + static_cast<long>(os2->usWinDescent);
        if (cell <= 0)
            cell = face->ascender - face->descender;
        if (cell <= 0)
            cell = face->units_per_EM;
        FT_Size_RequestRec req;
        std::memset(&req, 0, sizeof req);
        req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        // Example: size 24, 2048 units per em and a cell of 2560 units give 24 * 64 * 2048 / 2560
        // = 1228 in 26.6, an em of about 19.2 pixels. The zeroed width makes the horizontal scale
        // follow the vertical one.
        req.height = static_cast<FT_Long>(static_cast<long long>(size) * 64 * face->units_per_EM / cell);
        if (req.height < 64)
            req.height = 64;
        if (FT_Request_Size(face, &req)) {
            FT_Done_Face(face);
            return nullptr;
        }
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap-only font: the strike nearest to the wanted height.
        int best = 0;
        // Ties keep the earlier strike, and a face with neither outlines nor strikes is cached
        // unsized.
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - size) < std::abs(face->available_sizes[best].height - size))
                best = i;
        FT_Select_Size(face, best);
    }
    m_faces[key] = face;
    return face;
}

hb_font_t* COutlineFontLibrary::GetShaper(const std::string& path, int index)
{
    auto key = std::make_pair(path, index);
    auto it = m_shapers.find(key);
    if (it != m_shapers.end())
        return it->second.font;
    SShaper s;
    // The blob, face and font are kept together so the destructor can release all three; a later
    // call for the same file and index reuses the font.
    s.blob = hb_blob_create_from_file(path.c_str());
    s.face = hb_face_create(s.blob, static_cast<unsigned>(index));
    s.font = hb_font_create(s.face);
    m_shapers[key] = s;
    return s.font;
}

void COutlineFontLibrary::BuildShiftJisTables()
{
    // All three tables cover 16-bit values and are built together, and the lazy accessors test
    // whether they are empty.
    m_sjisToUnicode.assign(0x10000, 0);
    m_doubleByte.assign(0x10000, 0);
    m_unicodeToSjis.assign(0x10000, 0);
    // Single-byte codes map directly: 0x20 to 0x7F onto themselves, and 0xA1 to 0xDF onto U+FF61
    // onward, so 0xA1 gives U+FF61.
    for (uint32_t c = 0x20; c < 0x80; ++c) {
        m_sjisToUnicode[c] = static_cast<uint16_t>(c);
        m_unicodeToSjis[c] = static_cast<uint16_t>(c);
    }
    for (uint32_t c = 0xA1; c <= 0xDF; ++c) {
        m_sjisToUnicode[c] = static_cast<uint16_t>(0xFF61 + (c - 0xA1));
        m_unicodeToSjis[0xFF61 + (c - 0xA1)] = static_cast<uint16_t>(c);
    }
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    // Without a CP932 converter only the single-byte entries exist; the tables are still
    // non-empty, so the build is not retried.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    // Lead bytes 0x81 to 0x9F and 0xE0 to 0xFC are tried with trail bytes 0x40 to 0xFC, except
    // 0x7F.
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char out[8];
            char* src = in;
            size_t srcLeft = 2;
            char* dst = reinterpret_cast<char*>(out);
            size_t dstLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only pairs that convert to exactly one UTF-16 unit, that is two output bytes, are
            // recorded; those bytes are read as little-endian.
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || dstLeft != sizeof out - 2)
                continue;
            uint16_t u = static_cast<uint16_t>(out[0] | out[1] << 8);
            m_sjisToUnicode[lead << 8 | trail] = u;
            // This marks every Unicode value that has a two-byte code, which is what vertical text
            // uses to decide whether a character turns.
            m_doubleByte[u] = 1;
            // Characters with two codes (NEC and IBM extensions) keep the first.
            if (!m_unicodeToSjis[u])
                m_unicodeToSjis[u] = static_cast<uint16_t>(lead << 8 | trail);
        }
    }
    iconv_close(cd);
}

uint32_t COutlineFontLibrary::ShiftJisToUnicode(uint32_t code)
{
    if (m_sjisToUnicode.empty())
        BuildShiftJisTables();
    return code < m_sjisToUnicode.size() ? m_sjisToUnicode[code] : 0;
}

uint32_t COutlineFontLibrary::UnicodeToShiftJis(uint32_t unicode)
{
    if (m_unicodeToSjis.empty())
        BuildShiftJisTables();
    return unicode < m_unicodeToSjis.size() ? m_unicodeToSjis[unicode] : 0;
}

bool COutlineFontLibrary::IsDoubleByteInShiftJis(uint32_t unicode)
{
    if (m_doubleByte.empty())
        BuildShiftJisTables();
    return unicode < m_doubleByte.size() && m_doubleByte[unicode] != 0;
}

} // namespace quorvel
