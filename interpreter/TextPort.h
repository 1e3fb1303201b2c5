// The interpreter's side of the message layers: the port through which text
// blocks and waits reach the current message layer, and the pointer input the
// links of every message layer read.
#pragma once

#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "platform/Input.h"
#include "text/LinkableTextRenderer.h"

namespace quorvel {

// What the frame step and the dispatcher ask of the current message layer.
class CMainScript::CTextPort : public IMessageLayerPort {
public:
    explicit CTextPort(CMainScript& script) : m_script(script) {}

    size_t AddText(const std::string& text) override
    {
        CLinkableTextRenderer* r = m_script.GetCurrentRenderer();
        if (!r)
            return text.size();
        size_t rest = std::string::npos;
        r->AddText(text, &rest);
        return rest == std::string::npos ? text.size() : rest;
    }
    void ApplyTweens(bool instant) override
    {
        CLinkableTextRenderer* r = m_script.GetCurrentRenderer();
        if (!r)
            return;
        static const CTextRenderer::CTweenSet empty;
        r->ApplyTweens(instant ? empty : m_script.TextState(m_script.m_text.currentMessageLayer).in, true);
    }
    bool IsRevealDone() override
    {
        CLinkableTextRenderer* r = m_script.GetCurrentRenderer();
        return !r || r->IsRevealDone();
    }
    void FinishReveal() override
    {
        if (CLinkableTextRenderer* r = m_script.GetCurrentRenderer())
            r->FinishReveal();
    }
    bool IsOutDone() override
    {
        CLinkableTextRenderer* r = m_script.GetCurrentRenderer();
        return !r || r->IsOutDone();
    }
    void ShowGlyph() override { m_script.ShowGlyph(); }
    void HideGlyph() override { m_script.HideAllGlyphs(); }

private:
    CMainScript& m_script;
};

// The pointer as the links see it: game coordinates, the parent space of the
// message layers.
class CMessageLinkInput : public ILinkInput {
public:
    explicit CMessageLinkInput(CInput* input) : m_input(input) {}
    bool GetPointer(int32_t& x, int32_t& y) const override
    {
        if (!m_input || !m_input->IsClientPositionInWindow())
            return false;
        CPoint p = m_input->GetGamePosition();
        x = p.getX();
        y = p.getY();
        return true;
    }
    bool IsPushed(int32_t code) const override { return m_input && m_input->IsDecide(code); }

private:
    CInput* m_input;
};

} // namespace quorvel
