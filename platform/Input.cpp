/*
 * Turns the platform's raw key and pointer state into per-frame states and answers the engine's
 * input queries from them. Update must run once a frame before any query: it samples the platform,
 * moves each key through up, pressed, held, repeating and released, and drops the cached pointer
 * position. Every query passes through QueryKey, which applies the focus, pointer-inside and
 * swapped-button rules, and then through Answer, which consumes a wheel notch. The pointer
 * position is computed lazily once per frame, from the mouse or from the engine's virtual pointer,
 * and mapped into game coordinates with the scale and offset.
 */
#include "platform/Input.h"

#include "base/Engine.h"
#include "platform/Platform.h"

#include <cmath>
#include <memory>

namespace quorvel {

CInput& CInput::Instance(IPlatform& platform)
{
    return CEngine::Current().Service<CInput>(SERVICE_INPUT, [&platform] { return new CInput(platform); });
}

CInput* CInput::Get()
{
    return CEngine::Current().Find<CInput>(SERVICE_INPUT);
}

void CInput::Destroy()
{
    CEngine::Current().Release(SERVICE_INPUT);
}

CInput::CInput(IPlatform& platform) : m_platform(platform) {}

void CInput::Update(uint32_t t)
{
    m_platform.SampleInput();
    for (int key = 0; key < 256; ++key) {
        // Update skips the wheel pseudo keys so it cannot overwrite the press Wheel stored; they
        // stay pressed until a query consumes them.
        if (key == kWheelUp || key == kWheelDown)
            continue;
        int32_t& state = m_states[static_cast<size_t>(key)];
        bool held = state == KEY_PRESSED || state == KEY_HELD || state == KEY_REPEATING;
        if (m_platform.IsKeyDown(key)) {
            if (held) {
                // Unsigned arithmetic: pressed at t=1000 with a 500 ms delay gives 1500, so the
                // key is held at t=1500 and repeating from t=1501.
                uint32_t since = m_pressTimes[static_cast<size_t>(key)] + static_cast<uint32_t>(m_repeatDelay);
                state = since < t ? KEY_REPEATING : KEY_HELD;
            } else {
                state = KEY_PRESSED;
                m_pressTimes[static_cast<size_t>(key)] = t;
            }
        } else {
            // A release reads as released for one frame only; the next Update with the key still
            // up turns it into up.
            state = held ? KEY_RELEASED : KEY_UP;
        }
    }
    // The position is cached per frame, so it must be recomputed after every sample.
    m_positionValid = false;
    if (m_virtual) {
        // A real move of the mouse takes the pointer back from the keyboard.
        int32_t x = 0, y = 0;
        m_platform.GetMousePosition(x, y);
        // Any difference from the position at placement, even one pixel, hands the pointer back to
        // the mouse.
        if (!(CPoint(x, y) == m_virtualAnchor))
            m_virtual = false;
    }
}

void CInput::SetVirtualPointer(int32_t x, int32_t y)
{
    int32_t mx = 0, my = 0;
    m_platform.GetMousePosition(mx, my);
    m_virtualAnchor = CPoint(mx, my);
    m_virtualPosition = CPoint(x, y);
    m_virtual = true;
    m_positionValid = false;
}

void CInput::ClearVirtualPointer()
{
    m_virtual = false;
    m_positionValid = false;
}

void CInput::PressLeftButton()
{
    // The sampled states are the physical buttons: a swapped mouse clicks with key 2.
    const size_t key = m_platform.AreButtonsSwapped() ? 2 : 1;
    // A press already under way is left alone. The next Update turns the pressed state into
    // released when the physical button is up.
    if (m_states[key] == KEY_UP || m_states[key] == KEY_RELEASED)
        m_states[key] = KEY_PRESSED;
}

void CInput::Swallow(int key)
{
    // The button the queries read for the key (a swapped mouse clicks with 2).
    if ((key == 1 || key == 2) && m_platform.AreButtonsSwapped())
        key = key == 1 ? 2 : 1;
    // Only the press frame is taken away; held and repeating states stay as they are.
    if (key >= 0 && key < 256 && m_states[static_cast<size_t>(key)] == KEY_PRESSED)
        m_states[static_cast<size_t>(key)] = KEY_HELD;
}

void CInput::Wheel(bool up)
{
    m_states[up ? kWheelUp : kWheelDown] = KEY_PRESSED;
}

int CInput::QueryKey(int key)
{
    if (key < 0 || key > 255)
        return -1;
    if (!m_platform.HasFocus())
        return -1;
    // Mouse buttons answer false while the pointer is outside the client area.
    if ((key == 1 || key == 2) && !IsClientPositionInWindow())
        return -1;
    // Sampled states belong to the physical buttons; a swapped mouse reads the other one.
    if ((key == 1 || key == 2) && m_platform.AreButtonsSwapped())
        key = key == 1 ? 2 : 1;
    return m_states[static_cast<size_t>(key)];
}

bool CInput::Answer(int key, bool result)
{
    // A wheel notch is consumed only by a query that answers true, so IsUpEdge on a wheel key
    // leaves the notch in place.
    if (result && (key == kWheelUp || key == kWheelDown))
        m_states[static_cast<size_t>(key)] = KEY_UP;
    return result;
}

bool CInput::IsDownEdge(int key)
{
    int s = QueryKey(key);
    return Answer(key, s == KEY_PRESSED);
}

bool CInput::IsUpEdge(int key)
{
    int s = QueryKey(key);
    return Answer(key, s == KEY_RELEASED);
}

bool CInput::IsDown(int key)
{
    int s = QueryKey(key);
    return Answer(key, s == KEY_PRESSED || s == KEY_HELD || s == KEY_REPEATING);
}

bool CInput::IsPush(int key)
{
    int s = QueryKey(key);
    return Answer(key, s == KEY_PRESSED || s == KEY_REPEATING);
}

void CInput::ComputePosition()
{
    if (m_positionValid)
        return;
    int32_t x = 0, y = 0;
    if (m_virtual) {
        x = m_virtualPosition.getX();
        y = m_virtualPosition.getY();
    } else {
        m_platform.GetMousePosition(x, y);
    }
    m_clientPosition = CPoint(x, y);
    // Game coordinates are round((client - offset) * scale): x=281, offset 80 and scale 0.5 give
    // 100.5 + 0.5, so 101.
    float gx = std::floor((static_cast<float>(x) - m_offsetX) * m_scale + 0.5f);
    float gy = std::floor((static_cast<float>(y) - m_offsetY) * m_scale + 0.5f);
    auto clamp = [](float v) {
        // NaN fails this test too and maps to INT32_MIN.
        if (!(v > -2147483648.0f))
            return INT32_MIN;
        if (v >= 2147483647.0f)
            return INT32_MAX;
        return static_cast<int32_t>(v);
    };
    m_gamePosition = CPoint(clamp(gx), clamp(gy));
    m_positionValid = true;
}

CPoint CInput::GetGamePosition()
{
    ComputePosition();
    return m_gamePosition;
}

CPoint CInput::GetClientPosition()
{
    ComputePosition();
    return m_clientPosition;
}

bool CInput::IsGamePositionIn(const IRect& rect)
{
    ComputePosition();
    int32_t x = m_gamePosition.getX();
    int32_t y = m_gamePosition.getY();
    return x >= rect.getX() && x <= rect.getRight() && y >= rect.getY() && y <= rect.getBottom();
}

bool CInput::IsClientPositionInWindow()
{
    // The engine's own pointer is inside the window whether or not the mouse is.
    if (!m_virtual && !m_platform.HasMouseFocus())
        return false;
    ComputePosition();
    int32_t w = 0, h = 0;
    m_platform.GetClientSize(w, h);
    int32_t x = m_clientPosition.getX();
    int32_t y = m_clientPosition.getY();
    // Both bounds are inclusive, so x == w still counts as inside.
    return x >= 0 && x <= w && y >= 0 && y <= h;
}

} // namespace quorvel
