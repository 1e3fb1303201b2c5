/*
 * Draws and edits a one-line text box on a sprite of its own. Open makes the surface and sprite
 * once, hooks the host's messages on the first open and paints. OnMessage turns committed text,
 * composition updates, Backspace and Enter into changes of m_text and m_composition. Changed
 * reports the text and repaints. Paint clears the box, measures the text to find the scroll, draws
 * the glyphs with Blend and FillRect, and moves the host's text-input caret to the new pen
 * position.
 */
#include "text/TextField.h"

#include "base/Multibyte.h"
#include "display/DisplayChanges.h"
#include "text/TextRenderer.h"
#include "text/TypedText.h"

#include <algorithm>

namespace quorvel {

// The glyph source is told the box's character set once, here, before any text is drawn.
CTextField::CTextField(ITextEntryHost& host, ILayerFactory& layers, ISurfaceFactory& surfaces,
                       std::shared_ptr<ITextGlyphSource> glyphs, int charset)
    : m_host(host), m_layers(layers), m_surfaces(surfaces), m_glyphs(std::move(glyphs)), m_charset(charset)
{
    if (m_glyphs)
        m_glyphs->SetCharset(charset);
}

// The hook and text input exist only after an Open, so they are released only then.
CTextField::~CTextField()
{
    if (m_opened) {
        m_host.StopTextInput();
        m_host.RemoveMessageHook(this);
    }
    CDisplayChanges::Note(); // the box leaves the picture
}

// A failed surface or sprite is reset, so the next Open tries again. An empty text keeps the
// current one, so re-opening to move or resize the box does not clear it.
CStatus CTextField::Open(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text)
{
    if (!IsImageSizeAcceptable(width, height))
        return CStatus::Fail();
    if (!m_surface) {
        m_surface = m_surfaces.create();
        m_sprite = m_layers.create();
        if (!m_surface || !m_sprite || m_surface->create(width, height, SURFACE_FORMAT_RGB, false)) {
            m_surface.reset();
            m_sprite.reset();
            return CStatus::Fail();
        }
    }
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (!text.empty())
        m_text = text.size() <= kMaxTextBytes
                     ? text
                     : text.substr(0, LastCharacterStart(text.substr(0, kMaxTextBytes + 1), m_charset));
    // Only the first Open records the time and adds the hook, so the Enter guard counts from the
    // first opening and one hook serves every later re-open.
    if (!m_opened) {
        m_opened = true;
        m_created = m_host.Now();
        m_host.AddMessageHook(this, [this](const SPlatformEvent& message) { return OnMessage(message); });
    }
    Paint();
    return CStatus::Ok();
}

void CTextField::Changed()
{
    // A native edit control reports its text before the key being typed joins
    // it, so its change callback lags one character behind until Enter. This box
    // reports after every change instead: the variable always holds what the
    // player sees, and nothing depends on the lag.
    if (m_change)
        m_change(m_text);
    Paint();
}

bool CTextField::OnMessage(const SPlatformEvent& message)
{
    // After Enter finished the box, every message passes through unhandled.
    if (!m_opened || m_finished)
        return true;
    switch (message.type) {
    case PLATFORM_EVENT_TEXT: {
        const std::string typed = TypedTextToCharset(message.text, m_charset);
        // Whole characters only, up to the box's limit.
        for (size_t i = 0; i < typed.size();) {
            const size_t n = MultibyteUnitLength(typed.data() + i, typed.data() + typed.size(), m_charset);
            // The loop stops at the first character that does not fit, so no later, shorter
            // character slips in after a dropped one.
            if (m_text.size() + n > kMaxTextBytes)
                break;
            m_text.append(typed, i, n);
            i += n;
        }
        // Committed text ends any composition; Changed runs even when nothing fitted.
        m_composition.clear();
        Changed();
        return false;
    }
    case PLATFORM_EVENT_COMPOSITION:
        m_composition = TypedTextToCharset(message.text, m_charset);
        Paint();
        return false;
    case PLATFORM_EVENT_KEY_DOWN:
        // Alt combinations and every key other than Backspace and Enter go on to the game.
        if (message.alt || (message.key != kKeyBackspace && message.key != kKeyEnter))
            return true;
        if (!m_composition.empty())
            return false; // the input method edits its composition
        if (message.key == kKeyBackspace) {
            if (!RemoveLastCharacter(m_text, m_charset))
                Changed();
            // Backspace is consumed even on an empty text, so it never reaches the game.
            return false;
        }
        // The subtraction is unsigned, so it stays right across a wrap of the clock. Example:
        // opened at 5000 and Enter at 5800 gives 800, which is ignored. Without a finish callback
        // Enter is consumed but the box stays open.
        if (m_host.Now() - m_created > kEnterGuardMs && m_finish) {
            m_finished = true;
            m_finish();
        }
        return false;
    default:
        return true;
    }
}

// Clips to the box. std::max(x0, x1) keeps the fill range empty when clipping leaves no width; for
// example x = -5, w = 10 fills columns 0 to 4.
void CTextField::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color)
{
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, m_width), y1 = std::min(y + h, m_height);
    for (int32_t row = y0; row < y1; ++row) {
        uint32_t* p = reinterpret_cast<uint32_t*>(m_surface->getRow(row));
        if (p)
            std::fill(p + x0, p + std::max(x0, x1), color);
    }
}

