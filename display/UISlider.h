// CUISlider: a widget that binds a script variable to the position of a knob
// dragged along a bar, horizontally or vertically (volume settings, typically).
// The knob is placed for the variable's value when the slider is configured and
// whenever the variable changes while no drag runs; dragging it with the left
// button hands every new value to the slide callback. The pointer is mapped
// through the inverse of the slider's world matrix, screen fit included, so
// letterboxing and scaling do not shift the grip.
#pragma once

#include "display/GraphicLoaders.h"
#include "display/Layer.h"
#include "display/UI.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

class CInput;

class CUISlider : public IUI, public CDisplayObject {
public:
    using SlideCallback = std::function<void(int32_t)>;
    // The bound variable's current value, read each frame.
    using ValueSource = std::function<int32_t()>;

    // Properties configure reads: x, y (int32), width or height (presence picks
    // the axis), background_path and controller_path (std::string), var_min,
    // var_max, var_now (int32), onslide (SlideCallback) and, optionally,
    // var_source (ValueSource) through which the knob follows the variable.
    CUISlider(ILayerFactory* layerFactory, ISurfaceFactory* surfaceFactory, CGraphicLoaders* loaders, CInput* input);

    [[nodiscard]] bool configure(const Properties& properties) override;
    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;

    void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

    bool IsVertical() const { return m_vertical; }
    bool IsDragging() const { return m_dragging; }
    // False when the range or the travel is zero: such a slider never moves.
    bool CanMove() const { return m_range != 0 && m_travel > 0; }
    const std::shared_ptr<ILayer>& GetBackground() const { return m_background; }
    const std::shared_ptr<ILayer>& GetKnob() const { return m_knob; }
    // The value the knob stands for (the last one placed or slid to).
    int32_t GetValue() const { return m_value; }

private:
    // Knob coordinate along the axis for a value, clamped to the range.
    int32_t KnobPositionFor(int32_t value) const;
    void PlaceKnob(int32_t axisPosition);
    int32_t BarStart() const;
    int32_t KnobSize() const;
    void FollowVariable();
    void Drag(float p);

    ILayerFactory* m_layerFactory;
    ISurfaceFactory* m_surfaceFactory;
    CGraphicLoaders* m_loaders;
    CInput* m_input;
    bool m_vertical = false;
    std::shared_ptr<ILayer> m_background;
    std::shared_ptr<ILayer> m_knob;
    // Background size minus knob size along the axis; 64-bit so that script
    // values at the ends of the 32-bit range cannot overflow the products.
    int64_t m_travel = 0;
    int64_t m_minimum = 0;
    int64_t m_range = 0; // maximum - minimum
    SlideCallback m_onSlide;
    ValueSource m_source;
    int32_t m_value = 0;
    bool m_dragging = false;
    float m_lastPointer = 0.0f;
};

} // namespace quorvel
