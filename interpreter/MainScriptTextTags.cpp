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
#include "video/MoviePlayer.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel {

// Teardown runs in a fixed order: any movie stops, the message-layer overlay leaves the screen,
// and then each screen hook that could call back into this interpreter is cleared.
CMainScript::~CMainScript()
{
    StopMovie();
    // Both pointers are checked because the layer set exists only when CreateMessageLayers ran
    // with a screen.
    if (m_screen && m_messageLayers)
        m_screen->RemoveOverlay(m_messageLayers);
    // The screen may outlive us: widgets and pointer handlers call back into this
    // interpreter, so they must not reach a gone one.
    if (m_screen) {
        m_screen->ClearWidgets();
        m_screen->GetPointerEvents().SetDispatcher(nullptr);
        m_screen->SetBeforePointer(nullptr);
        m_screen->SetAfterUpdate(nullptr);
        m_screen->HideFocusRing();
    }
}

namespace {

// Reads an attribute as a 32-bit integer through ParseInt32Saturated, so out-of-range numbers
// clamp to the int32 limits instead of wrapping.
int32_t AttrInt(const CScriptBlock& block, const char* name)
{
    return ParseInt32Saturated(block.Get(name));
}

// A present attribute counts as on unless its text is exactly "0", so "false" or "no" also count
// as on. An absent attribute yields the caller's default; for example, randomdelay falls back to
// false in scetween.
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
    // m_message is a raw view into the port that m_textPort owns, so the two are set together
    // here.
    m_textPort = std::make_unique<CTextPort>(*this);
    m_message = m_textPort.get();
    // Glyph images of pre-rendered fonts decode through the same loaders as layer images.
    CFontRenderer::CGraphicLoaderList loaders;
    for (auto& loader : CreateImageLoaders())
        loaders.push_back(std::move(loader));
    // The glyph source gets its own surface and pack-file factories, and it takes ownership of the
    // image loader list moved into it.
    auto glyphs = CTextRendererFontSource::Create(std::make_shared<CSurfaceFactory>(), std::move(loaders),
                                                  std::make_shared<CQelPackFileFactory>());
    // The layer set draws through the screen's layer and surface factories and shares the glyph
    // source.
    m_messageLayers =
        std::make_shared<CMessageLayerSet>(m_screen->getLayerFactory(), m_screen->getSurfaceFactory(), glyphs);
    m_linkInput = std::make_unique<CMessageLinkInput>(m_input);
    // The set receives only a raw pointer, so ownership of the link input stays in m_linkInput.
    m_messageLayers->SetLinkInput(m_linkInput.get());
    // Clicked links come back here as handlers and run as script handlers. Their result is dropped
    // with Ignore, and an empty handler does nothing.
    m_messageLayers->SetHandlerRunner([this](const LayerHandler& handler) {
        if (handler)
            RunHandler(*handler).Ignore();
    });
    // The overlay joins the screen only after it is fully wired. The destructor removes it again.
    m_screen->AddOverlay(m_messageLayers);
}

CLinkableTextRenderer* CMainScript::GetCurrentRenderer()
{
    // Returns null when no layer set exists; otherwise it returns whatever Find gives for the
    // current layer name. Every tag handler below checks the result for null before using it.
    return m_messageLayers ? m_messageLayers->Find(m_text.currentMessageLayer) : nullptr;
}

void CMainScript::SelectMessageLayer(const std::string& name)
{
    // The name is stored and published to the script variable s.current_message_layer even when
    // there is no layer set, so scripts always see the chosen name.
    m_text.currentMessageLayer = name;
    if (m_messageLayers) {
        // The charset is handed to the set before Select runs.
        m_messageLayers->SetCharset(m_charset);
        m_messageLayers->Select(name);
    }
    m_variables->SetString("s.current_message_layer", name);
}

const CScriptBlock* CMainScript::PeekNextBlock() const
{
    if (!m_position.caret.inserted.empty())
        return &m_position.caret.inserted.front();
    const std::vector<CScriptBlock>* blocks = Blocks(m_position.caret.file);
    // The cast to unsigned makes a negative index fail the bound check as well.
    if (blocks && static_cast<uint32_t>(m_position.caret.index) < blocks->size())
        return &(*blocks)[static_cast<size_t>(m_position.caret.index)];
    return nullptr;
}

