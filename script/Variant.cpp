/*
 * Converts a script value between its integer and string forms and provides text tests and the
 * string-length guard. GetString and GetInt fill in the other form lazily and mark it with
 * m_converted, and each setter clears that flag so the next read recomputes it. ToInt and
 * IsNumericText are the text rules behind GetInt and IsNumeric.
 */
#include "script/Variant.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"

namespace quorvel {

namespace {

bool IsHexPrefixed(const std::string& s)
{
    return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

int DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // 99 is above every base used, so any other byte stops the loops that compare a digit value
    // against 16 or against the base.
    return 99;
}

} // namespace

// Reads like the C library's unsigned conversion on a 32-bit platform: leading
// white space, an optional sign, the digits; an overflow gives all bits set, and
// a '-' negates the unsigned value. A NUL ends the text.
int32_t CVariant::ToInt(const std::string& text)
{
    // The base is decided on the raw text, before blanks and the sign are skipped, so " 0x1F" and
    // "-0x1F" are read in base 10 and stop at the 'x', giving 0.
    const int base = IsHexPrefixed(text) ? 16 : 10;
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads the '0', stops
    // at 'x' and gives 0.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(static_cast<unsigned char>(p[2])) < 16)
        p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(static_cast<unsigned char>(*p)) < base; ++p) {
        value = value * base + DigitValue(static_cast<unsigned char>(*p));
        // Saturating at 0xFFFFFFFF keeps the 64-bit accumulator from wrapping on long digit runs:
        // "4294967296" gives all bits set, which reads back as -1.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    uint32_t result = static_cast<uint32_t>(value);
    // The negation is done in unsigned arithmetic: "-5" gives 0u - 5, which is -5 as int32.
    if (negative && !overflow)
        result = 0u - result;
    return static_cast<int32_t>(result);
}

bool CVariant::RefuseLength(uint64_t bytes, const std::string& where, const char* what)
{
    if (bytes <= kMaxStringBytes)
        return false;
    CScriptLog::Instance().Write(1, where + what + ": a string of " + std::to_string(bytes)
                                        + " bytes would pass the limit of " + std::to_string(kMaxStringBytes)
                                        + " bytes; it is not built.");
    return true;
}

bool CVariant::IsNumericText(const std::string& s)
{
    size_t i = 0;
    if (IsHexPrefixed(s)) {
        for (i = 2; i < s.size(); ++i)
            if (DigitValue(static_cast<unsigned char>(s[i])) >= 16)
                return false;
        return true;
    }
    if (!s.empty() && s[0] == '-')
        i = 1;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

const std::string& CVariant::GetString()
{
    // An integer's decimal text is built once and then served from m_text until a setter clears
    // m_converted.
    if (!m_isString && !m_converted) {
        m_text = std::to_string(m_number);
        m_converted = true;
    }
    return m_text;
}

int32_t CVariant::GetInt()
{
    if (m_isString && !m_converted) {
        m_number = ToInt(m_text);
        m_converted = true;
    }
    return m_number;
}

void CVariant::SetString(const std::string& text)
{
    m_text = text;
    m_isString = true;
    m_converted = false;
}

void CVariant::SetInt(int32_t n)
{
    m_number = n;
    m_isString = false;
    m_converted = false;
}

bool CVariant::IsNumeric() const
{
    return !m_isString || IsNumericText(m_text);
}

} // namespace quorvel
