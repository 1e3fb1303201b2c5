// Tweens: integer property animations with an easing curve, delay, repetition and
// back-and-forth play, and queues that play tweens one after another. The setter
// writes the property; the completion runs once when a tween ends normally or is
// completed early.
#pragma once

#include "base/Engine.h"
#include "display/Easing.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

namespace quorvel {

class ITween {
public:
    virtual ~ITween() = default;
    // Advances to `now` (ms); true when finished.
    virtual bool update(uint32_t now) = 0;
    // Ends without touching the property and without the completion.
    virtual void stop() = 0;
    // Sets the end value, ends and runs the completion.
    virtual void complete() = 0;
};

template <typename T> class TTween : public ITween {
public:
    using Setter = std::function<void(T)>;
    using Completion = std::function<void()>;

    TTween(Setter setter, double from, double to, int32_t msec, int32_t delay = 0)
        : m_from(from), m_to(to), m_msec(msec), m_delay(delay), m_setter(std::move(setter))
    {
    }

    void SetEase(int32_t ease) { m_ease = ease; }
    void SetOvershoot(double overshoot) { m_overshoot = overshoot; }
    void SetPeriod(double period) { m_period = period; }
    void SetRepeat(int32_t repeat) { m_repeat = repeat; }
    void SetYoyo(int32_t yoyo) { m_yoyo = yoyo; }
    void SetCompletion(Completion completion) { m_completion = std::move(completion); }

    bool IsDone() const { return m_done; }
    bool IsReversed() const { return m_reversed; }
    double GetFrom() const { return m_from; }
    double GetTo() const { return m_to; }

    bool update(uint32_t now) override
    {
        if (m_done)
            return true;
        if (m_start == 0) {
            m_start = now + static_cast<uint32_t>(m_delay);
            m_end = m_start + static_cast<uint32_t>(m_msec);
        }
        double value;
        if (now <= m_start) {
            value = m_from;
        } else if (now < m_end) {
            double t = static_cast<double>(now - m_start);
            double d = static_cast<double>(m_end - m_start);
            value = Ease(m_ease, t, m_from, m_to - m_from, d, m_overshoot, m_period);
        } else {
            value = m_to;
        }
        if (m_setter)
            m_setter(ToValue(value));
        if (value != m_to)
            return false;
        if (m_repeat != 0) {
            uint32_t oldStart = m_start;
            m_start = m_end;
            m_end = 2 * m_end - oldStart;
            if (m_repeat != -1)
                --m_repeat;
            return false;
        }
        if (m_yoyo != 0) {
            std::swap(m_from, m_to);
            m_reversed = !m_reversed;
            uint32_t oldStart = m_start;
            m_start = m_end;
            m_end = 2 * m_end - oldStart;
            if (m_yoyo != -1)
                --m_yoyo;
            return false;
        }
        Finish();
        return true;
    }

    void stop() override { m_done = true; }

    void complete() override
    {
        if (m_done)
            return;
        // The end value given at creation: the current `from` while reversed.
        double end = m_reversed ? m_from : m_to;
        if (m_setter)
            m_setter(ToValue(end));
        Finish();
    }

private:
    void Finish()
    {
        m_done = true;
        if (m_completion) {
            // The completion may destroy whatever owns this tween's target; take it
            // out first so it runs exactly once.
            Completion completion = std::move(m_completion);
            m_completion = nullptr;
            completion();
        }
    }

    int32_t m_ease = EASE_LINEAR;
    double m_overshoot = 0.0;
    double m_period = 0.0;
    // Eases that overshoot may pass the ends of an integer type: the value clamps.
    static T ToValue(double v)
    {
        if constexpr (std::is_integral_v<T>) {
            if (!(v > double(std::numeric_limits<T>::min())))
                return std::numeric_limits<T>::min();
            if (!(v < double(std::numeric_limits<T>::max())))
                return std::numeric_limits<T>::max();
        }
        return static_cast<T>(v);
    }

    double m_from;
    double m_to;
    int32_t m_msec;
    int32_t m_delay;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int32_t m_repeat = 0;
    int32_t m_yoyo = 0;
    bool m_reversed = false;
    Setter m_setter;
    Completion m_completion;
    bool m_done = false;
};

// Tweens played one after another; each one's delay counts from the end of the
// previous one, since a tween's clock starts at its first update.
class CTweenQueue : public ITween {
public:
    void Push(std::unique_ptr<ITween> tween) { m_queue.push_back(std::move(tween)); }
    bool empty() const { return m_queue.empty(); }
    size_t size() const { return m_queue.size(); }

    bool update(uint32_t now) override;
    void stop() override;
    void complete() override;

private:
    std::deque<std::unique_ptr<ITween>> m_queue;
};

// The process-wide registry of live tweens, ticked once per frame before input and
// the screen. Handles count up from 0 and are never reused.
class CTweenRegistry : public IEngineService {
public:
    static CTweenRegistry& Instance();
    // Destroys every registered tween (at exit).
    static void Destroy();

    int32_t RegisterTween(std::unique_ptr<ITween> tween);
    // Updates every tween; those that finished are deleted after the pass.
    void tick(uint32_t now);
    bool isLive(int32_t handle) const;
    void stopHandle(int32_t handle);
    void completeHandle(int32_t handle);
    size_t size() const;
    void clear();

private:
    struct SImpl;
    CTweenRegistry();
    ~CTweenRegistry() override;
    std::unique_ptr<SImpl> m_impl;
};

} // namespace quorvel
