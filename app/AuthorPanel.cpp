/*
 * Draws author mode's panel, a strip of opaque window pixels across the top of the window, remade
 * for each error or label list shown. Each Show call measures its text, works out the height, and
 * then calls Begin, which makes and locks the surface and paints the background and the edge.
 * DrawText and Fill paint into that surface, and Finish unlocks it and adds the sprite to the
 * window overlays once. All measuring goes through DrawText with measureOnly, so UseCharset must
 * come before any text is measured. ShowLabels keeps the rows it drew so that LabelAt can map a
 * click back to a label.
 */
#include "app/AuthorPanel.h"

#include "base/Charset.h"
#include "base/Multibyte.h"
#include "display/DisplayChanges.h"
#include "display/MainScreen.h"
#include "platform/Platform.h"
#include "resources/PackFile.h"
#include "text/TextRenderer.h"
#include "text/TextRendererFontSource.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {

namespace {

// The panel's own words, written here in UTF-8 and drawn in the game's
// character set like the script texts around them.
constexpr const char* kErrorTitle = "スクリプトエラー  ";
constexpr const char* kErrorHint = "クリックまたは Esc で閉じる";
constexpr const char* kMoreBefore = "  (ほかに ";
constexpr const char* kMoreAfter = " 件)";
constexpr const char* kListTitle = "ラベル  ";
constexpr const char* kListHint = "↑↓ で選び Enter かクリックで移動、Esc で閉じる";
constexpr const char* kNoLabels = "このスクリプトにはラベルがありません";

} // namespace

CAuthorPanel::CAuthorPanel(CMainScreen& screen) : m_screen(screen) {}

CAuthorPanel::~CAuthorPanel()
{
    Hide();
}

int32_t CAuthorPanel::WindowWidth() const
{
    // The game's width is the answer when there is no platform to ask; otherwise the client width
    // is used.
    int32_t width = m_screen.GetGameWidth(), height = 0;
    if (IPlatform* platform = m_screen.GetPlatform())
        platform->GetClientSize(width, height);
    return width;
}

int32_t CAuthorPanel::WindowHeight() const
{
    int32_t width = 0, height = m_screen.GetGameHeight();
    if (IPlatform* platform = m_screen.GetPlatform())
        platform->GetClientSize(width, height);
    return height;
}

void CAuthorPanel::UseCharset(int charset)
{
    // The glyph source is made on first use and kept; later calls only switch the charset and the
    // face, which is the Shift_JIS face for every charset but UTF-8.
    if (!m_glyphs)
        m_glyphs = CTextRendererFontSource::Create(std::make_shared<CSurfaceFactory>(), {},
                                                   std::make_shared<CQelPackFileFactory>());
    m_charset = charset;
    m_glyphs->SetCharset(charset);
    m_glyphs->SelectFont(charset == CHARSET_UTF8 ? CTextRenderer::kDefaultFaceUtf8
                                                 : CTextRenderer::kDefaultFaceShiftJis,
                         kFontSize, false, 0);
}

bool CAuthorPanel::Begin(int32_t height, uint32_t background, uint32_t edge)
{
    const int32_t width = WindowWidth();
    // The panel never grows past the window, and a window too narrow for the padding or too short
    // for more than the edge gets no panel.
    height = std::min(height, WindowHeight());
    if (width <= 2 * kPadding || height <= kEdge || !IsImageSizeAcceptable(width, height))
        return false;
    if (!m_surface) {
        m_surface = m_screen.getSurfaceFactory()->create();
        m_sprite = m_screen.getLayerFactory()->create();
    }
    // A nonzero result from create counts as failure; the surface and the sprite are then dropped,
    // so the next Begin makes new ones.
    if (!m_surface || !m_sprite || m_surface->create(width, height, SURFACE_FORMAT_RGB, false)) {
        Hide();
        m_surface.reset();
        m_sprite.reset();
        return false;
    }
    m_width = width;
    m_height = height;
    m_surface->lock();
    // The surface stays locked until Finish, and the bottom kEdge rows take the edge colour.
    Fill(0, 0, width, height - kEdge, background);
    Fill(0, height - kEdge, width, kEdge, edge);
    return true;
}

void CAuthorPanel::Finish()
{
    m_surface->unlock();
    m_sprite->setSurface(m_surface); // new pixels: what was drawn of the old ones is stale
    m_sprite->setLeft(0);
    m_sprite->setTop(0);
    // The overlay is added only the first time; after that, each Finish only puts new pixels on
    // the same sprite.
    if (!m_shown)
        m_screen.AddWindowOverlay(m_sprite);
    m_shown = true;
    CDisplayChanges::Note();
}

void CAuthorPanel::Hide()
{
    if (!m_shown)
        return;
    m_screen.RemoveWindowOverlay(m_sprite);
    m_shown = false;
}

