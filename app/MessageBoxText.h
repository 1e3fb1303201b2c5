// Line breaking for the drawn message box. Text is broken at line feeds and wrapped
// to a width: Japanese text may break between any two characters, Latin text only
// after spaces, and a word wider than the whole line is cut where it overflows.
// Closing punctuation never starts a line and opening brackets never end one, as
// Japanese typesetting expects. Spaces at a wrap hang past the edge and are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);

// True for the characters of Japanese (and other East Asian) text, between which a
// line may break.
bool IsEastAsianWide(char32_t c);

// True when a line may break between a and b (b starting the next line).
bool IsLineBreakAllowed(char32_t a, char32_t b);

// Breaks text into lines no wider than maxWidth by the advances of its characters.
// A carriage return is dropped and a tab counts as a space.
std::vector<std::u32string> WrapText(const std::u32string& text, int32_t maxWidth,
                                     const std::function<int32_t(char32_t)>& advance);

} // namespace quorvel
