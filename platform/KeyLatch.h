// CKeyLatch: remembers every press and release of the 256 virtual keys between two
// input samples, for a backend whose events arrive faster than the frames that
// sample them. Each sample reports at most one change per key, so a tap that
// began and ended between two samples reads as down in one frame and up in the
// next, and a second tap in the same gap follows in the frames after.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

class CKeyLatch {
public:
    // A key (virtual-key code 0-255) went down or up. Repeated presses of a key
    // already down and releases of a key already up change nothing.
    void Press(int key);
    void Release(int key);

    // Starts a frame: every key with changes not yet reported moves one change on.
    void Sample();
    // Whether the key reads as down in the current frame.
    bool IsDown(int key) const;

private:
    // A sustained burst beyond this many unreported changes drops whole taps
    // (a press and its release), so memory and catch-up time stay bounded.
    static constexpr uint8_t kMaxPending = 16;

    struct SKey {
        bool down = false;     // the state after the last event
        bool reported = false; // the state the current frame reads
        uint8_t pending = 0;   // changes between reported and down, alternating
    };
    void Change(int key, bool down);

    std::array<SKey, 256> m_keys{};
};

} // namespace quorvel
