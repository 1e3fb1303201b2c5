// CProgressiveLayerSet: a layer-tree node that may hold an image layer (kind 2)
// and then answers the image-layer interface for it: getters read the displayed
// layer, setters change both pages so the change shows at once and survives the
// next flip. Other kinds answer empty values and ignore the setters.
#pragma once

#include "display/Layer.h"
#include "display/ProgressiveDisplayObjectSet.h"

namespace quorvel {

// Layer setters here forward to the held image layer, while the display-object getters and setters
// come from the two-page base.
class CProgressiveLayerSet : public CProgressiveDisplayObjectSet, public ILayer {
public:
    // A pure container, so both layer accessors answer null for it.
    CProgressiveLayerSet() = default;
    CProgressiveLayerSet(int32_t kind, const std::shared_ptr<IDisplayObject>& content)
        : CProgressiveDisplayObjectSet(kind, content)
    {
    }

    // The held image layer of a page (null unless kind 2).
    std::shared_ptr<ILayer> DisplayedLayer() const;
    // After SeparateContent this is the pending clone, not the displayed object; it is null for
    // nodes that are not kind 2.
    std::shared_ptr<ILayer> PendingLayer() const;

    std::shared_ptr<ISurface> getSurface() const override;
    std::shared_ptr<ISurface> getMask() const override;
    bool isDraggable() const override;
    LayerHandler getOnClick() const override;
    LayerHandler getOnRollover() const override;
    LayerHandler getOnRollout() const override;
    LayerHandler getOnDragIn() const override;
    LayerHandler getOnDrag() const override;
    LayerHandler getOnDragOut() const override;
    void setSurface(const std::shared_ptr<ISurface>& s) override
    {
        // The surface reaches both pages so it stays after the next flip; a node without a layer
        // ignores it.
        ForEachLayer([&](ILayer& l) { l.setSurface(s); });
    }
    void setMask(const std::shared_ptr<ISurface>& m) override
    {
        ForEachLayer([&](ILayer& l) { l.setMask(m); });
    }
    void setOnClick(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnClick(h); });
    }
    void clearOnClick() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnClick(); });
    }
    void setOnRollover(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnRollover(h); });
    }
    void clearOnRollover() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnRollover(); });
    }
    void setOnRollout(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnRollout(h); });
    }
    void clearOnRollout() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnRollout(); });
    }
    void setDraggable(bool v) override
    {
        ForEachLayer([&](ILayer& l) { l.setDraggable(v); });
    }
    void setOnDragIn(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnDragIn(h); });
    }
    void clearOnDragIn() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnDragIn(); });
    }
    void setOnDrag(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnDrag(h); });
    }
    void clearOnDrag() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnDrag(); });
    }
    void setOnDragOut(const LayerHandler& h) override
    {
        ForEachLayer([&](ILayer& l) { l.setOnDragOut(h); });
    }
    void clearOnDragOut() override
    {
        ForEachLayer([&](ILayer& l) { l.clearOnDragOut(); });
    }

protected:
    // Overridden so that set creates CProgressiveLayerSet containers, which answer the layer
    // interface as well.
    std::shared_ptr<CProgressiveDisplayObjectSet> CreateEmpty() const override;

    // The displayed layer is changed first, and the pending one only when the pages hold different
    // content objects, so a shared object is not changed twice. Each page is skipped when it has
    // no layer.
    template <class F> void ForEachLayer(F f)
    {
        if (auto displayed = DisplayedLayer())
            f(*displayed);
        if (m_pendingContent != m_displayedContent)
            if (auto pending = PendingLayer())
                f(*pending);
    }
};

} // namespace quorvel
