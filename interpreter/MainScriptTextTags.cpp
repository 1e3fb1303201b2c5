// Message layers and text tags of the interpreter: the port through which text
// blocks reach the current message layer, the click-wait glyph, the hidden look
// of hide and backlog, and the tags font, /font, fontinit, ruby, /ruby, link,
// /link, linkreset, linkenable, linkdisable, chgmsg, /chgmsg, rt, rp, scetween,
// scein, sceout, glyph and writebacklog.
#include "base/Saturate.h"
#include "display/DisplayObject.h"
#include "display/Easing.h"
#include "display/GraphicLoaders.h"
#include "display/MainScreen.h"
#include "interpreter/KeyboardReach.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "interpreter/TextEntry.h"
#include "interpreter/TextPort.h"
#include "lua/QelLua.h"
#include "platform/Input.h"
#include "resources/Serializer.h"
#include "script/QelVariables.h"
#include "script/ScriptStore.h"
#include "text/MessageLayerSet.h"
#include "text/TextRendererFontSource.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel {

CMainScript::~CMainScript()
{
    if (m_screen && m_messageLayers)
        m_screen->removeOverlay(m_messageLayers);
    // The screen may outlive us: widgets and pointer handlers call back into this
    // interpreter, so they must not reach a gone one.
    if (m_screen) {
        m_screen->clearWidgets();
        m_screen->getPointerEvents().setDispatcher(nullptr);
        m_screen->setBeforePointer(nullptr);
    }
}

void CMainScript::CGlyphInfo::Serialize(CSerializer& s) const
{
    s.Write(homing, 1);
    s.Write(layerSet, 2);
    s.Write(pageLayerSet, 3);
    s.Write(layer, 4);
    s.Write(rplayer, 5);
    s.Write(left, 6);
    s.Write(top, 7);
    s.Write(rpleft, 8);
    s.Write(rptop, 9);
}

void CMainScript::CGlyphInfo::Deserialize(CSerializer& s)
{
    s.Read(homing, 1);
    s.Read(layerSet, 2);
    s.Read(pageLayerSet, 3);
    s.Read(layer, 4);
    s.Read(rplayer, 5);
    s.Read(left, 6);
    s.Read(top, 7);
    s.Read(rpleft, 8);
    s.Read(rptop, 9);
}

namespace {

int32_t AttrInt(const CScriptBlock& block, const char* name)
{
    return ParseInt32Saturated(block.Get(name));
}

bool On(const CScriptBlock& block, const char* name, bool absent)
{
    return block.Has(name) ? block.Get(name) != "0" : absent;
}

} // namespace

void CMainScript::CreateMessageLayers()
{
    // Without a screen there is nowhere to show text: no port, and the dispatcher
    // says so for every text block.
    if (!m_screen)
        return;
    m_textPort = std::make_unique<CTextPort>(*this);
    m_message = m_textPort.get();
    // Glyph images of pre-rendered fonts decode through the same loaders as layer images.
    CFontRenderer::CGraphicLoaderList loaders;
    for (auto& loader : CreateImageLoaders())
        loaders.push_back(std::move(loader));
    auto glyphs = CTextRendererFontSource::Create(std::make_shared<CSurfaceFactory>(), std::move(loaders),
                                                  std::make_shared<CQelPackFileFactory>());
    m_messageLayers =
        std::make_shared<CMessageLayerSet>(m_screen->getLayerFactory(), m_screen->getSurfaceFactory(), glyphs);
    m_linkInput = std::make_unique<CMessageLinkInput>(m_input);
    m_messageLayers->SetLinkInput(m_linkInput.get());
    m_messageLayers->SetHandlerRunner([this](const LayerHandler& handler) {
        if (handler)
            RunHandler(*handler);
    });
    m_screen->addOverlay(m_messageLayers);
    m_links.takeHiddenLook = [this](bool backlog) { SetHiddenLook(true, backlog); };
    m_links.leaveHiddenLook = [this](bool backlog) { SetHiddenLook(false, backlog); };
}

CLinkableTextRenderer* CMainScript::GetCurrentRenderer()
{
    return m_messageLayers ? m_messageLayers->Find(m_currentMessageLayer) : nullptr;
}

void CMainScript::SelectMessageLayer(const std::string& name)
{
    m_currentMessageLayer = name;
    if (m_messageLayers) {
        m_messageLayers->SetCharset(m_charset);
        m_messageLayers->Select(name);
    }
    m_variables->SetString("s.current_message_layer", name);
}

