// What the interpreter needs of the current message layer: add text, start and
// finish the reveal, and learn when the reveal and the clearing animation are
// done. The text subsystem implements it; tests may supply a double.
#pragma once

#include <string>

namespace quorvel {

class IMessageLayerPort {
public:
    virtual ~IMessageLayerPort() = default;

    // Lays text out in the current message layer. Returns the number of bytes that
    // fitted; fewer than text.size() means the layer overflowed.
    virtual size_t AddText(const std::string& text) = 0;
    // Starts the reveal of the text added since the last wait: with the in-tween set,
    // or with the empty set (everything visible at once) when `instant`.
    virtual void ApplyTweens(bool instant) = 0;
    virtual bool IsRevealDone() = 0;
    virtual void FinishReveal() = 0;
    // The clearing animation of the previous page has ended.
    virtual bool IsOutDone() = 0;
    // The click-wait glyph.
    virtual void ShowGlyph() = 0;
    virtual void HideGlyph() = 0;
};

} // namespace quorvel
