#include "app/Fps.h"

#include "platform/Platform.h"

namespace quorvel {

namespace {
// A gap longer than this (about one second, in 1/1024 ms) is a stall, not lateness.
constexpr uint32_t kStallLimit = 1023999;
} // namespace

CFps::CFps(IPlatform& platform, uint32_t fps) : m_platform(platform)
{
    // The millisecond clock and sleep of the platform have 1 ms resolution already;
    // nothing needs raising for the run.
    Reset(fps == 0 ? 60 : fps);
}

CFps::~CFps() = default;

void CFps::Reset(uint32_t fps)
{
    if (fps != 0)
        m_fps = fps;
    m_period = 1024000u / m_fps;
    m_mark = 0;
    m_carry = 0;
    m_skip = 0;
    m_fast = 0;
}

void CFps::Wait()
{
    if (m_fast) {
        m_time = m_platform.GetTicks();
        m_mark = 0;
        m_skip = 0;
        return;
    }
    if (m_mark == 0) {
        m_time = m_platform.GetTicks();
        m_mark = m_time << 10;
        m_skip = 0;
        return;
    }
    m_time = m_platform.GetTicks();
    uint32_t now = m_time << 10;
    // Unsigned, so a clock that went backwards also counts as a stall.
    if (now - m_mark > kStallLimit) {
        Reset(m_fps);
        m_mark = now;
        return;
    }
    // The clock in 1/1024 ms wraps every 70 minutes; the difference is taken in
    // 32-bit wrapping arithmetic so the wrap does not disturb the schedule.
    int32_t remaining = static_cast<int32_t>(m_period + m_mark + static_cast<uint32_t>(m_carry) - now);
    // Updates that are slower than the period on every frame would let the overdue
    // time grow without end until the 32-bit carry wrapped into a sleep of half an
    // hour; more than a second behind restarts the schedule like a stall does.
    if (remaining < -static_cast<int32_t>(kStallLimit)) {
        Reset(m_fps);
        m_mark = now;
        return;
    }
    if (remaining < 0) {
        m_mark = now;
        m_carry = remaining;
        m_skip = 1;
        return;
    }
    if (remaining >= 1024) {
        m_platform.Sleep(static_cast<uint32_t>(remaining) / 1024u);
        m_time = m_platform.GetTicks();
        uint32_t after = m_time << 10;
        m_mark = after;
        remaining -= static_cast<int32_t>(after - now);
    } else {
        m_mark = now;
    }
    m_carry = remaining;
    m_skip = 0;
}

} // namespace quorvel
