// quorvel-font: makes pre-rendered font files (".rft", layout "rft3") from an
// installed font through the engine's own glyph rasteriser, so a game can ship a
// font that looks the same everywhere, and lists what such a file holds.
//
//   quorvel-font build FACE SIZE OUTPUT [--utf8] [--color RRGGBB] [--shadow RRGGBB]
//                      [--outline RRGGBB] [--bold] [--italic] [--text CHARS]
//   quorvel-font list FILE
//
// FACE and CHARS are UTF-8. Without --utf8 the table is indexed by Shift_JIS code
// (for Shift_JIS games), with it by UTF-16 code. Without --color the glyph images
// are grey coverage, coloured by the game; with it they are 32-bit images in the
// given colours, shadow and outline included, shown as they are. --text limits the
// file to the given characters. Exit status: 0 done, 1 the work failed, 2 a bad
// command line (--help prints the usage on standard output, status 0).
#include "base/Charset.h"
#include "base/Multibyte.h"
#include "base/ScriptLog.h"
#include "resources/AtomicFile.h"
#include "text/FontRenderer.h"
#include "text/OutlineFontLibrary.h"
#include "text/RenderedFontFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// The parsed command line for build. Each colour sits next to the flag that says it was given, and
// haveText tells an empty --text, which yields no codes, from no --text at all.
struct SOptions {
    std::string face;
    int size = 0;
    std::string output;
    bool utf8 = false;
    bool color = false;
    // White by default, so without --color the alpha channel alone carries the coverage that Build
    // copies out.
    uint32_t textColor = 0xFFFFFF;
    bool shadow = false;
    uint32_t shadowColor = 0;
    bool outline = false;
    uint32_t outlineColor = 0;
    bool bold = false;
    bool italic = false;
    bool haveText = false;
    std::string text;
};

// Exit statuses: 0 done, 1 the work failed, 2 a bad command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kUsage = "usage: quorvel-font build FACE SIZE OUTPUT [--utf8] [--color RRGGBB] [--shadow RRGGBB]\n"
                           "                          [--outline RRGGBB] [--bold] [--italic] [--text CHARS]\n"
                           "       quorvel-font list FILE\n"
                           "       quorvel-font --help | --version\n"
                           "SIZE is 1 to 255 pixels; OUTPUT is usually FACE_SIZE.rft in the game folder.\n"
                           "Exit status: 0 done, 1 the work failed, 2 a bad command line.\n";

// A bad command line: what is wrong (when known), then the usage, on standard error.
int Usage(const std::string& why = std::string())
{
    // Called with no reason when there are no arguments at all, in which case only the usage is
    // printed.
    if (!why.empty())
        std::fprintf(stderr, "quorvel-font: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Writes v little-endian into four bytes that must already exist; s must be at least at + 4 long,
// because operator[] does not grow the string.
void PutLe32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Reads four bytes little-endian; List makes sure at + 4 fits before each call.
uint32_t GetLe32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// Reads the whole file in 64 KiB pieces. A read error ends the loop just as end of file does, so
// only a failed open is reported.
CStatus ReadFile(const std::string& path, std::string& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return CStatus::Fail();
    char buffer[65536];
    size_t n;
    out.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return CStatus::Ok();
}

// Encodes tightly packed rows, with a row stride of 0 so libpng derives it: one byte per pixel for
// grey, four bytes in BGRA order otherwise.
std::string EncodePng(const std::vector<uint8_t>& pixels, int width, int height, bool grey)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The first call passes a null buffer and only asks libpng for the encoded size. The second
    // call writes into a buffer of that size, and resize trims it to the bytes actually written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    out.resize(size);
    return out;
}

// The codes the file gets: those of --text, else every code of the layout that
// names a character the font has.
std::vector<uint32_t> Codes(const SOptions& opt, CFontRenderer& renderer)
{
    std::vector<uint32_t> codes;
    COutlineFontLibrary& library = COutlineFontLibrary::Instance();
    if (opt.haveText) {
        std::string game = opt.text;
        // A Shift_JIS layout needs the text in Shift_JIS bytes, because CharCode below reads codes
        // in the renderer's charset; after a failed conversion the loop still runs over whatever
        // game holds.
        if (!opt.utf8 && ConvertCharset(opt.text, "UTF-8", CharsetIconvName(CHARSET_SHIFT_JIS), game).Failed())
            std::fprintf(stderr, "quorvel-font: --text is cut at the first character Shift_JIS cannot write\n");
        int charset = opt.utf8 ? CHARSET_UTF8 : CHARSET_SHIFT_JIS;
        const char* p = game.data();
        const char* end = p + game.size();
        while (p < end) {
            // Steps one character at a time in the game's charset; a character that CharCode maps
            // to 0 is left out.
            size_t n = MultibyteUnitLength(p, end, charset);
            uint32_t code = renderer.CharCode(p, n);
            if (code)
                codes.push_back(code);
            p += n;
        }
        return codes;
    }
    const COutlineFont* font = renderer.GetOutlineFont();
    // Without --text every 16-bit code is tried. The tests below keep a code only when it has a
    // table slot, has a nonzero Unicode value outside the surrogate range, and has a glyph in the
    // font.
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        uint32_t entry = 0;
        if (CRenderedFontFile::EntryOfCode(CRenderedFontFile::FORMAT_RFT3, opt.utf8, code, entry).Failed())
            continue;
        // Shift_JIS codes need their Unicode value for the font lookup; a value of 0 is dropped by
        // the next test.
        uint32_t unicode = opt.utf8 ? code : library.ShiftJisToUnicode(code);
        if (unicode == 0 || (unicode >= 0xD800 && unicode <= 0xDFFF))
            continue;
        // FreeType's glyph index 0 is the missing-glyph slot, so such codes would only draw the
        // font's placeholder; when there is no outline font, this test is skipped.
        if (font && FT_Get_Char_Index(font->GetFace(), unicode) == 0)
            continue;
        codes.push_back(code);
    }
    return codes;
}

