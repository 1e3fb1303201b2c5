/*
 * Implements the slider widget. configure reads the property map into locals, loads the bar and
 * knob images into layers, then stores them in members and places the knob for the starting value.
 * Each frame onUpdate does one of two things: it follows the bound variable, or, once a press
 * lands on the knob, it drags the knob and reports each new value to the slide callback.
 * KnobPositionFor and Drag are inverse mappings between values and knob positions, both scaled by
 * m_travel over m_range. Both need CanMove to be true so that neither divides by zero. onDraw
 * paints the bar and then the knob over it.
 */
#include "display/UISlider.h"

#include "base/Saturate.h"
#include "platform/Input.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvel {

namespace {

// A property of the given type; fails when it is missing or has another type.
template <class T> CStatus ReadProperty(const IUI::Properties& properties, const char* name, T& out)
{
    auto it = properties.find(name);
    if (it == properties.end())
        return CStatus::Fail();
    // Given a pointer, std::any_cast returns null instead of throwing when the stored type
    // differs. So an int64_t or a const char* given where an int32_t or std::string is expected
    // fails rather than being converted.
    const T* value = std::any_cast<T>(&it->second);
    if (!value)
        return CStatus::Fail();
    out = *value;
    return CStatus::Ok();
}

} // namespace

CUISlider::CUISlider(ILayerFactory* layerFactory, ISurfaceFactory* surfaceFactory, CGraphicLoaders* loaders,
                     CInput* input)
    : m_layerFactory(layerFactory), m_surfaceFactory(surfaceFactory), m_loaders(loaders), m_input(input)
{
}

bool CUISlider::configure(const Properties& properties)
{
    if (!m_layerFactory || !m_surfaceFactory || !m_loaders)
        return true;
    // Only the presence of width or height matters, not its value; when both are given, width wins
    // and the slider is horizontal.
    if (properties.count("width"))
        m_vertical = false;
    else if (properties.count("height"))
        m_vertical = true;
    else
        return true;
    // Everything is read into locals first, and members are assigned only after every property,
    // image and layer has been obtained. A failed configure therefore leaves an already configured
    // slider as it was.
    int32_t x = 0, y = 0, minimum = 0, maximum = 0, now = 0;
    std::string backgroundPath, knobPath;
    SlideCallback onSlide;
    if (ReadProperty(properties, "x", x).Failed() || ReadProperty(properties, "y", y).Failed()
        || ReadProperty(properties, "background_path", backgroundPath).Failed()
        || ReadProperty(properties, "controller_path", knobPath).Failed()
        || ReadProperty(properties, "var_min", minimum).Failed()
        || ReadProperty(properties, "var_max", maximum).Failed() || ReadProperty(properties, "var_now", now).Failed()
        || ReadProperty(properties, "onslide", onSlide).Failed() || !onSlide)
        return true;
    ValueSource source;
    if (properties.count("var_source") && ReadProperty(properties, "var_source", source).Failed())
        return true;

    std::shared_ptr<ISurface> backgroundImage = m_surfaceFactory->create();
    if (!backgroundImage || m_loaders->loadFile(backgroundImage.get(), backgroundPath))
        return true;
    std::shared_ptr<ISurface> knobImage = m_surfaceFactory->create();
    if (!knobImage || m_loaders->loadFile(knobImage.get(), knobPath))
        return true;
    std::shared_ptr<ILayer> background = m_layerFactory->create();
    std::shared_ptr<ILayer> knob = m_layerFactory->create();
    if (!background || !knob)
        return true;
    background->setLeft(x);
    background->setTop(y);
    background->setSurface(backgroundImage);
    knob->setSurface(knobImage);
    knob->setLeft(x);
    knob->setTop(y);

    m_background = std::move(background);
    m_knob = std::move(knob);
    m_minimum = minimum;
    // Computed in 64 bits because var_min = INT32_MIN and var_max = INT32_MAX give 4294967295,
    // which does not fit in int32_t. A maximum below the minimum gives a negative range, which
    // both mappings accept.
    m_range = int64_t(maximum) - minimum;
    // How far the knob's leading edge can move: a 300-pixel bar with a 20-pixel knob gives 280. A
    // knob as large as the bar, or larger, gives zero or less, and CanMove then keeps the slider
    // still.
    m_travel = m_vertical ? int64_t(backgroundImage->getHeight()) - knobImage->getHeight()
                          : int64_t(backgroundImage->getWidth()) - knobImage->getWidth();
    m_onSlide = std::move(onSlide);
    m_source = std::move(source);
    m_dragging = false;
    m_value = now;
    PlaceKnob(KnobPositionFor(now));
    CDisplayChanges::Note();
    return false;
}

std::shared_ptr<IDisplayObject> CUISlider::clone(bool copyState) const
{
    auto copy = std::make_shared<CUISlider>(m_layerFactory, m_surfaceFactory, m_loaders, m_input);
    if (!copyState)
        return copy;
    static_cast<CDisplayObject&>(*copy) = static_cast<const CDisplayObject&>(*this);
    // The copy gets layers of its own, so moving one knob leaves the other alone.
    auto cloneLayer = [](const std::shared_ptr<ILayer>& layer) {
        return layer ? std::dynamic_pointer_cast<ILayer>(layer->clone(true)) : nullptr;
    };
    copy->m_vertical = m_vertical;
    copy->m_background = cloneLayer(m_background);
    copy->m_knob = cloneLayer(m_knob);
    copy->m_travel = m_travel;
    copy->m_minimum = m_minimum;
    copy->m_range = m_range;
    copy->m_onSlide = m_onSlide;
    copy->m_source = m_source;
    copy->m_value = m_value;
    return copy;
}