void CTextField::Blend(const STextGlyphImage& glyph, int32_t x, int32_t y)
{
    // Glyph cells hold straight alpha; the box is opaque, so each pixel mixes
    // the ink into what is there. Only the inside of the border is drawn on.
    const int32_t border = std::max(1, m_height / 24);
    const int32_t inset = border + 1;
    for (int32_t j = 0; j < glyph.height; ++j) {
        const int32_t dy = y + j;
        if (dy < inset || dy >= m_height - inset)
            continue;
        const uint8_t* src = glyph.surface->getRow(glyph.top + j);
        uint8_t* dst = m_surface->getRow(dy);
        if (!src || !dst)
            continue;
        for (int32_t i = 0; i < glyph.width; ++i) {
            const int32_t dx = x + i;
            if (dx < inset || dx >= m_width - inset)
                continue;
            const uint8_t* s = src + 4 * (glyph.left + i);
            uint8_t* d = dst + 4 * dx;
            // The + 127 rounds to nearest. Example: white (255) under ink 0 at alpha 128 gives
            // (255 * 127 + 127) / 255 = 127. The destination's fourth byte is left as it is.
            const int a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((d[c] * (255 - a) + s[c] * a + 127) / 255);
        }
    }
}

int32_t CTextField::DrawRun(const std::string& text, int32_t x, int32_t top, bool measureOnly, bool underline)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const int32_t start = x;
    while (p < end) {
        // A glyph without a surface is skipped and does not move the pen.
        const size_t n = MultibyteUnitLength(p, end, m_charset);
        const STextGlyphImage g = m_glyphs->RenderGlyph(p, n, 0, kInk, 0, 0);
        p += n;
        if (!g.surface)
            continue;
        if (!measureOnly)
            Blend(g, x, top);
        x += g.advance;
    }
    if (underline && !measureOnly)
        FillRect(start, m_height - std::max(1, m_height / 24) - 2, x - start, 1, 0xFF000000u | kInk);
    return x;
}

void CTextField::Paint()
{
    if (!m_surface)
        return;
    // A re-open with a new size re-fits the surface here; Open has already checked the size.
    if (m_surface->getWidth() != m_width || m_surface->getHeight() != m_height)
        (void)m_surface->create(m_width, m_height, SURFACE_FORMAT_RGB, false); // checked sizes: cannot fail
    m_surface->lock();
    const int32_t border = std::max(1, m_height / 24);
    const int32_t inset = border + 1;
    FillRect(0, 0, m_width, m_height, kBorder);
    FillRect(border, border, m_width - 2 * border, m_height - 2 * border, kBackground);

    const int32_t innerWidth = m_width - 2 * inset;
    const int32_t innerHeight = m_height - 2 * inset;
    if (m_glyphs && innerWidth > 0 && innerHeight > 0) {
        // The size is innerHeight clamped to 1–255, so top below centres the cell only when the
        // inner height exceeds 255; otherwise the offset is 0.
        const uint8_t size = static_cast<uint8_t>(std::clamp(innerHeight, 1, 255));
        m_glyphs->SelectFont(m_charset == CHARSET_UTF8 ? CTextRenderer::kDefaultFaceUtf8
                                                       : CTextRenderer::kDefaultFaceShiftJis,
                             size, false, 0);
        const int32_t caretWidth = std::max(1, size / 16);
        // The caret stays at the end of the text: once the text is wider than
        // the box, it scrolls left so that its end and the caret stay in view.
        const int32_t textEnd = DrawRun(m_composition, DrawRun(m_text, 0, 0, true, false), 0, true, false);
        // Example: inner width 200, text plus composition 230 wide, caret 2 gives a scroll of 32.
        // The pen then ends at inset + 198, and the caret fills the last two inner columns.
        m_scroll = std::max(0, textEnd + caretWidth - innerWidth);
        const int32_t top = inset + (innerHeight - size) / 2;
        int32_t pen = DrawRun(m_text, inset - m_scroll, top, false, false);
        pen = DrawRun(m_composition, pen, top, false, true);
        FillRect(pen, inset, caretWidth, innerHeight, 0xFF000000u | kInk);
        // Called on every paint so the input method's windows follow the caret as the text grows
        // or scrolls.
        m_host.StartTextInput(CRect(m_x + pen, m_y + inset, caretWidth, innerHeight, true));
    }
    m_surface->unlock();
    m_sprite->setSurface(m_surface); // the pixels changed: earlier renderings are stale
    m_sprite->setLeft(m_x);
    m_sprite->setTop(m_y);
    CDisplayChanges::Note();
}

} // namespace quorvel
