// Text typed by the player on its way into game text: the keyboard delivers
// UTF-8, the game keeps its own character set, and Backspace removes one whole
// character however many bytes it takes in that set. Shared by both kinds of
// text entry (the input drawn in a message layer and the drawn edit box).
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

// The byte offset at which the last character of text begins (its size when the
// text is empty). Characters are read from the start, since a Shift_JIS trail
// byte may look like a lead or a single byte when read backwards.
size_t LastCharacterStart(const std::string& text, int charset);

// Removes the last character; true when there was none.
bool RemoveLastCharacter(std::string& text, int charset);

// Typed UTF-8 text in the game's character set (0 Shift_JIS, 1 EUC-JP, 2 UTF-8).
// Control characters, broken sequences and characters the set has no form for
// are dropped one by one, so the rest of the typed text still arrives.
std::string TypedTextToCharset(const std::string& utf8, int charset);

} // namespace quorvel
