// Image layers: ILayer is the interface of anything that shows one surface
// (with an optional 8-bit mask) and carries pointer handlers; CLayer is the
// software implementation that renders the surface transformed into a cached
// image and blends it into the current render target. ILayerFactory lets the
// active renderer supply its own layer class.
#pragma once

#include "display/DisplayObject.h"
#include "display/Surface.h"
#include "script/ScriptBlock.h"

#include <memory>

namespace quorvel {

class IGraphicRenderer;

// A pointer handler: the handler block a click, rollover or drag runs.
using LayerHandler = std::shared_ptr<const CScriptBlock>;

class ILayer : public virtual IDisplayObject {
public:
    virtual std::shared_ptr<ISurface> getSurface() const = 0;
    virtual std::shared_ptr<ISurface> getMask() const = 0;
    virtual bool isDraggable() const = 0;
    virtual LayerHandler getOnClick() const = 0;
    virtual LayerHandler getOnRollover() const = 0;
    virtual LayerHandler getOnRollout() const = 0;
    virtual LayerHandler getOnDragIn() const = 0;
    virtual LayerHandler getOnDrag() const = 0;
    virtual LayerHandler getOnDragOut() const = 0;
    virtual void setSurface(const std::shared_ptr<ISurface>& surface) = 0;
    virtual void setMask(const std::shared_ptr<ISurface>& mask) = 0;
    virtual void setOnClick(const LayerHandler& h) = 0;
    virtual void clearOnClick() = 0;
    virtual void setOnRollover(const LayerHandler& h) = 0;
    virtual void clearOnRollover() = 0;
    virtual void setOnRollout(const LayerHandler& h) = 0;
    virtual void clearOnRollout() = 0;
    virtual void setDraggable(bool v) = 0;
    virtual void setOnDragIn(const LayerHandler& h) = 0;
    virtual void clearOnDragIn() = 0;
    virtual void setOnDrag(const LayerHandler& h) = 0;
    virtual void clearOnDrag() = 0;
    virtual void setOnDragOut(const LayerHandler& h) = 0;
    virtual void clearOnDragOut() = 0;
};

class CLayer : public ILayer, public CDisplayObject {
public:
    explicit CLayer(IGraphicRenderer* renderer) : m_renderer(renderer) {}
    CLayer(const CLayer&) = default;

    int32_t getWidth() const override;
    int32_t getHeight() const override;
    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;

    std::shared_ptr<ISurface> getSurface() const override { return m_surface; }
    std::shared_ptr<ISurface> getMask() const override { return m_mask; }
    bool isDraggable() const override { return m_draggable; }
    LayerHandler getOnClick() const override { return m_onClick; }
    LayerHandler getOnRollover() const override { return m_onRollover; }
    LayerHandler getOnRollout() const override { return m_onRollout; }
    LayerHandler getOnDragIn() const override { return m_onDragIn; }
    LayerHandler getOnDrag() const override { return m_onDrag; }
    LayerHandler getOnDragOut() const override { return m_onDragOut; }
    void setSurface(const std::shared_ptr<ISurface>& surface) override;
    void setMask(const std::shared_ptr<ISurface>& mask) override;
    void setOnClick(const LayerHandler& h) override { m_onClick = h; }
    void clearOnClick() override { m_onClick.reset(); }
    void setOnRollover(const LayerHandler& h) override { m_onRollover = h; }
    void clearOnRollover() override { m_onRollover.reset(); }
    void setOnRollout(const LayerHandler& h) override { m_onRollout = h; }
    void clearOnRollout() override { m_onRollout.reset(); }
    void setDraggable(bool v) override { m_draggable = v; }
    void setOnDragIn(const LayerHandler& h) override { m_onDragIn = h; }
    void clearOnDragIn() override { m_onDragIn.reset(); }
    void setOnDrag(const LayerHandler& h) override { m_onDrag = h; }
    void clearOnDrag() override { m_onDrag.reset(); }
    void setOnDragOut(const LayerHandler& h) override { m_onDragOut = h; }
    void clearOnDragOut() override { m_onDragOut.reset(); }

    // The cached software rendering (the surface itself while the layer is only translated).
    virtual std::shared_ptr<ISurface> getRendered() const { return m_rendered; }
    // Updates the screen bounds and, when the geometry changed, the rendering.
    virtual void prepareRendered(const CMatrix2D& world, int32_t dirtyFlags, bool filter);

    void applyTransform(CMatrix2D& m) override;
    void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

    // Target-space rectangle the rendering covers.
    const CRect& GetBounds() const { return m_bounds; }
    const CMatrix2D& GetInverseWorld() const { return m_inverse; }
    // How often the rendering was rebuilt (a transformed rendering is reused until
    // the geometry changes).
    int32_t GetRebuildCount() const { return m_rebuilds; }
    void SetRenderer(IGraphicRenderer* renderer) { m_renderer = renderer; }

    // Whether a drag runs, and where it started (game pixels), for tests and tools.
    bool IsDragging() const { return m_dragStart.getX() != -1; }

private:
    CRect SourceRect() const;
    // The pixel (0xAARRGGBB) of the image at a surface position, for the hit tests.
    uint32_t PixelAt(int32_t x, int32_t y) const;

    IGraphicRenderer* m_renderer;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ISurface> m_mask;
    bool m_draggable = false;
    LayerHandler m_onClick, m_onRollover, m_onRollout, m_onDragIn, m_onDrag, m_onDragOut;
    CMatrix2D m_inverse;
    std::shared_ptr<ISurface> m_rendered;
    CRect m_bounds;
    bool m_boundsStale = true;
    bool m_pointerInside = false;
    CPoint m_dragStart{-1, -1};
    CPoint m_dragOrigin;
    // Where the rendering's pixel (0, 0) lies in the source (non-zero when an
    // untransformed clip is drawn straight from the surface).
    int32_t m_renderedX = 0;
    int32_t m_renderedY = 0;
    bool m_renderedIsSurface = false;
    bool m_renderedPartial = false;
    int32_t m_rebuilds = 0;
};

class ILayerFactory {
public:
    virtual ~ILayerFactory() = default;
    virtual std::shared_ptr<ILayer> create() = 0;
};

class CLayerFactory : public ILayerFactory {
public:
    explicit CLayerFactory(IGraphicRenderer* renderer) : m_renderer(renderer) {}
    std::shared_ptr<ILayer> create() override { return std::make_shared<CLayer>(m_renderer); }

private:
    IGraphicRenderer* m_renderer;
};

} // namespace quorvel