const CScriptBlock* CMainScript::PeekNextBlock() const
{
    if (!m_caret.inserted.empty())
        return &m_caret.inserted.front();
    const std::vector<CScriptBlock>* blocks = Blocks(m_caret.file);
    if (blocks && static_cast<uint32_t>(m_caret.index) < blocks->size())
        return &(*blocks)[static_cast<size_t>(m_caret.index)];
    return nullptr;
}

void CMainScript::HideAllGlyphs()
{
    if (m_screen) {
        auto hide = [this](const std::string& id) {
            if (id.empty())
                return;
            if (auto layer = m_screen->getRoot()->findLayer(id))
                static_cast<IDisplayObject&>(*layer).setVisible(false);
        };
        for (auto& [name, state] : m_textStates) {
            hide(state.glyph.layer);
            hide(state.glyph.rplayer);
        }
    }
    m_glyphShown = false;
}

void CMainScript::ShowGlyph()
{
    if (m_glyphShown)
        return;
    HideAllGlyphs();
    m_glyphShown = true;
    if (!m_screen)
        return;
    const CGlyphInfo& info = TextState(m_currentMessageLayer).glyph;
    const CScriptBlock* next = PeekNextBlock();
    bool page = next && next->kind == CScriptBlock::KIND_TAG && next->name == "rp";
    bool set = page ? info.pageLayerSet : info.layerSet;
    const std::string& id = page ? info.rplayer : info.layer;
    int32_t px = page ? info.rpleft : info.left;
    int32_t py = page ? info.rptop : info.top;
    std::shared_ptr<CQelLayer> layer = set && !id.empty() ? m_screen->getRoot()->findLayer(id) : nullptr;
    if (!layer)
        return;
    IDisplayObject& object = static_cast<IDisplayObject&>(*layer);
    CLinkableTextRenderer* r = GetCurrentRenderer();
    if (info.homing && r) {
        const CTextRenderer::CProperty& p = r->Property();
        // Wide arithmetic: offsets, box and spacings all come from the script.
        const int64_t lineHeight = int64_t(p.rubysize) + p.spacetop + p.spacemiddle + p.size + p.spacebottom;
        const int64_t left = p.left;
        const int64_t top = p.top;
        int64_t x, y;
        CRect rect;
        bool hasText = r->GetCurrentLineIndex() > 0 || r->GetCurrentLineUnitCount() > 0;
        if (hasText && r->GetGlyphCount() > 0 && r->GetGlyphRect(r->GetGlyphCount() - 1, rect).Succeeded()) {
            if (!p.vertical) {
                x = int64_t(px) + rect.getRight() + 1;
                y = int64_t(py) + rect.getY();
                if (!p.hung && left + p.width < x + object.getWidth()) {
                    x = px + left;
                    y += lineHeight;
                }
            } else {
                x = int64_t(px) + rect.getX();
                y = int64_t(py) + rect.getBottom() + 1;
                if (!p.hung && top + p.width < y + object.getHeight()) {
                    x -= lineHeight;
                    y = py + top;
                }
            }
        } else if (!p.vertical) {
            x = px + left;
            y = py + top;
        } else {
            x = px + left - lineHeight;
            y = py + top;
        }
        object.setLeft(SaturateInt32(x));
        object.setTop(SaturateInt32(y));
    }
    object.setVisible(true);
}

// The message window's look while hidden or under the backlog: draggable layers
// and the layers listed for hiding (by hide or by backlog) go away, links are off
// and the page plays its hide set; leaving undoes it with the show set.
void CMainScript::SetHiddenLook(bool hidden, bool backlog)
{
    if (m_screen) {
        for (auto& [id, layer] : m_screen->getDraggableLayers())
            if (layer)
                layer->setDraggable(!hidden);
        auto show = [&](const std::string& id) {
            if (auto layer = m_screen->getRoot()->findLayer(id))
                static_cast<IDisplayObject&>(*layer).setVisible(!hidden);
        };
        if (backlog)
            std::for_each(m_backlogHideList.begin(), m_backlogHideList.end(), show);
        else
            std::for_each(m_hideList.begin(), m_hideList.end(), show);
    }
    if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
        if (hidden)
            r->DisableLinks();
        else
            r->EnableLinks();
        r->FinishReveal();
        STextState& state = TextState(m_currentMessageLayer);
        r->ApplyTweens(hidden ? state.hide : state.show, false);
    }
    if (hidden)
        HideAllGlyphs();
    if (backlog) {
        ShowBacklogCompanion(hidden);
        if (!hidden)
            m_backlog->Close();
    }
}

