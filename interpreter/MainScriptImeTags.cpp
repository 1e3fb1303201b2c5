// The ime tag: the player types a line of text into a variable, either in the
// current message layer or in an edit box the engine draws over the screen.
// The script waits (state 4) until Enter; the entry is released in the frame
// after, and a reset destroys it.
#include "base/Saturate.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "interpreter/TextEntry.h"
#include "script/QelVariables.h"
#include "text/LinkableTextRenderer.h"
#include "text/TextRendererFontSource.h"

#include <cstdlib>

namespace quorvel {

void CMainScript::RegisterImeTags()
{
    m_textEntry = std::make_unique<STextEntry>(*this);
    AddTag("ime", &CMainScript::TagIme);
}

void CMainScript::ReleaseTextEntry()
{
    if (m_textEntry)
        m_textEntry->Release();
}

void CMainScript::RefitTextField()
{
    // The box stands at its game rectangle through the screen's fit: when the
    // window changes size or mode, it moves and takes the new height, keeping
    // what was typed.
    STextEntry& e = *m_textEntry;
    if (!e.field || !m_screen)
        return;
    if (m_screen->GetScreenScale() == e.fitScale && m_screen->GetOffsetX() == e.fitX
        && m_screen->GetOffsetY() == e.fitY)
        return;
    e.fitScale = m_screen->GetScreenScale();
    e.fitX = m_screen->GetOffsetX();
    e.fitY = m_screen->GetOffsetY();
    const CRect r = e.GameToWindow(e.fieldRect);
    if (e.field->Open(r.getX(), r.getY(), r.getWidth(), r.getHeight(), "").Failed())
        Log(1, "ime: the input box cannot be moved to %dx%d at %d,%d; it stays where it was", r.getWidth(),
            r.getHeight(), r.getX(), r.getY());
}

ETagFlow CMainScript::TagIme(const CScriptBlock& block, bool restoring)
{
    if (restoring)
        return ETagFlow::Continue;
    STextEntry& e = *m_textEntry;
    e.Release();
    const std::string varname = block.Get("varname");
    const std::string text = block.Get("default");
    auto change = [this, varname](const std::string& typed) {
        if (!varname.empty())
            m_variables->SetString(varname, typed);
    };
    const uint32_t generation = e.generation;
    // Enter is read inside the window's message handling, where the entry cannot
    // go away: the wait ends and the entry is released at the start of the next
    // frame step.
    auto finish = [this, generation] {
        AddFrameWork([this, generation] {
            if (m_textEntry->generation != generation)
                return;
            ReleaseTextEntry();
            if (m_position.caret.state == STATE_TIMED_WAIT)
                ResumeFromWait();
        });
    };

    if (block.Get("type") == "field") {
        // Values past 32 bits clamp, and the rectangle's edges saturate, so an
        // extreme box is refused for its size below rather than wrapping around.
        auto number = [&block](const char* name) { return ParseInt32Saturated(block.Get(name)); };
        e.fieldRect = CRect(number("left"), number("top"), number("width"), number("height"), true);
        const CRect r = e.GameToWindow(e.fieldRect);
        bool failed = !m_screen;
        if (!failed) {
            auto glyphs = CTextRendererFontSource::Create(std::make_shared<CSurfaceFactory>(), {},
                                                          std::make_shared<CQelPackFileFactory>());
            e.field = std::make_unique<CTextField>(e, *m_screen->getLayerFactory(), *m_screen->getSurfaceFactory(),
                                                   glyphs, m_charset);
            failed = e.field->Open(r.getX(), r.getY(), r.getWidth(), r.getHeight(), text).Failed();
        }
        if (failed) {
            // Without a box no Enter could ever come: the script goes on at once
            // with the default text as the answer.
            Log(1, "%sime: the input box of %dx%d at %d,%d cannot be made; the variable keeps the default text",
                Where(block).c_str(), r.getWidth(), r.getHeight(), r.getX(), r.getY());
            e.field.reset();
            change(text);
            return ETagFlow::Continue;
        }
        e.fitScale = m_screen->GetScreenScale();
        e.fitX = m_screen->GetOffsetX();
        e.fitY = m_screen->GetOffsetY();
        m_screen->AddWindowOverlay(e.field->GetSprite());
        e.field->SetChangeCallback(change);
        e.field->SetFinishCallback(finish);
        change(e.field->GetText());
    } else {
        CLinkableTextRenderer* layer = GetCurrentRenderer();
        if (!layer) {
            Log(1, "%sime: there is no message layer to type into; the variable keeps the default text",
                Where(block).c_str());
            change(text);
            return ETagFlow::Continue;
        }
        e.ime = std::make_unique<CIme>(e);
        // The callbacks come first, so that the variable holds the default text
        // from the start.
        e.ime->SetChangeCallback(change);
        e.ime->SetFinishCallback(finish);
        e.ime->Open(layer, 0, 0, text);
    }
    m_position.caret.autoDeadline = 0;
    SetState(STATE_TIMED_WAIT);
    return ETagFlow::StopFrame;
}

} // namespace quorvel
