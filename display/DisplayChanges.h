// The display's change counter. Everything that can alter what the screen shows
// advances it: a display object's property, pixels written into a surface, the
// shape of the layer tree, a message layer's text. The screen compares it with
// the value it saw when it last presented a frame, so a frame that would look
// exactly like the last one is neither composed nor presented. Counting too
// often only costs a redundant frame; a change that is not counted would leave
// a stale picture, so mutators count unconditionally where in doubt.
#pragma once

#include <cstdint>

namespace quorvel {

class CDisplayChanges {
public:
    static void Note() { ++s_count; }
    static uint64_t Count() { return s_count; }

private:
    // The engine draws and changes the display on its main thread only.
    static inline uint64_t s_count = 0;
};

} // namespace quorvel
