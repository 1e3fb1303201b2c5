/*
 * Runs one text-entry session on a text layer. Open closes any earlier session, hooks the window's
 * messages through the host and draws. OnMessage turns text, composition, candidate and key
 * messages into changes of m_text, m_composition and m_candidates. Redraw rebuilds the layer's
 * page from those three and moves the input method's windows to the caret. After Enter sets
 * m_finished, messages pass through unhandled until Close unhooks and clears.
 */
#include "text/Ime.h"

#include "text/TextRendererGlyphSource.h"
#include "text/TypedText.h"

namespace quorvel {

void CIme::Open(CTextRenderer* layer, int32_t, int32_t, const std::string& text)
{
    // Closing first means a second Open drops the earlier hook and state.
    Close();
    if (!layer)
        return;
    m_layer = layer;
    m_text = text;
    m_host.AddMessageHook(this, [this](const SPlatformEvent& message) { return OnMessage(message); });
    Redraw();
}

void CIme::ClearComposition()
{
    m_composition.clear();
    m_candidates.clear();
}

bool CIme::OnMessage(const SPlatformEvent& message)
{
    // Without a layer, or after Enter, every message is left to the window.
    if (!m_layer || m_finished)
        return true;
    switch (message.type) {
    case PLATFORM_EVENT_TEXT:
        // Typed characters and the result of a composition alike.
        m_text += TypedTextToCharset(message.text, Charset());
        ClearComposition();
        Redraw();
        return false;
    case PLATFORM_EVENT_COMPOSITION:
        // An empty composition ends it (cancelled, or its result follows as text).
        if (message.text.empty())
            ClearComposition();
        else
            m_composition = TypedTextToCharset(message.text, Charset());
        Redraw();
        return false;
    case PLATFORM_EVENT_CANDIDATES: {
        // The list arrives as newline-separated text: "ab\ncd\n" gives ab and cd with no empty
        // entry after the last newline, while two newlines in a row give an empty candidate.
        m_candidates.clear();
        size_t start = 0;
        while (start < message.text.size()) {
            size_t end = message.text.find('\n', start);
            if (end == std::string::npos)
                end = message.text.size();
            m_candidates.push_back(TypedTextToCharset(message.text.substr(start, end - start), Charset()));
            start = end + 1;
        }
        // message.x picks the selected candidate; an index out of range leaves the composition as
        // it was.
        if (message.x >= 0 && static_cast<size_t>(message.x) < m_candidates.size())
            m_composition = m_candidates[static_cast<size_t>(message.x)];
        Redraw();
        return false;
    }
    case PLATFORM_EVENT_KEY_DOWN:
        // Alt+Enter belongs to the window (fullscreen). While a composition is
        // open, Backspace and Enter edit it inside the input method.
        if (message.alt || (message.key != kKeyBackspace && message.key != kKeyEnter))
            return true;
        // While composing, Backspace and Enter are swallowed here without changing the text.
        if (!m_composition.empty())
            return false;
        if (message.key == kKeyBackspace) {
            if (!RemoveLastCharacter(m_text, Charset()))
                Redraw();
            return false;
        }
        // The change callback sees the final text before finish runs, and m_finished is set first
        // so anything the finish callback triggers finds the input finished.
        if (m_change)
            m_change(m_text);
        m_finished = true;
        if (m_finish)
            m_finish();
        return false;
    default:
        return true;
    }
}

void CIme::Redraw()
{
    if (!m_layer || m_finished)
        return;
    // Every redraw reports the text, even when only the composition or the candidates changed.
    if (m_change)
        m_change(m_text);
    CTextRenderer& layer = *m_layer;
    layer.ClearPageNow();
    // Text that does not fit is dropped.
    layer.AddText(m_text, nullptr);
    if (!m_composition.empty()) {
        const CTextRenderer::CProperty plain = layer.Property();
        CTextRenderer::CProperty underlined = plain;
        underlined.style |= ITextGlyphSource::STYLE_UNDERLINE;
        layer.SetProperty(underlined);
        layer.AddText(m_composition, nullptr);
        layer.SetProperty(plain);
    }
    if (m_candidates.empty()) {
        layer.AddText("_", nullptr);
    } else {
        layer.NewLine();
        for (const std::string& candidate : m_candidates) {
            // Every candidate equal to the composition is bracketed, and each one is followed by a
            // space.
            if (candidate == m_composition)
                layer.AddText("[" + candidate + "] ", nullptr);
            else
                layer.AddText(candidate + " ", nullptr);
        }
    }
    // Everything shows at once: an input has no reveal.
    layer.ApplyTweens(CTextRenderer::CTweenSet(), false);
    // The input method's own windows go next to the caret (the last glyph).
    CRect caret;
    const int32_t glyphs = layer.GetGlyphCount();
    if (glyphs == 0 || layer.GetGlyphRect(glyphs - 1, caret).Failed())
        caret = CRect(layer.getX(), layer.getY(), 1, layer.Property().size, true);
    m_host.StartTextInput(m_host.GameToWindow(caret));
}

void CIme::Close()
{
    // Closing a closed input does nothing, so the destructor may follow an explicit Close.
    if (!m_layer)
        return;
    m_layer = nullptr;
    m_finished = false;
    m_text.clear();
    ClearComposition();
    m_host.StopTextInput();
    m_host.RemoveMessageHook(this);
}

} // namespace quorvel