void CMainScript::RecordTextTag(const CScriptBlock& block, bool restoring)
{
    if (!restoring)
        RecordText(block);
}

// chgmsg and /chgmsg: select the layer, say so in the trace, hide the glyphs.
void CMainScript::SwitchMessageLayer(const CScriptBlock& block, const std::string& id)
{
    SelectMessageLayer(id);
    Log(3, "%s(%d): [%s] メッセージレイヤが %s に変更されました。", m_caret.file.c_str(), block.line,
        block.name.c_str(), id.c_str());
    HideAllGlyphs();
}

void CMainScript::RegisterTextTags()
{
    AddTag("font", [this](const CScriptBlock& block, bool restoring) {
        CLinkableTextRenderer* r = GetCurrentRenderer();
        CTextRenderer::CProperty p = r ? r->Property() : CTextRenderer::CProperty();
        CFontProperty::ReadAttributes(block.attributes, p);
        if (r)
            r->SetProperty(p);
        if (block.Get("stack") != "0" || !block.Has("stack"))
            TextState(m_currentMessageLayer).fontStack.push_back(CFontProperty(p));
        RecordTextTag(block, restoring);
        return false;
    });
    AddTag("/font", [this](const CScriptBlock& block, bool restoring) {
        auto& stack = TextState(m_currentMessageLayer).fontStack;
        if (stack.size() > 1) {
            stack.pop_back();
            if (CLinkableTextRenderer* r = GetCurrentRenderer())
                r->SetProperty(stack.back().property);
            RecordTextTag(block, restoring);
        } else {
            Log(3, "%s(%d): [%s] 対になるfontタグが見つかりません。", m_caret.file.c_str(), block.line,
                block.name.c_str());
        }
        return false;
    });
    AddTag("fontinit", [this](const CScriptBlock&, bool) {
        TextState(m_currentMessageLayer).fontStack.clear();
        return false;
    });
    AddTag("ruby", [this](const CScriptBlock& block, bool restoring) {
        if (m_rubyOpen) {
            Log(1, "%s(%d): [%s] rubyタグは二重にできません。", m_caret.file.c_str(), block.line, block.name.c_str());
        } else {
            m_rubyOpen = true;
            m_rubyBase.clear();
            m_rubyText = block.Get("text");
        }
        RecordTextTag(block, restoring);
        return false;
    });
    AddTag("/ruby", [this](const CScriptBlock& block, bool restoring) {
        if (!m_rubyOpen) {
            Log(1, "%s(%d): [%s] 対になるrubyタグが見つかりません。", m_caret.file.c_str(), block.line,
                block.name.c_str());
            return false;
        }
        CLinkableTextRenderer* r = GetCurrentRenderer();
        if (r && r->AddUnit(m_rubyBase, m_rubyText) < 0) {
            // The group goes whole to the top of the next page.
            Log(2, "%s(%d): メッセージレイヤがあふれました。(%s)", m_caret.file.c_str(), block.line,
                m_rubyBase.c_str());
            m_caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "@"));
            m_caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "rp"));
            m_caret.inserted.push_back(block);
            return false;
        }
        m_rubyOpen = false;
        RecordTextTag(block, restoring);
        return false;
    });
    AddTag("link", [this](const CScriptBlock& block, bool restoring) {
        if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
            auto handler = std::make_shared<CScriptBlock>(block);
            if (!handler->Has("file"))
                handler->attributes["file"] = m_caret.file;
            r->BeginLink(handler);
        }
        RecordTextTag(block, restoring);
        return false;
    });
    AddTag("/link", [this](const CScriptBlock& block, bool restoring) {
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->EndLink();
        RecordTextTag(block, restoring);
        return false;
    });
    auto enable = [this](const CScriptBlock&, bool) {
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->EnableLinks();
        return false;
    };
    AddTag("linkenable", enable);
    AddTag("linkreset", enable);
    AddTag("linkdisable", [this](const CScriptBlock&, bool) {
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->DisableLinks();
        return false;
    });
    AddTag("chgmsg", [this](const CScriptBlock& block, bool) {
        std::string id = block.Has("id") ? block.Get("id") : std::to_string(Random16());
        if (block.Get("stack") != "0" || !block.Has("stack"))
            m_messageLayerStack.push_back(m_currentMessageLayer);
        SwitchMessageLayer(block, id);
        return false;
    });
    AddTag("/chgmsg", [this](const CScriptBlock& block, bool) {
        if (m_messageLayerStack.empty()) {
            Log(3, "%s(%d): [%s] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤは %s です。",
                m_caret.file.c_str(), block.line, block.name.c_str(), m_currentMessageLayer.c_str());
            return false;
        }
        std::string id = m_messageLayerStack.back();
        m_messageLayerStack.pop_back();
        SwitchMessageLayer(block, id);
        return false;
    });
    AddTag("rt", [this](const CScriptBlock& block, bool restoring) {
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->NewLine();
        RecordTextTag(block, restoring);
        return false;
    });
    AddTag("rp", [this](const CScriptBlock& block, bool restoring) {
        STextState& state = TextState(m_currentMessageLayer);
        if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
            if (IsSkipping())
                r->ClearPageNow();
            else
                r->ClearPage(state.out);
        }
        if (restoring)
            return false;
        bool write = block.Has("backlog") ? block.Get("backlog") != "0" : m_writeBacklog;
        if (write && m_links.writeBacklog)
            m_links.writeBacklog(m_currentMessageLayer);
        m_pageRecords[m_currentMessageLayer].clear();
        state.fontRecords = state.fontStack;
        return false;
    });
    AddTag("scetween", [this](const CScriptBlock& block, bool) {
        const std::string& mode = block.Get("mode");
        const std::string& type = block.Get("type");
        STextState& state = TextState(m_currentMessageLayer);
        CTextRenderer::CTweenSet* set = nullptr;
        if (type == "in")
            set = &state.in;
        else if (type == "out")
            set = &state.out;
        else if (type == "show")
            set = &state.show;
        else if (type == "hide")
            set = &state.hide;
        else if (int backlog = CBackLog::TweenSetFromName(type); backlog >= 0)
            set = &m_backlog->Tweens(backlog);
        if (!set)
            return false;
        if (mode == "init") {
            set->clear();
        } else if (mode == "add") {
            static const char* const params[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
            CTextRenderer::CTweenInfo info;
            const std::string& param = block.Get("param");
            for (int i = 0; i < 6; ++i) {
                if (param == params[i])
                    info.param = i;
                else if (param == std::string("entire") + params[i]) {
                    info.param = i;
                    info.entire = true;
                }
            }
            const std::string& ease = block.Get("ease");
            info.ease = ease == "none" ? EASE_LINEAR : EaseFromName(ease);
            info.diff = AttrInt(block, "diff");
            if (info.param == CTextRenderer::PARAM_XSCALE || info.param == CTextRenderer::PARAM_YSCALE)
                info.diff = PercentToFixed(info.diff);
            info.msec = AttrInt(block, "msec");
            info.delay = AttrInt(block, "delay");
            info.randomdelay = On(block, "randomdelay", false);
            bool in = type == "in" || type == "show" || type == "backlog_down_in" || type == "backlog_up_in";
            info.direction = in ? 0 : 1;
            set->push_back(info);
        }
        return false;
    });
    // scein and sceout replay the show or hide set over the whole page.
    auto replay = [this](CTextRenderer::CTweenSet STextState::*set) {
        return [this, set](const CScriptBlock& block, bool restoring) {
            if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
                r->FinishReveal();
                r->ApplyTweens(TextState(m_currentMessageLayer).*set, false);
            }
            RecordTextTag(block, restoring);
            return false;
        };
    };
    AddTag("scein", replay(&STextState::show));
    AddTag("sceout", replay(&STextState::hide));
    AddTag("glyph", [this](const CScriptBlock& block, bool) {
        HideAllGlyphs();
        CGlyphInfo& g = TextState(m_currentMessageLayer).glyph;
        g.layerSet = block.Has("layer");
        g.layer = block.Get("layer");
        if (block.Has("left"))
            g.left = AttrInt(block, "left");
        if (block.Has("top"))
            g.top = AttrInt(block, "top");
        if (!block.Has("rplayer")) {
            g.pageLayerSet = g.layerSet;
            g.rplayer = g.layer;
            g.rpleft = g.left;
            g.rptop = g.top;
        } else {
            g.pageLayerSet = true;
            g.rplayer = block.Get("rplayer");
            if (block.Has("rpleft"))
                g.rpleft = AttrInt(block, "rpleft");
            if (block.Has("rptop"))
                g.rptop = AttrInt(block, "rptop");
        }
        if (block.Has("homing"))
            g.homing = block.Get("homing") != "0";
        HideAllGlyphs();
        return false;
    });
    AddTag("writebacklog", [this](const CScriptBlock& block, bool) {
        m_writeBacklog = block.Has("mode") && block.Get("mode") != "0";
        return false;
    });
}

} // namespace quorvel
