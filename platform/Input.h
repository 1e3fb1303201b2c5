// CInput: the engine's polled keyboard and mouse state, sampled once per frame.
// Every consumer in a frame sees the same edges: a key is pressed (1), held (2),
// held past the repeat delay (3), released (4) or up (0). The wheel arrives as two
// pseudo keys, 136 up and 137 down, that the first query to see them consumes.
// Queries answer false while another window is in front, and for the mouse
// buttons while the pointer is outside the client area.
#pragma once

#include "base/Engine.h"
#include "base/Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

class IPlatform;

class CInput : public IEngineService {
public:
    enum EKeyState : int32_t {
        KEY_UP = 0,
        KEY_PRESSED = 1,
        KEY_HELD = 2,
        KEY_REPEATING = 3,
        KEY_RELEASED = 4,
    };
    static constexpr int kWheelUp = 136;
    static constexpr int kWheelDown = 137;

    // The process-wide input state, created for the main window on first access.
    static CInput& Instance(IPlatform& platform);
    // The existing instance or null.
    static CInput* Get();
    static void Destroy();

    explicit CInput(IPlatform& platform);

    // Samples every key at frame time t (ms) and invalidates the mouse position.
    void Update(uint32_t t);
    // One wheel notch: marks pseudo key 136 (up) or 137 (down).
    void Wheel(bool up);

    bool IsDownEdge(int key);
    bool IsDecide(int key) { return IsDownEdge(key); }
    bool IsUpEdge(int key);
    bool IsDown(int key);
    // Pressed now, or held for longer than the repeat delay.
    bool IsPush(int key);

    CPoint GetGamePosition();
    CPoint GetClientPosition();
    bool IsGamePositionIn(const IRect& rect);
    bool IsClientPositionInWindow();

    void SetScale(float scale) { m_scale = scale; }
    void SetOffset(float x, float y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }

    // A pointer placed by the engine (keyboard reach), in client pixels. It stands
    // in for the mouse, inside the window, until the mouse itself moves.
    void SetVirtualPointer(int32_t x, int32_t y);
    void ClearVirtualPointer();
    bool HasVirtualPointer() const { return m_virtual; }
    // A left click delivered by the engine: the left button reads as pressed in
    // this frame and as released in the next.
    void PressLeftButton();
    // Takes a key's press of this frame away from the later queries (it reads as held).
    void Swallow(int key);

    int32_t GetKeyState(int key) const { return key >= 0 && key < 256 ? m_states[static_cast<size_t>(key)] : 0; }

private:
    // Applies the rules common to all queries and returns the state to test, or -1
    // when the query must answer false.
    int QueryKey(int key);
    bool Answer(int key, bool result);
    void ComputePosition();

    int32_t m_repeatDelay = 500;
    std::array<int32_t, 256> m_states{};
    std::array<uint32_t, 256> m_pressTimes{};
    bool m_positionValid = false;
    CPoint m_gamePosition;
    CPoint m_clientPosition;
    float m_scale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    bool m_virtual = false;
    CPoint m_virtualPosition;
    CPoint m_virtualAnchor; // where the mouse was when the pointer was placed
    IPlatform& m_platform;
};

} // namespace quorvel
