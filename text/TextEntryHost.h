// ITextEntryHost: what a text entry (CIme, CTextField) needs of the game window
// it lives in: the window's messages while it is open, the platform's text input
// (typed text and input-method composition arrive only while it is on, and the
// input method places its own windows near the given caret), the mapping from
// game pixels to window pixels and the frame clock. The interpreter provides it
// over the application's window; tests provide a double.
#pragma once

#include "base/Geometry.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>

namespace quorvel {

class ITextEntryHost {
public:
    // Returns true when the message was not handled (processing goes on).
    using MessageHook = std::function<bool(const SPlatformEvent& message)>;

    virtual ~ITextEntryHost() = default;
    // The window's messages go to hook (one per owner) until it is removed.
    virtual void AddMessageHook(const void* owner, MessageHook hook) = 0;
    virtual void RemoveMessageHook(const void* owner) = 0;
    // Text input on, with the caret's rectangle in window pixels, or off.
    virtual void StartTextInput(const CRect& caret) = 0;
    virtual void StopTextInput() = 0;
    // A rectangle of game pixels in window pixels, through the screen's fit.
    virtual CRect GameToWindow(const CRect& game) const = 0;
    // Milliseconds of the frame clock.
    virtual uint32_t Now() const = 0;
};

} // namespace quorvel
