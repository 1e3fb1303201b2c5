// CCompute: the variable store with the expression evaluator used by '$'
// attributes, conditions, the var tag and the Lua bridge. Expressions are infix
// over integers and byte strings with the operators * / % + - < > <= >= == != &&
// ||, parentheses, quoted literals and variable names that may be composed from
// inner expressions ("f.item(f.i)").
//
// The evaluator keeps its own stack of open groups instead of recursing, so any
// nesting depth costs heap memory, never the machine stack.
#pragma once

#include "base/Status.h"

#include "script/Variables.h"

#include <string>

namespace quorvel {

class CCompute : public CVariables {
public:
    explicit CCompute(int charset = 0) : m_charset(charset) {}

    // Characters that open and close string literals (the interpreter uses "'").
    void AddQuote(char quote);
    void SetQuotes(const std::string& quotes);
    const std::string& GetQuotes() const { return m_quotes; }
    // 0 Shift_JIS or 2 UTF-8: multibyte characters in literals and names are
    // stepped over whole, so a trail byte never closes a literal or acts as '\'.
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }

    // The value of the expression as a string; "" when it is malformed (including
    // a division or remainder by zero).
    std::string Evaluate(const std::string& expression);
    // As above; fails when the expression is malformed (result then "").
    CStatus Evaluate(const std::string& expression, std::string& result);

    // Truth of an evaluated condition: the text read as a decimal integer (blanks
    // and a sign allowed) is not zero.
    static bool IsTrue(const std::string& result);

private:
    class CEvaluation;

    // True when the expression is one variable name that the general scan would
    // read whole: name bytes only, no leading digit, no quote character.
    bool IsPlainName(const std::string& expression) const;

    std::string m_quotes;
    bool m_quoteInNames = false; // a quote character is also a plain-name byte
    int m_charset;
};

} // namespace quorvel