void CAuthorPanel::Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb)
{
    // Clipped to the panel; max(x0, x1) keeps the span empty when the rectangle lies wholly
    // outside it. Every pixel written gets an opaque alpha byte.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, m_width), y1 = std::min(y + height, m_height);
    for (int32_t row = y0; row < y1; ++row)
        if (auto* p = reinterpret_cast<uint32_t*>(m_surface->getRow(row)))
            std::fill(p + x0, p + std::max(x0, x1), 0xFF000000u | rgb);
}

void CAuthorPanel::Blend(const STextGlyphImage& glyph, int32_t x, int32_t y)
{
    // Glyph cells hold the ink with straight alpha over an opaque panel.
    for (int32_t j = 0; j < glyph.height; ++j) {
        const int32_t dy = y + j;
        // Rows of the edge strip are skipped, so text never covers the coloured line.
        if (dy < 0 || dy >= m_height - kEdge)
            continue;
        const uint8_t* src = glyph.surface->getRow(glyph.top + j);
        uint8_t* dst = m_surface->getRow(dy);
        if (!src || !dst)
            continue;
        for (int32_t i = 0; i < glyph.width; ++i) {
            const int32_t dx = x + i;
            if (dx < 0 || dx >= m_width)
                continue;
            const uint8_t* s = src + 4 * (glyph.left + i);
            uint8_t* d = dst + 4 * dx;
            const int a = s[3];
            // Each colour channel is mixed by the glyph's alpha with rounding, and the panel keeps
            // its own alpha. Example: panel 0, ink 255 and alpha 128 give (0 + 32640 + 127) / 255
            // = 128.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((d[c] * (255 - a) + s[c] * a + 127) / 255);
        }
    }
}

int32_t CAuthorPanel::DrawText(const std::string& text, int32_t x, int32_t top, uint32_t ink, int32_t right,
                               bool measureOnly)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // Centres the glyph cell in the row: (22 - 16) / 2 = 3 pixels below the row's top.
    const int32_t glyphTop = top + (kLineHeight - kFontSize) / 2;
    while (p < end) {
        const size_t n = MultibyteUnitLength(p, end, m_charset);
        // A tab is as wide as a space; other control bytes draw nothing.
        const char* unit = *p == '\t' ? " " : p;
        const STextGlyphImage g = m_glyphs->RenderGlyph(unit, *p == '\t' ? 1 : n, 0, ink, 0, 0);
        p += n;
        // A unit with no image moves past its bytes but not the pen.
        if (!g.surface)
            continue;
        // The first glyph that would cross right ends the text; nothing after it is drawn, not
        // even narrower glyphs.
        if (x + g.advance > right)
            break;
        if (!measureOnly)
            Blend(g, x, glyphTop);
        x += g.advance;
    }
    return x;
}

std::string CAuthorPanel::Fit(const std::string& text, int32_t width)
{
    // Measuring draws nothing and has no right limit, so the returned pen is the text's width.
    if (DrawText(text, 0, 0, 0, INT32_MAX, true) <= width)
        return text;
    const std::string dots = "...";
    // Units are added while the cut text fits the room left beside the dots; when there is no
    // room, the result is the dots alone.
    const int32_t room = width - DrawText(dots, 0, 0, 0, INT32_MAX, true);
    std::string cut;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const size_t n = MultibyteUnitLength(p, end, m_charset);
        if (DrawText(cut + std::string(p, n), 0, 0, 0, INT32_MAX, true) > room)
            break;
        cut.append(p, n);
        p += n;
    }
    return cut + dots;
}

std::vector<std::string> CAuthorPanel::Wrap(const std::string& text, int32_t width, size_t maxLines)
{
    // Starts with one line, so an empty text gives a single empty line.
    std::vector<std::string> lines(1);
    int32_t pen = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const size_t n = MultibyteUnitLength(p, end, m_charset);
        const std::string unit(p, n);
        const int32_t advance = DrawText(unit, 0, 0, 0, INT32_MAX, true);
        // Breaks fall between any two characters, not at spaces; a character wider than the whole
        // width still goes alone on an empty line.
        if (pen + advance > width && !lines.back().empty()) {
            // The last allowed line takes the rest of the text and is cut with dots, so no more
            // than maxLines come back.
            if (lines.size() == maxLines) {
                lines.back() = Fit(lines.back() + std::string(p, end), width);
                return lines;
            }
            lines.emplace_back();
            pen = 0;
        }
        lines.back() += unit;
        pen += advance;
        p += n;
    }
    return lines;
}

