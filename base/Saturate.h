// Saturating integer helpers: script and attribute values are 32-bit, and
// arithmetic on values a script chose must clamp at the ends of that range
// instead of overflowing.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace quorvel {

constexpr int32_t SaturateInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

constexpr int32_t SaturatingAdd(int32_t a, int32_t b)
{
    return SaturateInt32(int64_t(a) + b);
}
constexpr int32_t SaturatingSub(int32_t a, int32_t b)
{
    return SaturateInt32(int64_t(a) - b);
}
constexpr int32_t SaturatingMul(int32_t a, int32_t b)
{
    return SaturateInt32(int64_t(a) * b);
}
constexpr int32_t SaturatingNegate(int32_t a)
{
    return SaturateInt32(-int64_t(a));
}

// A decimal attribute value as an integer: leading blanks (space, tab, line
// breaks), an optional sign, then digits up to the first other byte. No digits
// gives 0; a value outside 32 bits gives INT32_MIN or INT32_MAX.
constexpr int32_t ParseInt32Saturated(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Accumulated up to one past INT32_MAX, which is INT32_MIN's magnitude.
    constexpr int64_t kCap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kCap)
            magnitude = kCap;
    }
    return SaturateInt32(negative ? -magnitude : magnitude);
}

} // namespace quorvel