int Build(const SOptions& opt)
{
    // A rasteriser of its own, with an empty list of graphic loaders, used for this build only.
    auto renderer = std::make_unique<CFontRenderer>(
        std::make_shared<CSurfaceFactory>(), CFontRenderer::CGraphicLoaderList(), std::make_shared<CFileFactory>());
    int charset = opt.utf8 ? CHARSET_UTF8 : CHARSET_SHIFT_JIS;
    renderer->SetCharset(charset);
    // The face name goes to SetFont in the same charset as the one set just above.
    std::string face = opt.utf8 ? opt.face : FromUtf8(opt.face, CHARSET_SHIFT_JIS);
    if (renderer->SetFont(false, face, static_cast<uint8_t>(opt.size), opt.bold, opt.italic, false, false).Failed()) {
        std::fprintf(stderr, "quorvel-font: cannot use the face \"%s\" at size %d\n", opt.face.c_str(), opt.size);
        return kExitFailed;
    }
    // Shadow and outline take effect only in colour files; grey files hold coverage alone.
    renderer->SetShadow(opt.color && opt.shadow);
    renderer->SetOutline(opt.color && opt.outline);

    // The file starts with the 4-byte tag, then one 8-byte offset and size pair per slot. Every
    // pair starts at zero, so a slot that is never filled reads as empty; with N slots, the
    // metadata begins at 4 + 8N.
    uint32_t entries = CRenderedFontFile::EntryCount(CRenderedFontFile::FORMAT_RFT3, opt.utf8);
    std::string file(4 + 8 * static_cast<size_t>(entries), '\0');
    std::memcpy(file.data(), "rft3", 4);
    char meta[512];
    std::snprintf(meta, sizeof meta,
                  "[FONT]\r\nCHARSET=%s\r\nCOLOR_32=%d\r\nSTRIKEOUT_SIZE=%d\r\nSTRIKEOUT_POSITION=%d\r\n"
                  "UNDERSCORE_SIZE=%d\r\nUNDERSCORE_POSITION=%d\r\n",
                  opt.utf8 ? "UTF-8" : "Shift_JIS", opt.color ? 1 : 0, renderer->GetStrikeoutSize(),
                  renderer->GetStrikeoutPosition(), renderer->GetUnderlineSize(), renderer->GetUnderlinePosition());
    // Slot 0's pair points at the metadata text, which sits right after the table.
    PutLe32(file, 4, static_cast<uint32_t>(file.size()));
    PutLe32(file, 8, static_cast<uint32_t>(std::strlen(meta)));
    file += meta;

    int written = 0;
    for (uint32_t code : Codes(opt, *renderer)) {
        uint32_t entry = 0;
        // A code with no slot gets no glyph, and so does a code that maps to slot 0, which holds
        // the metadata.
        if (CRenderedFontFile::EntryOfCode(CRenderedFontFile::FORMAT_RFT3, opt.utf8, code, entry).Failed()
            || entry == 0)
            continue;
        CFontRenderer::CClippedSurface cell =
            renderer->RenderGlyph(code, opt.textColor, opt.shadowColor, opt.outlineColor);
        if (cell.IsEmpty())
            continue;
        int w = cell.GetWidth();
        int h = cell.GetHeight();
        std::vector<uint8_t> pixels;
        // Pixels are copied row by row out of the cell: colour keeps all four bytes of each pixel,
        // grey keeps only the fourth.
        pixels.reserve(static_cast<size_t>(w) * h * (opt.color ? 4 : 1));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = cell.PixelAt(x, y);
                if (opt.color)
                    pixels.insert(pixels.end(), px, px + 4);
                else
                    pixels.push_back(px[3]); // white text: alpha is the coverage
            }
        }
        // A glyph that libpng cannot encode is skipped and its slot stays empty, rather than
        // failing the whole build.
        std::string png = EncodePng(pixels, w, h, !opt.color);
        if (png.empty())
            continue;
        // Offsets and sizes are 32-bit, so the glyph must end within 4 GiB; the check runs before
        // the PNG is appended.
        if (file.size() + png.size() > 0xFFFFFFFFu) {
            std::fprintf(stderr, "quorvel-font: the file would pass 4 GiB\n");
            return kExitFailed;
        }
        // The glyph's pair holds the offset where its PNG begins, which is the current end of the
        // file, then its length; entry 5, for example, writes at bytes 44 and 48.
        PutLe32(file, 4 + 8 * static_cast<size_t>(entry), static_cast<uint32_t>(file.size()));
        PutLe32(file, 8 + 8 * static_cast<size_t>(entry), static_cast<uint32_t>(png.size()));
        file += png;
        ++written;
    }
    // Through a temporary name, so an existing file is replaced only when complete.
    if (CStatus written = CAtomicFile().Write(opt.output, file.data(), file.size()); written.Failed()) {
        std::fprintf(stderr, "quorvel-font: cannot write %s: %s\n", opt.output.c_str(), written.Reason().c_str());
        return kExitFailed;
    }
    // Prints the family and path the library resolved, so the user sees which installed file was
    // used.
    const auto& resolved = renderer->GetOutlineFont()->GetResolvedFace();
    std::printf("%s: %d glyphs of %s (%s) at %d px\n", opt.output.c_str(), written, resolved.family.c_str(),
                resolved.path.c_str(), opt.size);
    return 0;
}