void CAuthorPanel::ShowError(const SScriptError& error, size_t waiting, int charset)
{
    // Set before Wrap, because Wrap measures with the glyph source.
    UseCharset(charset);
    const int32_t textWidth = WindowWidth() - 2 * kPadding;
    std::string title = FromUtf8(kErrorTitle, charset) + error.file;
    if (error.line > 0)
        title += "(" + std::to_string(error.line) + ")";
    if (error.repeats > 1)
        title += " x" + std::to_string(error.repeats);
    const std::vector<std::string> message = Wrap(error.message, textWidth, kMaxMessageLines);
    std::string hint = FromUtf8(kErrorHint, charset);
    if (waiting > 0)
        hint += FromUtf8(kMoreBefore, charset) + std::to_string(waiting) + FromUtf8(kMoreAfter, charset);
    const bool hasSource = !error.source.empty();
    // Rows: the title, the message lines, the source when it was read, and the hint. Example: one
    // message line with a source gives 4 rows, height 16 + 88 + 2 = 106.
    const size_t rows = 2 + message.size() + (hasSource ? 1 : 0);
    const int32_t height = 2 * kPadding + static_cast<int32_t>(rows) * kLineHeight + kEdge;

    if (!Begin(height, kErrorBackground, kErrorEdge))
        return;
    const int32_t right = m_width - kPadding;
    int32_t top = kPadding;
    DrawText(title, kPadding, top, kTitleInk, right);
    top += kLineHeight;
    for (const std::string& line : message) {
        DrawText(line, kPadding, top, kInk, right);
        top += kLineHeight;
    }
    if (hasSource) {
        Fill(kPadding / 2, top, m_width - kPadding, kLineHeight, kSourceBackground);
        const std::string number = std::to_string(error.line) + ": ";
        const int32_t after = DrawText(number, kPadding, top, kHintInk, right);
        // The source is cut to the width left after the line number.
        DrawText(Fit(error.source, right - after), after, top, kSourceInk, right);
        top += kLineHeight;
    }
    DrawText(hint, kPadding, top, kHintInk, right);
    Finish();
}

void CAuthorPanel::ShowLabels(const std::string& file, const std::vector<std::string>& labels, size_t selected,
                              int charset)
{
    const int32_t windowHeight = WindowHeight();
    // A title row, as many label rows as the window holds, and the keys' row.
    const int32_t roomForRows = (windowHeight - 2 * kPadding - kEdge - 2 * kLineHeight) / kLineHeight;
    const size_t fits = static_cast<size_t>(std::max(1, roomForRows));
    const size_t rows = std::max<size_t>(1, std::min(labels.size(), fits));
    // Scrolls only as far as needed to keep the selection in view. Example: with 24 rows, first
    // row 0 and selection 30, the first row becomes 7.
    if (selected < m_firstRow)
        m_firstRow = selected;
    else if (selected >= m_firstRow + rows)
        m_firstRow = selected + 1 - rows;
    // Clamps so the last page is full; an empty list gets first row 0 and no label rows.
    m_firstRow = std::min(m_firstRow, labels.size() - std::min(labels.size(), rows));
    const int32_t height = 2 * kPadding + static_cast<int32_t>(2 + rows) * kLineHeight + kEdge;
    UseCharset(charset);
    if (!Begin(height, kListBackground, kListEdge))
        return;
    const int32_t right = m_width - kPadding;
    DrawText(FromUtf8(kListTitle, charset) + file, kPadding, kPadding, kTitleInk, right);
    m_rowsTop = kPadding + kLineHeight;
    m_rowCount = std::min(rows, labels.size() - m_firstRow);
    if (labels.empty())
        DrawText(FromUtf8(kNoLabels, charset), kPadding, m_rowsTop, kHintInk, right);
    for (size_t i = 0; i < m_rowCount; ++i) {
        const size_t index = m_firstRow + i;
        const int32_t top = m_rowsTop + static_cast<int32_t>(i) * kLineHeight;
        if (index == selected)
            Fill(kPadding / 2, top, m_width - kPadding, kLineHeight, kSelection);
        // Each label gets an asterisk before it and is cut one padding short of right.
        DrawText(Fit("*" + labels[index], right - kPadding), kPadding, top, kInk, right);
    }
    // The hint goes below every reserved row, so it stays in the same place however many labels
    // are drawn.
    const int32_t hintTop = m_rowsTop + static_cast<int32_t>(rows) * kLineHeight;
    DrawText(FromUtf8(kListHint, charset), kPadding, hintTop, kHintInk, right);
    Finish();
}

int32_t CAuthorPanel::LabelAt(int32_t x, int32_t y) const
{
    if (!Contains(x, y) || y < m_rowsTop)
        return -1;
    // The title row and points above it give -1, and so do the hint row and any row past the
    // labels drawn.
    const size_t row = static_cast<size_t>((y - m_rowsTop) / kLineHeight);
    return row < m_rowCount ? static_cast<int32_t>(m_firstRow + row) : -1;
}

} // namespace quorvel