// Hides the line glyph and the page glyph of every message layer's state, not just the current
// one. glyphShown is cleared even without a screen.
void CMainScript::HideAllGlyphs()
{
    if (m_screen) {
        auto hide = [this](const std::string& id) {
            // An empty id means the glyph tag never named a layer.
            if (id.empty())
                return;
            if (auto layer = m_screen->GetRoot()->FindLayer(id))
                static_cast<IDisplayObject&>(*layer).setVisible(false);
        };
        for (auto& [name, state] : m_text.states) {
            hide(state.glyph.layer);
            hide(state.glyph.rplayer);
        }
    }
    m_text.glyphShown = false;
}

void CMainScript::ShowGlyph()
{
    // At most one glyph shows per wait: repeated calls do nothing until HideAllGlyphs resets the
    // flag.
    if (m_text.glyphShown)
        return;
    HideAllGlyphs();
    m_text.glyphShown = true;
    if (!m_screen)
        return;
    const CGlyphInfo& info = TextState(m_text.currentMessageLayer).glyph;
    const CScriptBlock* next = PeekNextBlock();
    // When the next block is an rp tag, the page-end glyph (rplayer, rpleft, rptop) is used
    // instead of the line glyph.
    bool page = next && next->kind == CScriptBlock::KIND_TAG && next->name == "rp";
    bool set = page ? info.pageLayerSet : info.layerSet;
    const std::string& id = page ? info.rplayer : info.layer;
    int32_t px = page ? info.rpleft : info.left;
    int32_t py = page ? info.rptop : info.top;
    // A layer is looked up only if the glyph tag set one. When it is missing, the call ends here,
    // but glyphShown stays true.
    std::shared_ptr<CQelLayer> layer = set && !id.empty() ? m_screen->GetRoot()->FindLayer(id) : nullptr;
    if (!layer)
        return;
    IDisplayObject& object = static_cast<IDisplayObject&>(*layer);
    CLinkableTextRenderer* r = GetCurrentRenderer();
    // With homing, the glyph follows the last drawn glyph. Without homing, it keeps the position
    // the glyph layer already has.
    if (info.homing && r) {
        const CTextRenderer::CProperty& p = r->Property();
        // Wide arithmetic: offsets, box and spacings all come from the script.
        const int64_t lineHeight = int64_t(p.rubysize) + p.spacetop + p.spacemiddle + p.size + p.spacebottom;
        const int64_t left = p.left;
        const int64_t top = p.top;
        int64_t x, y;
        CRect rect;
        // There is text when the caret has moved past the first line or the current line holds any
        // unit.
        bool hasText = r->GetCurrentLineIndex() > 0 || r->GetCurrentLineUnitCount() > 0;
        if (hasText && r->GetGlyphCount() > 0 && r->GetGlyphRect(r->GetGlyphCount() - 1, rect).Succeeded()) {
            if (!p.vertical) {
                // Horizontal text: the glyph goes one pixel right of the last glyph's right edge
                // and level with its top, shifted by the glyph offset.
                x = int64_t(px) + rect.getRight() + 1;
                y = int64_t(py) + rect.getY();
                // Unless the text is hung, a glyph that would cross the box's right edge wraps to
                // the next line. For example, with left 10, width 600, a last right edge of 580,
                // px 0 and a glyph width of 40: x is 581, and 581 + 40 = 621 > 610, so x becomes
                // 10 and y moves down by lineHeight.
                if (!p.hung && left + p.width < x + object.getWidth()) {
                    x = px + left;
                    y += lineHeight;
                }
            } else {
                // Vertical text: the glyph goes just below the last glyph. width is the column
                // length, so overflow past top + width moves the glyph one column left (x -=
                // lineHeight) and back to the top.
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
        // The 64-bit results are clamped back into int32 by SaturateInt32.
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
    // Dragging is switched off for every draggable layer while hidden and switched back on when
    // leaving.
    if (m_screen) {
        for (auto& [id, layer] : m_screen->GetDraggableLayers())
            if (layer)
                layer->setDraggable(!hidden);
        auto show = [&](const std::string& id) {
            if (auto layer = m_screen->GetRoot()->FindLayer(id))
                static_cast<IDisplayObject&>(*layer).setVisible(!hidden);
        };
        // The backlog hides its own list of layers; hide uses the list kept in m_modes.
        if (backlog)
            std::for_each(m_backlogSettings.hideList.begin(), m_backlogSettings.hideList.end(), show);
        else
            std::for_each(m_modes.hideList.begin(), m_modes.hideList.end(), show);
    }
    if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
        if (hidden)
            r->DisableLinks();
        else
            r->EnableLinks();
        // Any reveal still in progress is finished before the hide or show set is applied to the
        // page.
        r->FinishReveal();
        STextState& state = TextState(m_text.currentMessageLayer);
        r->ApplyTweens(hidden ? state.hide : state.show, false);
    }
    // Glyphs are hidden only on entering. On leaving they stay hidden until ShowGlyph runs again.
    if (hidden)
        HideAllGlyphs();
    // The backlog companion follows the hidden flag, and the backlog itself closes only on
    // leaving.
    if (backlog) {
        ShowBacklogCompanion(hidden);
        if (!hidden)
            m_backlog->Close();
    }
}

// While restoring, tags replay without being recorded again, so a restored page does not record
// its text twice.
void CMainScript::RecordTextTag(const CScriptBlock& block, bool restoring)
{
    if (!restoring)
        RecordText(block);
}

// chgmsg and /chgmsg: select the layer, say so in the trace, hide the glyphs.
void CMainScript::SwitchMessageLayer(const CScriptBlock& block, const std::string& id)
{
    SelectMessageLayer(id);
    // The trace line is logged at level 3 with the file, the tag line and the new layer id.
    Log(3, "%s(%d): [%s] メッセージレイヤが %s に変更されました。", m_position.caret.file.c_str(), block.line,
        block.name.c_str(), id.c_str());
    HideAllGlyphs();
}

void CMainScript::RegisterTextTags()
{
    AddTag("font", &CMainScript::TagFont);
    AddTag("/font", &CMainScript::TagEndFont);
    AddTag("fontinit", &CMainScript::TagFontinit);
    AddTag("ruby", &CMainScript::TagRuby);
    AddTag("/ruby", &CMainScript::TagEndRuby);
    AddTag("link", &CMainScript::TagLink);
    AddTag("/link", &CMainScript::TagEndLink);
    AddTag("linkenable", &CMainScript::TagLinkenable);
    // linkreset shares the linkenable handler, so both simply re-enable links on the current
    // renderer.
    AddTag("linkreset", &CMainScript::TagLinkenable);
    AddTag("linkdisable", &CMainScript::TagLinkdisable);
    AddTag("chgmsg", &CMainScript::TagChgmsg);
    AddTag("/chgmsg", &CMainScript::TagEndChgmsg);
    AddTag("rt", &CMainScript::TagRt);
    AddTag("rp", &CMainScript::TagRp);
    AddTag("scetween", &CMainScript::TagScetween);
    // scein and sceout replay the show or hide set over the whole page.
    AddTag("scein", &CMainScript::TagSceneTweens, &STextState::show);
    AddTag("sceout", &CMainScript::TagSceneTweens, &STextState::hide);
    AddTag("glyph", &CMainScript::TagGlyph);
    AddTag("writebacklog", &CMainScript::TagWritebacklog);
}

// Like linkdisable, fontinit, chgmsg, scetween, glyph and writebacklog, this handler never calls
// RecordTextTag, so it is not kept in the page records.
ETagFlow CMainScript::TagLinkenable(const CScriptBlock&, bool)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer())
        r->EnableLinks();
    return ETagFlow::Continue;
}