int List(const std::string& path)
{
    std::string data;
    if (ReadFile(path, data).Failed()) {
        std::fprintf(stderr, "quorvel-font: cannot read %s\n", path.c_str());
        return kExitFailed;
    }
    // Accepts the tags rft0 to rft3 by the first four bytes of the file.
    if (data.size() < 4 || data.compare(0, 3, "rft") != 0 || data[3] < '0' || data[3] > '3') {
        std::fprintf(stderr, "quorvel-font: %s is no pre-rendered font file\n", path.c_str());
        return kExitFailed;
    }
    // Tags '1' and '2' share the rft1 table layout; '2' differs only in being reported as colour
    // below.
    int format = data[3] == '0'   ? CRenderedFontFile::FORMAT_RFT0
                 : data[3] == '3' ? CRenderedFontFile::FORMAT_RFT3
                                  : CRenderedFontFile::FORMAT_RFT1;
    std::printf("format: %s\n", data.substr(0, 4).c_str());
    bool unicode = false;
    // Only rft3 carries metadata, and its charset decides the slot count; a broken or absent block
    // leaves unicode false, so the Shift_JIS count is used.
    if (format == CRenderedFontFile::FORMAT_RFT3 && data.size() >= 12) {
        uint32_t offset = GetLe32(data, 4);
        uint32_t size = GetLe32(data, 8);
        // Widened to 64 bits so that an offset near 4 GiB plus its size cannot wrap around and
        // pass the check.
        if (static_cast<uint64_t>(offset) + size <= data.size()) {
            std::string meta = data.substr(offset, size);
            CRenderedFontFile::SMetadata m;
            CRenderedFontFile::ParseMetadata(meta, m);
            unicode = m.unicode;
            std::printf("charset: %s\ncolor: %d\nstrikeout: size %d, position %d\nunderline: size %d, position %d\n",
                        m.unicode ? "UTF-8" : "Shift_JIS", m.color ? 1 : 0, m.strikeoutSize, m.strikeoutPosition,
                        m.underlineSize, m.underlinePosition);
        } else {
            std::printf("metadata: broken\n");
        }
    } else if (data[3] == '2') {
        std::printf("color: 1\n");
    }
    uint32_t slots = CRenderedFontFile::EntryCount(format, unicode);
    uint32_t used = 0;
    uint32_t broken = 0;
    // rft3 skips slot 0, the metadata slot, both here and in the total printed below.
    for (uint32_t i = format == CRenderedFontFile::FORMAT_RFT3 ? 1 : 0; i < slots; ++i) {
        size_t at = 4 + 8 * static_cast<size_t>(i);
        // When the table is cut short by the end of the file, each missing slot counts as broken.
        if (at + 8 > data.size()) {
            ++broken;
            continue;
        }
        uint32_t offset = GetLe32(data, at);
        uint32_t size = GetLe32(data, at + 4);
        // Size 0 marks an empty slot, the state Build leaves unwritten slots in.
        if (size == 0)
            continue;
        if (static_cast<uint64_t>(offset) + size > data.size())
            ++broken;
        else
            ++used;
    }
    // For example, an rft3 file with 100 slots and 40 of them filled prints "entries: 40 of 99".
    std::printf("entries: %u of %u\n", used, slots - (format == CRenderedFontFile::FORMAT_RFT3 ? 1 : 0));
    if (broken)
        std::printf("broken entries: %u\n", broken);
    return 0;
}

