/*
 * Adds the bookkeeping that scripts need to the two-page layer node. It keeps the tween handles it
 * asks the engine's installed hooks to stop or complete, and tests whether a visible node or its
 * pending children is busy. It collects nodes by full dotted id, and gives the surfaces it took
 * from the surface manager back when the node is destroyed. Video decoders are advanced on the
 * update and draw passes before the base class runs.
 */
#include "display/QelLayer.h"

#include "display/DisplayChanges.h"

#include "base/Engine.h"

namespace quorvel {

namespace {

// The hooks the tween module installed in this engine run.
struct SLayerTweenHooks : public IEngineService {
    STweenHooks hooks;
};

// The installed hooks, or none. Found, not made: layers die on every path,
// including after the engine's services have ended, and must not bring one back.
const STweenHooks& TweenHooks()
{
    // Used when no hooks are installed; its empty functions make every tween call do nothing.
    static const STweenHooks kNone;
    const auto* installed = CEngine::Current().Find<SLayerTweenHooks>(SERVICE_TWEEN_HOOKS);
    return installed ? installed->hooks : kNone;
}

} // namespace

void CQelLayer::SetTweenHooks(const STweenHooks& hooks)
{
    // Service creates the holder on first use; later calls only replace the hooks.
    CEngine::Current().Service<SLayerTweenHooks>(SERVICE_TWEEN_HOOKS, [] { return new SLayerTweenHooks(); }).hooks =
        hooks;
}

CQelLayer::CQelLayer(const std::shared_ptr<ILayer>& layer, CSurfaceManager* manager)
    : CProgressiveLayerSet(KIND_LAYER, layer), m_manager(manager)
{
    // Recorded at construction, so the destructor releases these, not whatever surface the layer
    // holds later.
    if (layer) {
        m_acquired = layer->getSurface();
        m_acquiredMask = layer->getMask();
    }
}

CQelLayer::CQelLayer(int32_t kind, const std::shared_ptr<IDisplayObject>& object, CSurfaceManager* manager)
    : CProgressiveLayerSet(kind, object), m_manager(manager)
{
}

void CQelLayer::update(const CMatrix2D& parent, float parentOpacity)
{
    if (m_video) {
        const int64_t shown = m_video->GetLastFrame();
        m_video->update();
        // A new frame in the surface is a new picture: the screen composes again.
        if (m_video->GetLastFrame() != shown)
            CDisplayChanges::Note();
    }
    CProgressiveLayerSet::update(parent, parentOpacity);
}

void CQelLayer::draw(const CMatrix2D& parent, float parentOpacity)
{
    if (m_video)
        m_video->update();
    CProgressiveLayerSet::draw(parent, parentOpacity);
}

CQelLayer::~CQelLayer()
{
    // Tweens are stopped, not completed, so no completion action runs for a node that is being
    // destroyed.
    stopTweens();
    if (m_manager && m_acquired)
        m_manager->release(m_acquired);
    if (m_manager && m_acquiredMask)
        m_manager->release(m_acquiredMask);
    for (const auto& entry : m_frameImages)
        ReleaseImages(entry.second);
}

void CQelLayer::ReleaseImages(const std::pair<std::shared_ptr<ISurface>, std::shared_ptr<ISurface>>& images)
{
    if (!m_manager)
        return;
    if (images.first)
        m_manager->release(images.first);
    if (images.second)
        m_manager->release(images.second);
}

void CQelLayer::HoldFrameImages(int32_t time, const std::shared_ptr<ILayer>& frame)
{
    // Only one pair is kept per start time: the images held there are released before a new frame
    // takes the slot.
    auto old = m_frameImages.find(time);
    if (old != m_frameImages.end()) {
        ReleaseImages(old->second);
        m_frameImages.erase(old);
    }
    if (frame)
        m_frameImages[time] = {frame->getSurface(), frame->getMask()};
}

std::shared_ptr<CProgressiveDisplayObjectSet> CQelLayer::CreateEmpty() const
{
    // Copies made by clone do not take over the image's release: only the node
    // that acquired it gives it back.
    return std::make_shared<CQelLayer>(m_manager);
}

void CQelLayer::stopTweens()
{
    // The set is moved out and cleared before any hook runs, so the loop stays intact even if a
    // hook adds tweens to this layer.
    const std::set<int32_t> tweens = std::move(m_tweens);
    m_tweens.clear();
    const STweenHooks& hooks = TweenHooks();
    if (!hooks.stop)
        return;
    // Without an isLive hook, every recorded handle is treated as live.
    for (int32_t handle : tweens)
        if (!hooks.isLive || hooks.isLive(handle))
            hooks.stop(handle);
}

void CQelLayer::completeTweens()
{
    const std::set<int32_t> tweens = std::move(m_tweens);
    m_tweens.clear();
    const STweenHooks& hooks = TweenHooks();
    if (!hooks.complete)
        return;
    for (int32_t handle : tweens)
        if (!hooks.isLive || hooks.isLive(handle))
            hooks.complete(handle);
}

bool CQelLayer::isBusy() const
{
    // A node whose pending page is invisible is never busy, whatever its tweens or children.
    if (!pendingContent()->getVisible())
        return false;
    const STweenHooks& hooks = TweenHooks();
    if (hooks.isLive)
        for (int32_t handle : m_tweens)
            if (hooks.isLive(handle))
                return true;
    // Only container nodes look at their pending children, and only children that are CQelLayer
    // nodes are asked.
    if (m_kind == KIND_CONTAINER)
        for (const auto& entry : pendingChildren())
            if (auto child = std::dynamic_pointer_cast<CQelLayer>(entry.second); child && child->isBusy())
                return true;
    return false;
}

void CQelLayer::collect(const std::string& path, LayerMap& out, const std::string& prefix) const
{
    // With an empty path, every pending descendant is added under prefix plus its dotted id: a
    // container "a" holding "b" gives the keys "a" and "a.b".
    if (path.empty()) {
        for (const auto& entry : pendingChildren()) {
            auto child = std::dynamic_pointer_cast<CQelLayer>(entry.second);
            if (!child)
                continue;
            const std::string key = prefix + entry.first;
            out[key] = child;
            if (child->getKind() == KIND_CONTAINER)
                child->collect(std::string(), out, key + ".");
        }
        return;
    }
    // Otherwise the node at path and its descendants are added; an unknown path adds nothing.
    auto layer = FindLayer(path);
    if (!layer)
        return;
    const std::string key = prefix + path;
    out[key] = layer;
    if (layer->getKind() == KIND_CONTAINER)
        layer->collect(std::string(), out, key + ".");
}

} // namespace quorvel
