// CFps: the frame pacer. Time is kept in 1/1024 ms so that a 60 Hz period
// (17066.67 units) is held with whole-millisecond sleeps: the fraction left over
// each frame is carried into the next deadline. A late frame is updated but not
// rendered; a stall of more than about a second restarts the schedule instead of
// skipping a burst of renders; fast mode never waits.
#pragma once

#include <cstdint>

namespace quorvel {

class IPlatform;

class CFps {
public:
    // fps 0 means 60.
    CFps(IPlatform& platform, uint32_t fps);
    ~CFps();

    // Waits for the next frame slot and reads the frame time.
    void Wait();
    // The clock (ms) read at the last wait: the frame time handed to all updates.
    uint32_t GetTime() const { return m_time; }
    bool IsSkipFrame() const { return m_skip != 0; }
    void SetFast(bool fast) { m_fast = fast ? 1 : 0; }
    bool IsFast() const { return m_fast != 0; }
    // A non-zero rate replaces the stored one; the period is recomputed and the
    // schedule (mark, carry, skip and fast flags) cleared.
    void Reset(uint32_t fps);

    uint32_t GetFps() const { return m_fps; }
    uint32_t GetPeriod() const { return m_period; }
    int32_t GetCarry() const { return m_carry; }

private:
    IPlatform& m_platform;
    uint32_t m_fps = 60;
    uint32_t m_period = 0;
    uint32_t m_time = 0;
    uint32_t m_mark = 0; // 1/1024 ms; 0 = no previous frame
    int32_t m_carry = 0; // 1/1024 ms left (positive) or overdue (negative)
    uint8_t m_skip = 0;
    uint8_t m_fast = 0;
};

} // namespace quorvel
