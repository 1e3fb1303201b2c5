// Display objects: everything the engine draws (image layers, containers, text,
// animations, widgets) exposes the same visual property set through
// IDisplayObject. CDisplayObject is the shared implementation: it stores the
// properties, turns them into a world transform and drives the per-frame update
// and draw passes, keeping dirty flags so transforms and cached renderings are
// only rebuilt when something changed.
#pragma once

#include "base/Geometry.h"
#include "display/DisplayChanges.h"
#include "display/Matrix2D.h"

#include <cstdint>
#include <memory>

namespace quorvel {

// Blend modes kept in m_layerMode. setLayerMode takes any int32_t, so a stored mode need not be
// one of these.
enum ELayerMode : int32_t {
    LAYER_MODE_NORMAL = 0,
    LAYER_MODE_ADD = 1,
    LAYER_MODE_MULTIPLY = 2,
    LAYER_MODE_SCREEN = 4,
};

// Bits combined with OR in m_dirty, each naming work a later update or draw pass must redo.
enum EDirtyFlags : int32_t {
    DIRTY_TRANSFORM = 1, // the world matrix must be recomputed
    DIRTY_GEOMETRY = 2,  // scaled, rotated, mirrored, clipped or new content: cached renderings are stale
};

// Geometry getters come from IRect. The two passes both take the parent's matrix and the opacity
// accumulated down the tree.
class IDisplayObject : public IRect {
public:
    int32_t getX() const override = 0;
    int32_t getY() const override = 0;
    int32_t getRight() const override = 0;
    int32_t getBottom() const override = 0;
    virtual std::shared_ptr<IDisplayObject> clone(bool copyState) const = 0;
    virtual void update(const CMatrix2D& parent, float parentOpacity) = 0;
    virtual void draw(const CMatrix2D& parent, float parentOpacity) = 0;
    virtual int32_t getAlpha() const = 0;
    virtual int32_t getAnchorX() const = 0;
    virtual int32_t getAnchorY() const = 0;
    virtual int32_t getXScale() const = 0;
    virtual int32_t getYScale() const = 0;
    virtual int32_t getRotate() const = 0;
    virtual bool getReverseX() const = 0;
    virtual bool getReverseY() const = 0;
    virtual const CRect& getClip() const = 0;
    virtual int32_t getLayerMode() const = 0;
    virtual bool getVisible() const = 0;
    virtual int32_t getDirtyFlags() const = 0;
    virtual void setLeft(int32_t v) = 0;
    virtual void setTop(int32_t v) = 0;
    virtual void setAlpha(int32_t v) = 0;
    virtual void setAnchorX(int32_t v) = 0;
    virtual void setAnchorY(int32_t v) = 0;
    virtual void setXScale(int32_t v) = 0;
    virtual void setYScale(int32_t v) = 0;
    virtual void setRotate(int32_t v) = 0;
    virtual void setReverseX(bool v) = 0;
    virtual void setReverseY(bool v) = 0;
    virtual void setClip(const IRect& v) = 0;
    virtual void setLayerMode(int32_t v) = 0;
    virtual void setVisible(bool v) = 0;
};

// Scripts give scales in percent; the objects keep 16.16 fixed point.
int32_t PercentToFixed(int32_t percent);

// Virtual inheritance lets a subclass also derive from another class that implements
// IDisplayObject while keeping a single interface subobject.
class CDisplayObject : public virtual IDisplayObject {
public:
    CDisplayObject() = default;
    CDisplayObject(const CDisplayObject&) = default;
    ~CDisplayObject() override = default;

    int32_t getX() const override { return m_left; }
    int32_t getY() const override { return m_top; }
    // The right edge is inclusive: left 10 with width 5 gives 14. A zero width gives 0. Because
    // getWidth here returns 0, an object with content must override it.
    int32_t getRight() const override { return getWidth() ? m_left + getWidth() - 1 : 0; }
    int32_t getBottom() const override { return getHeight() ? m_top + getHeight() - 1 : 0; }
    int32_t getWidth() const override { return 0; }
    int32_t getHeight() const override { return 0; }
    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
    // Both passes share process; its bool says whether this is the draw pass.
    void update(const CMatrix2D& parent, float parentOpacity) override { process(false, parent, parentOpacity); }
    void draw(const CMatrix2D& parent, float parentOpacity) override { process(true, parent, parentOpacity); }
    int32_t getAlpha() const override { return m_alpha; }
    int32_t getAnchorX() const override { return m_anchorX; }
    int32_t getAnchorY() const override { return m_anchorY; }
    int32_t getXScale() const override { return m_xScale; }
    int32_t getYScale() const override { return m_yScale; }
    int32_t getRotate() const override { return m_rotate; }
    bool getReverseX() const override { return m_reverseX; }
    bool getReverseY() const override { return m_reverseY; }
    const CRect& getClip() const override { return m_clip; }
    int32_t getLayerMode() const override { return m_layerMode; }
    bool getVisible() const override { return m_visible; }
    int32_t getDirtyFlags() const override;
    void setLeft(int32_t v) override;
    void setTop(int32_t v) override;
    // Alpha, layer mode and visibility only note a change. They raise no dirty bit, so they leave
    // the world matrix and cached renderings valid.
    void setAlpha(int32_t v) override { SetCounted(m_alpha, v); }
    void setAnchorX(int32_t v) override;
    void setAnchorY(int32_t v) override;
    void setXScale(int32_t v) override;
    void setYScale(int32_t v) override;
    void setRotate(int32_t v) override;
    void setReverseX(bool v) override;
    void setReverseY(bool v) override;
    void setClip(const IRect& v) override;
    void setLayerMode(int32_t v) override { SetCounted(m_layerMode, v); }
    void setVisible(bool v) override { SetCounted(m_visible, v); }

    virtual void applyTransform(CMatrix2D& m);
    virtual void process(bool draw, const CMatrix2D& parent, float parentOpacity);
    virtual void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags);
    virtual void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags);

    const CMatrix2D& GetWorldMatrix() const { return m_world; }

protected:
    // Every visible change goes through here or setCounted, so the screen learns of it.
    void RaiseDirty(int32_t bits)
    {
        // Bits are added and the change is noted even when those bits were already set.
        m_dirty |= bits;
        CDisplayChanges::Note();
    }
    // The change is noted only when the value differs, so storing the same value every frame marks
    // nothing as changed.
    template <class T> static void SetCounted(T& field, T v)
    {
        if (field != v) {
            field = v;
            CDisplayChanges::Note();
        }
    }

    int32_t m_left = 0;
    int32_t m_top = 0;
    // Starts at 255; setAlpha stores any value without clamping.
    int32_t m_alpha = 255;
    int32_t m_anchorX = 0;
    int32_t m_anchorY = 0;
    // 0x10000 is 1.0 in 16.16, so 100%; 50% would be 0x8000.
    int32_t m_xScale = 0x10000;
    int32_t m_yScale = 0x10000;
    int32_t m_rotate = 0;
    bool m_reverseX = false;
    bool m_reverseY = false;
    CRect m_clip;
    int32_t m_layerMode = LAYER_MODE_NORMAL;
    bool m_visible = true;
    // A new object starts with both bits set, so its first pass builds the world matrix and any
    // cached rendering.
    int32_t m_dirty = DIRTY_TRANSFORM | DIRTY_GEOMETRY;
    CMatrix2D m_world;
    CMatrix2D m_parent;
};

} // namespace quorvel