int32_t CUISlider::BarStart() const
{
    if (!m_background)
        return 0;
    return m_vertical ? m_background->getY() : m_background->getX();
}

int32_t CUISlider::KnobSize() const
{
    if (!m_knob)
        return 0;
    return m_vertical ? m_knob->getHeight() : m_knob->getWidth();
}

int32_t CUISlider::KnobPositionFor(int32_t value) const
{
    const int64_t start = BarStart();
    // Without range or travel no value maps to a position: the knob stays at the
    // start of the bar.
    if (!CanMove())
        return static_cast<int32_t>(start);
    // lo and hi order the two ends so that a reversed range still clamps. Example with start 10,
    // minimum 0, range 100, travel 200 and value 25: 10 + 25·200/100 = 60. With minimum 100 and
    // range −100, the same value gives 10 + (−75)·200/(−100) = 160, so the knob runs the other
    // way.
    const int64_t lo = std::min(m_minimum, m_minimum + m_range);
    const int64_t hi = std::max(m_minimum, m_minimum + m_range);
    const int64_t v = std::clamp<int64_t>(value, lo, hi);
    return SaturateInt32(start + (v - m_minimum) * m_travel / m_range);
}

void CUISlider::PlaceKnob(int32_t axisPosition)
{
    if (!m_knob)
        return;
    if (m_vertical)
        m_knob->setTop(axisPosition);
    else
        m_knob->setLeft(axisPosition);
}

void CUISlider::FollowVariable()
{
    // Skipped while a drag runs, so the variable cannot pull the knob away from the pointer.
    if (!m_source || m_dragging || !CanMove())
        return;
    const int32_t value = m_source();
    // An unchanged value leaves the knob alone, so a slid value that the script stores back does
    // not re-place the knob.
    if (value == m_value)
        return;
    m_value = value;
    PlaceKnob(KnobPositionFor(value));
}

void CUISlider::Drag(float p)
{
    const int64_t start = BarStart();
    int64_t position;
    // Positions inside [start, start + travel) are floored to whole pixels, and anything outside
    // clamps to the ends. Example with start 10, travel 200, minimum 0 and range 100: p = 60.7
    // gives position 60 and value 50·100/200 = 25, while p = 500 gives position 210 and value 100.
    if (p >= static_cast<float>(start) && p < static_cast<float>(start + m_travel))
        position = static_cast<int64_t>(std::floor(p));
    else if (p < static_cast<float>(start))
        position = start;
    else
        position = start + m_travel; // the bar's last pixel minus the knob, plus one
    PlaceKnob(SaturateInt32(position));
    // Divides by m_travel, so it must only run when CanMove holds, as onUpdate checks before any
    // drag.
    m_value = SaturateInt32(m_minimum + (position - start) * m_range / m_travel);
    if (m_onSlide)
        m_onSlide(m_value);
}

void CUISlider::onUpdate(const CMatrix2D& world, float, int32_t)
{
    if (!m_input || !m_background || !m_knob)
        return;
    if (!m_input->IsDown(1)) {
        m_dragging = false;
        FollowVariable();
        return;
    }
    // A zero range or a zero travel would divide by zero when a position becomes
    // a value (or a value a position): such a slider has no values to choose
    // from, so it never starts a drag, never moves and never sets its variable.
    if (!CanMove())
        return;
    const CPoint client = m_input->GetClientPosition();
    CMatrix2D inverse = world;
    inverse.invert();
    float localX = 0.0f, localY = 0.0f;
    // The 0.5 offsets sample the centre of the pointer's pixel rather than its corner.
    inverse.transformPoint(static_cast<float>(client.getX()) + 0.5f, static_cast<float>(client.getY()) + 0.5f, localX,
                           localY);
    if (!std::isfinite(localX) || !std::isfinite(localY))
        return;
    // Subtracting half the knob's size makes the pointer mark the knob's centre rather than its
    // leading edge. The integer division floors odd sizes, so a 21-pixel knob is offset by 10.
    const float p = (m_vertical ? localY : localX) - static_cast<float>(KnobSize() / 2);
    if (m_dragging) {
        // An unchanged coordinate skips Drag, so the callback is not fired twice for one position.
        if (p == m_lastPointer)
            return;
        m_lastPointer = p;
        Drag(p);
        return;
    }
    if (m_input->IsDownEdge(1)) {
        // The press is tested against the knob where it is drawn, so the grip is
        // exactly what the player sees; the drag then centres the knob on the
        // pointer.
        const float px = std::floor(localX);
        const float py = std::floor(localY);
        const float left = static_cast<float>(m_knob->getX());
        const float top = static_cast<float>(m_knob->getY());
        // Inclusive pixel bounds: a 20-pixel-wide knob at x = 50 is hit for floored x from 50 to
        // 69.
        if (px >= left && px <= left + static_cast<float>(m_knob->getWidth() - 1) && py >= top
            && py <= top + static_cast<float>(m_knob->getHeight() - 1)) {
            m_dragging = true;
            return;
        }
    }
    // Reached when the press misses the knob or the button was already held before this frame.
    FollowVariable();
}

void CUISlider::onDraw(const CMatrix2D& world, float opacity, int32_t)
{
    // Background first, so the knob is painted over the bar.
    if (m_background)
        m_background->draw(world, opacity);
    if (m_knob)
        m_knob->draw(world, opacity);
}

} // namespace quorvel