CStatus ParseColor(const char* text, uint32_t& out)
{
    char* end = nullptr;
    // Base 16, and end must reach the terminator; for example "FF8000" gives 0xFF8000, while
    // "1000000" fails the range test.
    unsigned long v = std::strtoul(text, &end, 16);
    if (!end || *end || v > 0xFFFFFF)
        return CStatus::Fail();
    out = static_cast<uint32_t>(v);
    return CStatus::Ok();
}

// A glyph size in pixels, 1 to 255, written in decimal digits only.
CStatus ParseSize(const char* text, int& out)
{
    int v = 0;
    for (const char* p = text; *p; ++p) {
        // A fourth character fails before it is added to v, so v stays below 1000 and cannot
        // overflow; an empty string leaves v at 0 and fails the range test.
        if (*p < '0' || *p > '9' || p - text >= 3)
            return CStatus::Fail();
        v = v * 10 + (*p - '0');
    }
    if (v < 1 || v > 255)
        return CStatus::Fail();
    out = v;
    return CStatus::Ok();
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version are looked for anywhere on the line before anything else is checked, so
    // they win over errors elsewhere in it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvel-font %s\n", QUORVEL_VERSION);
            return 0;
        }
    }
    // Engine log output goes to standard error as UTF-8 for the whole run.
    CScriptLog::Instance().SetCharset(CHARSET_UTF8);
    CScriptLog::Instance().OpenFile("-").Ignore(); // standard error is always there
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "list") == 0) {
        if (argc != 3)
            return Usage("list takes one FILE");
        return List(argv[2]);
    }
    if (std::strcmp(argv[1], "build") != 0)
        return Usage(std::string("unknown command \"") + argv[1] + "\"");
    // build needs at least FACE, SIZE and OUTPUT after the command word.
    if (argc < 5)
        return Usage("build takes FACE SIZE OUTPUT");
    SOptions opt;
    opt.face = argv[2];
    if (ParseSize(argv[3], opt.size).Failed())
        return Usage(std::string("SIZE must be a number from 1 to 255, not \"") + argv[3] + "\"");
    opt.output = argv[4];
    for (int i = 5; i < argc; ++i) {
        std::string a = argv[i];
        // Whether a value follows, checked before any option reads argv[i + 1].
        bool hasValue = i + 1 < argc;
        if (a == "--utf8")
            opt.utf8 = true;
        else if (a == "--bold")
            opt.bold = true;
        else if (a == "--italic")
            opt.italic = true;
        else if (a == "--color" || a == "--shadow" || a == "--outline") {
            uint32_t colour = 0;
            // A missing or malformed colour is a command-line error with status 2, reported before
            // anything is built.
            if (!hasValue || ParseColor(argv[i + 1], colour).Failed())
                return Usage(a + " takes a colour RRGGBB");
            ++i;
            if (a == "--color")
                opt.color = true, opt.textColor = colour;
            else if (a == "--shadow")
                opt.shadow = true, opt.shadowColor = colour;
            else
                opt.outline = true, opt.outlineColor = colour;
        } else if (a == "--text" && hasValue)
            opt.haveText = true, opt.text = argv[++i];
        else
            return Usage("unknown or incomplete option \"" + a + "\"");
    }
    // The caches and the font library are torn down after a build whether it succeeded or not,
    // because Build returns its status rather than exiting.
    int rc = Build(opt);
    CFontRenderer::DestroyCaches();
    COutlineFontLibrary::Destroy();
    return rc;
}
