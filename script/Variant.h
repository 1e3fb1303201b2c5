// CVariant: a script value, a 32-bit integer or a byte string. The other form is
// computed on first use and cached until the value changes, so a variable that
// is only ever read as a number is converted once.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class CVariant {
public:
    CVariant() = default;
    virtual ~CVariant() = default;
    CVariant(const CVariant&) = default;
    CVariant& operator=(const CVariant&) = default;
    CVariant(CVariant&&) = default;
    CVariant& operator=(CVariant&&) = default;

    // The decimal form of an integer (cached), or the string.
    virtual const std::string& GetString();
    // The integer, or the string read as an unsigned 32-bit number (cached): base 16
    // after a leading "0x"/"0X", otherwise base 10, stopping at the first invalid
    // byte, so "abc" is 0 and "-5" is -5.
    virtual int32_t GetInt();
    virtual void SetString(const std::string& text);
    virtual void SetInt(int32_t n);
    virtual bool IsString() const { return m_isString; }
    // An integer, or a string made only of digits (after one optional '-') or of
    // hexadecimal digits after "0x". "", "-" and "0x" count as numeric.
    virtual bool IsNumeric() const;
    // The string form without touching the cache (for const readers such as saving).
    std::string ToString() const { return (m_isString || m_converted) ? m_text : std::to_string(m_number); }
    // The same text without a copy; an integer's digits are written to `digits`
    // (room for kDigitsRoom bytes), which must outlive the view.
    static constexpr size_t kDigitsRoom = 12;
    std::string_view View(char* digits) const
    {
        if (m_isString || m_converted)
            return m_text;
        return {digits, static_cast<size_t>(std::to_chars(digits, digits + kDigitsRoom, m_number).ptr - digits)};
    }

    // The string-to-integer rule of GetInt, for callers that hold plain text.
    static int32_t ToInt(const std::string& text);
    static bool IsNumericText(const std::string& text);

    // True when a string value of `bytes` would pass kMaxStringBytes; the refusal
    // is then reported at level 1, the message starting with `where` ("file(line): "
    // or empty) and naming what was being built.
    static bool RefuseLength(uint64_t bytes, const std::string& where, const char* what);

private:
    bool m_isString = false;
    bool m_converted = false;
    std::string m_text;
    int32_t m_number = 0;
};

} // namespace quorvel
