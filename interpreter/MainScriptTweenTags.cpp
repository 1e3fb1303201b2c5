// Tween tags of the interpreter: lytween animates one property of a layer,
// tweenset ... /tweenset chains tweens one after another, lytweendel ends a
// layer's tweens at their end values.
#include "display/DisplayObject.h"
#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "display/QelLayer.h"
#include "display/Tween.h"
#include "interpreter/MainScript.h"

namespace quorvel {

namespace {

// Property setters reachable through a layer node's display-object interface, so
// that a value shows on both pages at once.
std::function<void(int32_t)> PropertySetter(const std::weak_ptr<CQelLayer>& weak, const std::string& param)
{
    using Setter = void (IDisplayObject::*)(int32_t);
    // Only the six names below get a setter; any other param returns an empty function, and
    // TagLytween skips such a tag without a log.
    Setter setter = nullptr;
    if (param == "left")
        setter = &IDisplayObject::setLeft;
    else if (param == "top")
        setter = &IDisplayObject::setTop;
    else if (param == "alpha")
        setter = &IDisplayObject::setAlpha;
    else if (param == "xscale")
        setter = &IDisplayObject::setXScale;
    else if (param == "yscale")
        setter = &IDisplayObject::setYScale;
    else if (param == "rotate")
        setter = &IDisplayObject::setRotate;
    if (!setter)
        return nullptr;
    // The lambda holds only a weak reference, so a tween does not keep a deleted layer alive; once
    // the layer is gone, each step does nothing.
    return [weak, setter](int32_t value) {
        if (auto layer = weak.lock())
            (static_cast<IDisplayObject&>(*layer).*setter)(value);
    };
}

} // namespace

void CMainScript::RegisterTweenTags()
{
    // These hooks let a layer check, stop or complete the registry handles it holds. They are set
    // on the CQelLayer class as a whole, not on one layer.
    STweenHooks hooks;
    hooks.isLive = [](int32_t h) { return CTweenRegistry::Instance().isLive(h); };
    hooks.stop = [](int32_t h) { CTweenRegistry::Instance().stopHandle(h); };
    hooks.complete = [](int32_t h) { CTweenRegistry::Instance().completeHandle(h); };
    CQelLayer::SetTweenHooks(hooks);

    // tweenset and /tweenset are separate tags, so any lytween run between them joins the open
    // group instead of starting on its own.
    AddTag("lytween", &CMainScript::TagLytween);
    AddTag("tweenset", &CMainScript::TagTweenset);
    AddTag("/tweenset", &CMainScript::TagEndTweenset);
    AddTag("lytweendel", &CMainScript::TagLytweendel);
}

ETagFlow CMainScript::TagLytween(const CScriptBlock& block, bool restoring)
{
    if (!m_screen)
        return ETagFlow::Continue;
    const std::string& id = block.Get("id");
    std::shared_ptr<CQelLayer> layer = m_screen->GetRoot()->FindLayer(id);
    // A missing layer is logged at level 2 and skipped. An unknown param is skipped without a log.
    if (!layer) {
        Log(2, "%s(%d): [%s id=\"%s\"] 指定されたレイヤーが見つかりません。", m_position.caret.file.c_str(), block.line,
            block.name.c_str(), id.c_str());
        return ETagFlow::Continue;
    }
    const std::string& param = block.Get("param");
    std::function<void(int32_t)> setter = PropertySetter(layer, param);
    if (!setter)
        return ETagFlow::Continue;
    int32_t from = AttributeInt(block.Get("from"));
    int32_t to = AttributeInt(block.Get("to"));
    // Only xscale and yscale are converted: they are written in percent and stored in fixed point,
    // while the other properties are used as written.
    if (param == "xscale" || param == "yscale") {
        from = PercentToFixed(from);
        to = PercentToFixed(to);
    }
    auto tween = std::make_unique<TTween<int32_t>>(setter, from, to, AttributeInt(block.Get("msec")),
                                                   AttributeInt(block.Get("delay")));
    // Outside a tweenset, the property jumps to its start value at once. Inside one it is left
    // alone here, since earlier tweens of the group may still move the same property.
    if (!m_scene.tweenGroup)
        setter(from);
    tween->SetEase(EaseFromName(block.Get("ease")));
    tween->SetRepeat(AttributeInt(block.Get("repeat")));
    tween->SetYoyo(AttributeInt(block.Get("yoyo")));

    // sync takes precedence over delete, so with both set only sync applies. Any value but "0"
    // counts as on, including an empty value.
    bool sync = block.Has("sync") && block.Get("sync") != "0";
    bool remove = !sync && block.Has("delete") && block.Get("delete") != "0";
    if (sync) {
        tween->SetCompletion([this] {
            // Only the state changes: none of the other effects of a state change run.
            m_position.caret.previousState = m_position.caret.state;
            m_position.caret.state = STATE_RUNNING;
        });
    } else if (remove) {
        // id is copied into the lambda, since the block it refers to need not outlive the tween.
        tween->SetCompletion([this, id] {
            // The layer and everything below it leave the tree and the screen's
            // tables as with lydel; the record of the id stays.
            CQelLayer::LayerMap collected;
            m_screen->deleteLayer(id, collected);
        });
    }

    // In a group, the tween and its layer id wait until /tweenset registers the whole queue.
    // Otherwise the tween gets its own handle, which the layer keeps so that lytweendel and the
    // hooks can reach it.
    if (m_scene.tweenGroup) {
        m_scene.tweenGroup->Push(std::move(tween));
        m_scene.tweenGroupIds.push_back(id);
    } else {
        int32_t handle = CTweenRegistry::Instance().RegisterTween(std::move(tween));
        layer->addTween(handle);
    }

    if (!restoring) {
        // Only the literal "-1" marks an endless tween, and its own block is recorded so a load
        // restarts it. A finite tween is recorded as an lyprop with the raw to value; for example,
        // param=alpha to=255 becomes [lyprop id=... alpha=255].
        if (block.Get("repeat") == "-1" || block.Get("yoyo") == "-1") {
            m_layerRecords.Append(id, block);
        } else {
            // A loaded game shows the end state.
            CScriptBlock end(CScriptBlock::KIND_TAG, block.line, "lyprop");
            end.attributes["id"] = id;
            end.attributes[param] = block.Get("to");
            m_layerRecords.Append(id, end);
        }
    }
    // sync stops the frame in a timed wait, and the completion set above puts the caret back to
    // running.
    if (sync) {
        SetState(STATE_TIMED_WAIT);
        return ETagFlow::StopFrame;
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagTweenset(const CScriptBlock&, bool)
{
    // A second tweenset while a group is open keeps that group and its collected ids.
    if (!m_scene.tweenGroup) {
        m_scene.tweenGroup = std::make_unique<CTweenQueue>();
        m_scene.tweenGroupIds.clear();
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndTweenset(const CScriptBlock&, bool)
{
    if (!m_scene.tweenGroup)
        return ETagFlow::Continue;
    // The whole queue becomes one registry entry. A layer with several tweens in the group is
    // given the same handle once per tween.
    int32_t handle = CTweenRegistry::Instance().RegisterTween(std::move(m_scene.tweenGroup));
    m_scene.tweenGroup.reset();
    // Without a screen the queue is still registered, but no layer holds its handle.
    if (m_screen) {
        for (const std::string& id : m_scene.tweenGroupIds)
            if (auto layer = m_screen->GetRoot()->FindLayer(id))
                layer->addTween(handle);
    }
    m_scene.tweenGroupIds.clear();
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagLytweendel(const CScriptBlock& block, bool restoring)
{
    if (!m_screen)
        return ETagFlow::Continue;
    const std::string& id = block.Get("id");
    if (auto layer = m_screen->GetRoot()->FindLayer(id))
        layer->completeTweens();
    // The tag is recorded only when the id already has records, so it lands after them and a load
    // replays it in the same order.
    if (!restoring && m_layerRecords.Get().count(id))
        m_layerRecords.Append(id, block);
    return ETagFlow::Continue;
}

} // namespace quorvel
