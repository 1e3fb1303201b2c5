// CQelLayer: the script-visible layer, the class of every node of the layer tree
// (the root included). On top of the two-page node it records the tweens that
// animate it, answers whether it is still busy, collects itself and its
// descendants by full id, and hands an image back to the surface manager when the
// node that loaded it goes away.
#pragma once

#include "display/Mja.h"
#include "display/ProgressiveLayerSet.h"
#include "display/SurfaceManager.h"

#include <functional>
#include <map>
#include <set>

namespace quorvel {

// How layers reach the tween registry: the tween module installs these, for the
// current engine run (a fresh engine has none). Main thread only.
struct STweenHooks {
    std::function<bool(int32_t)> isLive;   // the handle names a running tween
    std::function<void(int32_t)> stop;     // stop where it is, no completion action
    std::function<void(int32_t)> complete; // jump to the end and run the completion action
};

class CQelLayer : public CProgressiveLayerSet {
public:
    using LayerMap = std::map<std::string, std::shared_ptr<CQelLayer>>;

    // A pure container.
    explicit CQelLayer(CSurfaceManager* manager = nullptr) : m_manager(manager) {}
    // A node holding an image layer whose surface was acquired from the manager
    // (released again when this node is destroyed).
    // An image layer's mask, when it came from the manager too, is released likewise.
    CQelLayer(const std::shared_ptr<ILayer>& layer, CSurfaceManager* manager);
    // A node holding another display object (an animation: kind 1).
    CQelLayer(int32_t kind, const std::shared_ptr<IDisplayObject>& object, CSurfaceManager* manager);
    ~CQelLayer() override;

    virtual void addTween(int32_t handle) { m_tweens.insert(handle); }
    virtual void stopTweens();
    virtual void completeTweens();
    virtual bool isBusy() const;
    virtual void collect(const std::string& path, LayerMap& out, const std::string& prefix) const;
    virtual void collect(const std::string& path, LayerMap& out) const { collect(path, out, std::string()); }

    std::shared_ptr<CQelLayer> FindLayer(const std::string& path) const
    {
        return std::dynamic_pointer_cast<CQelLayer>(find(path));
    }
    CSurfaceManager* GetSurfaceManager() const { return m_manager; }
    // A node holding a frame animation keeps the images its frames acquired, by
    // start time: each goes back to the manager when another frame (or the loop
    // end) takes its time, or when this node goes away. A null frame holds nothing.
    void HoldFrameImages(int32_t time, const std::shared_ptr<ILayer>& frame);
    const std::set<int32_t>& GetTweens() const { return m_tweens; }

    static void SetTweenHooks(const STweenHooks& hooks);

    // A video layer: the decoder that fills its image layer's surface. The update
    // and draw passes let it bring the surface to the frame due first.
    void SetVideo(std::shared_ptr<CMja> video) { m_video = std::move(video); }
    const std::shared_ptr<CMja>& GetVideo() const { return m_video; }
    void update(const CMatrix2D& parent, float parentOpacity) override;
    void draw(const CMatrix2D& parent, float parentOpacity) override;

protected:
    std::shared_ptr<CProgressiveDisplayObjectSet> CreateEmpty() const override;

private:
    void ReleaseImages(const std::pair<std::shared_ptr<ISurface>, std::shared_ptr<ISurface>>& images);

    CSurfaceManager* m_manager;
    std::shared_ptr<ISurface> m_acquired;
    std::shared_ptr<ISurface> m_acquiredMask;
    std::map<int32_t, std::pair<std::shared_ptr<ISurface>, std::shared_ptr<ISurface>>> m_frameImages;
    std::set<int32_t> m_tweens;
    std::shared_ptr<CMja> m_video;
};

} // namespace quorvel