// set is the member pointer bound at registration: STextState::show for scein, STextState::hide
// for sceout.
ETagFlow CMainScript::TagSceneTweens(CTextRenderer::CTweenSet STextState::*set, const CScriptBlock& block,
                                     bool restoring)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
        r->FinishReveal();
        r->ApplyTweens(TextState(m_text.currentMessageLayer).*set, false);
    }
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagFont(const CScriptBlock& block, bool restoring)
{
    CLinkableTextRenderer* r = GetCurrentRenderer();
    // The tag starts from the renderer's current property, or a default one when there is no
    // renderer. The tag's attributes are then laid over it.
    CTextRenderer::CProperty p = r ? r->Property() : CTextRenderer::CProperty();
    CFontProperty::ReadAttributes(block.attributes, p);
    if (r)
        r->SetProperty(p);
    // The condition is true when stack is absent or is anything but "0". Only stack="0" changes
    // the font without pushing it onto fontStack.
    if (block.Get("stack") != "0" || !block.Has("stack"))
        TextState(m_text.currentMessageLayer).fontStack.push_back(CFontProperty(p));
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndFont(const CScriptBlock& block, bool restoring)
{
    auto& stack = TextState(m_text.currentMessageLayer).fontStack;
    // The bottom entry is never popped, so a stack of one or zero entries counts as unmatched. An
    // unmatched /font is logged but not recorded. After a pop, the renderer takes the new top
    // entry.
    if (stack.size() > 1) {
        stack.pop_back();
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->SetProperty(stack.back().property);
        RecordTextTag(block, restoring);
    } else {
        Log(3, "%s(%d): [%s] 対になるfontタグが見つかりません。", m_position.caret.file.c_str(), block.line,
            block.name.c_str());
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagFontinit(const CScriptBlock&, bool)
{
    // The stack is emptied without touching the renderer. A later /font then logs as unmatched
    // until two font tags have pushed entries.
    TextState(m_text.currentMessageLayer).fontStack.clear();
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagRuby(const CScriptBlock& block, bool restoring)
{
    // A second ruby while one is open is logged and ignored, so the first ruby text is kept. The
    // tag is still recorded.
    if (m_text.rubyOpen) {
        Log(1, "%s(%d): [%s] rubyタグは二重にできません。", m_position.caret.file.c_str(), block.line,
            block.name.c_str());
    } else {
        m_text.rubyOpen = true;
        m_text.rubyBase.clear();
        m_text.rubyText = block.Get("text");
    }
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndRuby(const CScriptBlock& block, bool restoring)
{
    if (!m_text.rubyOpen) {
        Log(1, "%s(%d): [%s] 対になるrubyタグが見つかりません。", m_position.caret.file.c_str(), block.line,
            block.name.c_str());
        return ETagFlow::Continue;
    }
    CLinkableTextRenderer* r = GetCurrentRenderer();
    // AddUnit draws the collected base and ruby text as one unit; a negative result means it did
    // not fit on the page.
    if (r && r->AddUnit(m_text.rubyBase, m_text.rubyText) < 0) {
        // The group goes whole to the top of the next page.
        Log(2, "%s(%d): メッセージレイヤがあふれました。(%s)", m_position.caret.file.c_str(), block.line,
            m_text.rubyBase.c_str());
        // The queued "@", rp and this same /ruby run next, ahead of the file's blocks. rubyOpen
        // stays true and nothing is recorded, so the replayed /ruby retries the whole group on the
        // new page.
        m_position.caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "@"));
        m_position.caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "rp"));
        m_position.caret.inserted.push_back(block);
        return ETagFlow::Continue;
    }
    // Without a renderer, the group still closes, but nothing is drawn.
    m_text.rubyOpen = false;
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagLink(const CScriptBlock& block, bool restoring)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
        // The handler is a copy of the tag. A missing file attribute defaults to the current
        // script file, so a later click knows which file the link came from.
        auto handler = std::make_shared<CScriptBlock>(block);
        if (!handler->Has("file"))
            handler->attributes["file"] = m_position.caret.file;
        r->BeginLink(handler);
    }
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndLink(const CScriptBlock& block, bool restoring)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer())
        r->EndLink();
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagLinkdisable(const CScriptBlock&, bool)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer())
        r->DisableLinks();
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagChgmsg(const CScriptBlock& block, bool)
{
    // Without an id, chgmsg switches to a layer named with a random number from Random16.
    std::string id = block.Has("id") ? block.Get("id") : std::to_string(Random16());
    // The previous layer is pushed unless stack="0"; only pushed layers can be returned to with
    // /chgmsg.
    if (block.Get("stack") != "0" || !block.Has("stack"))
        m_text.layerStack.push_back(m_text.currentMessageLayer);
    SwitchMessageLayer(block, id);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndChgmsg(const CScriptBlock& block, bool)
{
    // An unmatched /chgmsg is logged with the current layer name, and the current layer does not
    // change.
    if (m_text.layerStack.empty()) {
        Log(3, "%s(%d): [%s] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤは %s です。",
            m_position.caret.file.c_str(), block.line, block.name.c_str(), m_text.currentMessageLayer.c_str());
        return ETagFlow::Continue;
    }
    std::string id = m_text.layerStack.back();
    m_text.layerStack.pop_back();
    SwitchMessageLayer(block, id);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagRt(const CScriptBlock& block, bool restoring)
{
    if (CLinkableTextRenderer* r = GetCurrentRenderer())
        r->NewLine();
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagRp(const CScriptBlock& block, bool restoring)
{
    STextState& state = TextState(m_text.currentMessageLayer);
    if (CLinkableTextRenderer* r = GetCurrentRenderer()) {
        // While skipping, the page clears at once. Otherwise it clears through the layer's out
        // tween set.
        if (IsSkipping())
            r->ClearPageNow();
        else
            r->ClearPage(state.out);
    }
    // A restored rp only clears the page: it writes no backlog and leaves the records untouched.
    if (restoring)
        return ETagFlow::Continue;
    // The tag's backlog attribute overrides the default set by writebacklog for this page only.
    bool write = block.Has("backlog") ? block.Get("backlog") != "0" : m_text.writeBacklog;
    if (write)
        WriteBacklogPage(m_text.currentMessageLayer);
    m_text.pageRecords[m_text.currentMessageLayer].clear();
    // The font stack is saved as this page's starting fonts, while its text records start empty.
    state.fontRecords = state.fontStack;
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagScetween(const CScriptBlock& block, bool)
{
    const std::string& mode = block.Get("mode");
    const std::string& type = block.Get("type");
    STextState& state = TextState(m_text.currentMessageLayer);
    CTextRenderer::CTweenSet* set = nullptr;
    // The type picks one set of the current layer's state or one of the backlog's tween sets. An
    // unknown type ends the tag without doing anything.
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
        return ETagFlow::Continue;
    // Only the modes init and add act: init empties the set and add appends one tween. Other modes
    // change nothing.
    if (mode == "init") {
        set->clear();
    } else if (mode == "add") {
        static const char* const params[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
        CTextRenderer::CTweenInfo info;
        const std::string& param = block.Get("param");
        // A param of "left" through "rotate" gives index 0 through 5, and the "entire" prefix (for
        // example "entirealpha") also sets entire. An unmatched param leaves info.param at its
        // default.
        for (int i = 0; i < 6; ++i) {
            if (param == params[i])
                info.param = i;
            else if (param == std::string("entire") + params[i]) {
                info.param = i;
                info.entire = true;
            }
        }
        const std::string& ease = block.Get("ease");
        // "none" maps to EASE_LINEAR; any other name goes through EaseFromName.
        info.ease = ease == "none" ? EASE_LINEAR : EaseFromName(ease);
        info.diff = AttrInt(block, "diff");
        // Scale diffs are written as percentages and turned into fixed point with PercentToFixed;
        // all other params keep the raw diff.
        if (info.param == CTextRenderer::PARAM_XSCALE || info.param == CTextRenderer::PARAM_YSCALE)
            info.diff = PercentToFixed(info.diff);
        info.msec = AttrInt(block, "msec");
        info.delay = AttrInt(block, "delay");
        info.randomdelay = On(block, "randomdelay", false);
        // Sets that bring text in (in, show and the two backlog _in sets) get direction 0; all
        // others get direction 1.
        bool in = type == "in" || type == "show" || type == "backlog_down_in" || type == "backlog_up_in";
        info.direction = in ? 0 : 1;
        set->push_back(info);
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagGlyph(const CScriptBlock& block, bool)
{
    // The first HideAllGlyphs hides the layers named by the old ids. The second, at the end, hides
    // the newly named layers.
    HideAllGlyphs();
    CGlyphInfo& g = TextState(m_text.currentMessageLayer).glyph;
    // layerSet reflects only whether the layer attribute is present. left and top keep their old
    // values when they are absent.
    g.layerSet = block.Has("layer");
    g.layer = block.Get("layer");
    if (block.Has("left"))
        g.left = AttrInt(block, "left");
    if (block.Has("top"))
        g.top = AttrInt(block, "top");
    // Without rplayer, the page glyph copies the line glyph in full. With rplayer, only the rp
    // attributes that are given change.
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
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagWritebacklog(const CScriptBlock& block, bool)
{
    // The flag is on only when mode is present and not "0"; a writebacklog tag without mode turns
    // it off. rp uses the flag as its default.
    m_text.writeBacklog = block.Has("mode") && block.Get("mode") != "0";
    return ETagFlow::Continue;
}

} // namespace quorvel
