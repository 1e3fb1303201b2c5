// Scripted input: one event a line, "FRAME EVENT ARGS", '#' starts a comment.
// Compound events are expanded here ("click" is a move, a button down in its frame
// and the button up in the next one; a game-controller button becomes the key it
// stands for), so a backend only replays primitive events in frame order. Frame 0
// events apply during start-up (message-box answers).
#pragma once

#include "base/Status.h"
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

enum EInputAction : int {
    INPUT_MOVE,  // x, y
    INPUT_DOWN,  // key (virtual-key code; 1, 2, 4 are mouse buttons)
    INPUT_UP,    // key
    INPUT_WHEEL, // delta +120 / -120
    INPUT_TEXT,  // text (UTF-8)
    INPUT_CLOSE,
    INPUT_ANSWER, // yes
    INPUT_FOCUS,  // yes: gained, no: lost
    INPUT_STALL,  // x: milliseconds the clock jumps forward before the frame
};

struct SInputEvent {
    uint32_t frame = 0;
    int action = INPUT_MOVE;
    int key = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t delta = 0;
    bool yes = true;
    std::string text;
};

class CInputScript {
public:
    // Parses a script text. Lines that cannot be read are reported in the script
    // log (which also puts errors on standard error when the program asks it to)
    // with their line number, and skipped. Fails when any line was bad.
    CStatus Parse(const std::string& text, const std::string& sourceName);
    // Reads and parses a native file; fails when it cannot be read, with the
    // reason for the caller to report.
    CStatus Load(const std::string& nativePath);

    // Events sorted by frame; events of one frame keep their script order.
    const std::vector<SInputEvent>& GetEvents() const { return m_events; }

    // Virtual-key code for a key name (a number of two or more digits, one letter or
    // digit, or a named key); -1 when unknown.
    static int KeyFromName(const std::string& name);

private:
    std::vector<SInputEvent> m_events;
};

} // namespace quorvel
