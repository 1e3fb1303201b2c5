#include "script/Compute.h"

#include "base/Multibyte.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

enum EOp : uint8_t {
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_ADD,
    OP_SUB,
    OP_LT,
    OP_GT,
    OP_LE,
    OP_GE,
    OP_EQ,
    OP_NE,
    OP_AND,
    OP_OR,
    OP_NONE,
};

// The six precedence passes: 0 multiplicative ... 5 logical or.
int Level(EOp op)
{
    static const int levels[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 5};
    return levels[op];
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A byte that never ends a name nor starts another token: letters, digits, '_',
// '.' and every byte of a multibyte character.
bool IsPlainNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '.' || c >= 0x80;
}

// The operator starting at p (two-byte forms first), or OP_NONE. A single-byte
// operator followed by '=' is not an operator ("+=" begins a name). p points into
// a NUL-terminated text, so p[1] is always readable.
EOp OperatorAt(const char* p, size_t* length)
{
    char a = p[0];
    char b = a ? p[1] : 0;
    *length = 2;
    if (a == '&' && b == '&')
        return OP_AND;
    if (a == '|' && b == '|')
        return OP_OR;
    if (b == '=') {
        switch (a) {
        case '=':
            return OP_EQ;
        case '!':
            return OP_NE;
        case '<':
            return OP_LE;
        case '>':
            return OP_GE;
        default:
            return OP_NONE;
        }
    }
    *length = 1;
    switch (a) {
    case '*':
        return OP_MUL;
    case '/':
        return OP_DIV;
    case '%':
        return OP_MOD;
    case '+':
        return OP_ADD;
    case '-':
        return OP_SUB;
    case '<':
        return OP_LT;
    case '>':
        return OP_GT;
    default:
        return OP_NONE;
    }
}

// An operand is either a variable's own variant (so lazy conversions are cached
// on the variable) or a temporary value.
struct SOperand {
    CVariant* ref = nullptr;
    CVariant own;
    CVariant& Get() { return ref ? *ref : own; }
};

// One open parenthesis. namePart marks the parenthesis inside a composed name,
// whose value is appended to namePrefix when it closes.
struct SGroup {
    std::vector<SOperand> operands;
    std::vector<EOp> ops;
    bool expectOperand = true;
    int sign = 0;
    unsigned levels = 0;
    bool namePart = false;
    std::string namePrefix;
};

// The open groups of one evaluation. Groups, and the capacity of their lists,
// are kept for the next evaluation on this thread, so a typical expression
// allocates nothing; a nested evaluation (from an overridden lookup) gets a
// fresh pool of its own.
class CGroupStack {
public:
    CGroupStack() : m_pool(t_busy ? m_own : t_pool), m_ownsPool(!t_busy)
    {
        t_busy = true;
        Push();
    }
    ~CGroupStack()
    {
        if (m_pool.size() > kKeep)
            m_pool.resize(kKeep);
        if (m_ownsPool)
            t_busy = false;
    }
    CGroupStack(const CGroupStack&) = delete;
    CGroupStack& operator=(const CGroupStack&) = delete;

    SGroup& Push()
    {
        if (m_size == m_pool.size())
            m_pool.emplace_back();
        SGroup& g = m_pool[m_size++];
        g.operands.clear();
        g.ops.clear();
        g.expectOperand = true;
        g.sign = 0;
        g.levels = 0;
        g.namePart = false;
        g.namePrefix.clear();
        return g;
    }
    void Pop() { --m_size; }
    SGroup& Back() { return m_pool[m_size - 1]; }
    bool Empty() const { return m_size == 0; }

private:
    static constexpr size_t kKeep = 32;
    static thread_local std::vector<SGroup> t_pool;
    static thread_local bool t_busy;

    std::vector<SGroup> m_own;
    std::vector<SGroup>& m_pool;
    bool m_ownsPool;
    size_t m_size = 0;
};

thread_local std::vector<SGroup> CGroupStack::t_pool;
thread_local bool CGroupStack::t_busy = false;

uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// Applies one operator; the result replaces the left operand. Fails when the
// operation has no value (division or remainder by zero).
CStatus Apply(SOperand& left, EOp op, SOperand& right)
{
    CVariant& a = left.Get();
    CVariant& b = right.Get();
    int32_t n = 0;
    switch (op) {
    case OP_MUL:
        n = static_cast<int32_t>(U(a.GetInt()) * U(b.GetInt()));
        break;
    case OP_DIV:
    case OP_MOD: {
        int64_t x = a.GetInt();
        int64_t y = b.GetInt();
        if (y == 0)
            return CStatus::Fail();
        // 64-bit arithmetic: the one overflowing case, INT_MIN / -1, wraps to INT_MIN.
        n = static_cast<int32_t>(static_cast<uint32_t>(op == OP_DIV ? x / y : x % y));
        break;
    }
    case OP_ADD:
        if (a.IsNumeric() && b.IsNumeric()) {
            n = static_cast<int32_t>(U(a.GetInt()) + U(b.GetInt()));
        } else {
            // A concatenation past the string limit has no value, so a script that
            // doubles a string in a loop stops there instead of exhausting memory.
            const std::string& x = a.GetString();
            const std::string& y = b.GetString();
            if (CVariant::RefuseLength(uint64_t(x.size()) + y.size(), std::string(), "expression '+'"))
                return CStatus::Fail();
            std::string s;
            s.reserve(x.size() + y.size());
            s += x;
            s += y;
            left.ref = nullptr;
            left.own.SetString(s);
            return CStatus::Ok();
        }
        break;
    case OP_SUB:
        n = static_cast<int32_t>(U(a.GetInt()) - U(b.GetInt()));
        break;
    case OP_LT:
        n = a.GetInt() < b.GetInt();
        break;
    case OP_GT:
        n = a.GetInt() > b.GetInt();
        break;
    case OP_LE:
        n = a.GetInt() <= b.GetInt();
        break;
    case OP_GE:
        n = a.GetInt() >= b.GetInt();
        break;
    case OP_EQ:
    case OP_NE: {
        bool equal = (!a.IsString() && !b.IsString()) ? a.GetInt() == b.GetInt() : a.GetString() == b.GetString();
        n = (op == OP_EQ) == equal;
        break;
    }
    case OP_AND: {
        bool x = a.GetInt() != 0;
        bool y = b.GetInt() != 0;
        n = x && y;
        break;
    }
    case OP_OR: {
        bool x = a.GetInt() != 0;
        bool y = b.GetInt() != 0;
        n = x || y;
        break;
    }
    case OP_NONE:
        return CStatus::Fail();
    }
    left.ref = nullptr;
    left.own.SetInt(n);
    return CStatus::Ok();
}

// Reduces a complete group (operand, operator, operand, ...) in the six passes,
// each left to right, compacting the lists in place.
CStatus Reduce(SGroup& g, SOperand& out)
{
    std::vector<SOperand>& v = g.operands;
    std::vector<EOp>& o = g.ops;
    for (int level = 0; level < 6 && !o.empty(); ++level) {
        if (!(g.levels & (1u << level)))
            continue;
        size_t w = 0;
        size_t k = 0;
        for (size_t i = 0; i < o.size(); ++i) {
            if (Level(o[i]) == level) {
                if (Apply(v[w], o[i], v[i + 1]).Failed())
                    return CStatus::Fail();
            } else {
                o[k++] = o[i];
                ++w;
                if (w != i + 1)
                    v[w] = std::move(v[i + 1]);
            }
        }
        v.resize(w + 1);
        o.resize(k);
    }
    out = std::move(v[0]);
    return CStatus::Ok();
}

} // namespace

void CCompute::AddQuote(char quote)
{
    if (m_quotes.find(quote) == std::string::npos)
        SetQuotes(m_quotes + quote);
}

void CCompute::SetQuotes(const std::string& quotes)
{
    m_quotes = quotes;
    m_quoteInNames = false;
    for (char quote : m_quotes)
        m_quoteInNames = m_quoteInNames || IsPlainNameByte(static_cast<unsigned char>(quote));
}

bool CCompute::IsTrue(const std::string& result)
{
    return std::strtoll(result.c_str(), nullptr, 10) != 0;
}

std::string CCompute::Evaluate(const std::string& expression)
{
    std::string result;
    Evaluate(expression, result).Ignore(); // a malformed expression gives "", as documented
    return result;
}

bool CCompute::IsPlainName(const std::string& expression) const
{
    // A quote character among the name bytes is left to the scan, which knows
    // where it counts (only at the start of a multibyte unit).
    if (m_quoteInNames || expression.empty() || IsDigit(static_cast<unsigned char>(expression[0])))
        return false;
    for (char c : expression)
        if (!IsPlainNameByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

CStatus CCompute::Evaluate(const std::string& expression, std::string& result)
{
    result.clear();
    // A lone variable name, the commonest expression by far, is read directly:
    // the same lookup, and the same definition of an undefined name as 0, that the
    // scan below comes to for it.
    if (IsPlainName(expression)) {
        CVariant* variable = Find(expression);
        if (!variable) {
            SetInt(expression, 0);
            variable = Find(expression);
        }
        result = variable ? variable->GetString() : CVariant().GetString();
        return CStatus::Ok();
    }
    // The expression ends at its first NUL, as every text coming from a script does.
    const char* p = expression.c_str();
    const char* const textEnd = p + std::char_traits<char>::length(p);

    CGroupStack groups;
    std::string name;
    bool inName = false;
    bool ended = false;

    auto isQuote = [&](unsigned char c) { return c != 0 && m_quotes.find(static_cast<char>(c)) != std::string::npos; };
    auto unit = [&](const char* q) { return MultibyteUnitLength(q, textEnd, m_charset); };
    auto pushOperand = [&](SOperand&& operand) {
        SGroup& g = groups.Back();
        if (!g.expectOperand)
            return CStatus::Fail(); // two operands in a row
        g.operands.push_back(std::move(operand));
        g.expectOperand = false;
        return CStatus::Ok();
    };

    for (;;) {
        if (inName) {
            // A name runs to a blank, an operator or ')'; '(' composes it.
            for (;;) {
                unsigned char c = static_cast<unsigned char>(*p);
                if (c == 0 || IsBlank(c) || c == '(' || c == ')')
                    break;
                if (isQuote(c))
                    return CStatus::Fail();
                size_t length;
                if (OperatorAt(p, &length) != OP_NONE)
                    break;
                size_t n = unit(p);
                name.append(p, n);
                p += n;
            }
            if (*p == '(') {
                ++p;
                std::string prefix = std::move(name);
                name.clear();
                SGroup& part = groups.Push();
                part.namePart = true;
                part.namePrefix = std::move(prefix);
                inName = false;
                continue;
            }
            inName = false;
            SOperand operand;
            operand.ref = Find(name);
            if (!operand.ref) {
                // Reading an undefined variable defines it as 0.
                SetInt(name, 0);
                operand.ref = Find(name);
            }
            name.clear();
            if (pushOperand(std::move(operand)).Failed())
                return CStatus::Fail();
            continue;
        }

        unsigned char c = static_cast<unsigned char>(*p);
        bool close = false;
        if (ended || c == 0) {
            ended = true;
            close = true;
        } else if (c == ')') {
            ++p;
            close = true;
        }
        if (close) {
            SGroup& g = groups.Back();
            if (g.expectOperand)
                return CStatus::Fail(); // empty group, or an operator without its right operand
            SOperand value;
            if (Reduce(g, value).Failed())
                return CStatus::Fail();
            bool namePart = g.namePart;
            std::string prefix = std::move(g.namePrefix);
            groups.Pop();
            if (groups.Empty()) {
                result = value.Get().GetString();
                return CStatus::Ok();
            }
            if (namePart) {
                name = std::move(prefix);
                name += value.Get().GetString();
                inName = true;
            } else if (pushOperand(std::move(value)).Failed()) {
                return CStatus::Fail();
            }
            continue;
        }

        if (IsBlank(c)) {
            ++p;
            continue;
        }
        if (c == '(') {
            ++p;
            if (!groups.Back().expectOperand)
                return CStatus::Fail();
            groups.Push();
            continue;
        }
        if (isQuote(c)) {
            const char* q = p + 1;
            std::string text;
            bool closed = false;
            while (*q != 0) {
                if (static_cast<unsigned char>(*q) == c) {
                    closed = true;
                    ++q;
                    break;
                }
                if (*q == '\\') {
                    // The backslash stays in the value and protects what follows.
                    text += *q++;
                    if (*q == 0)
                        break;
                }
                size_t n = unit(q);
                text.append(q, n);
                q += n;
            }
            if (!closed) {
                // An unterminated literal is dropped and ends the expression.
                p = textEnd;
                ended = true;
                continue;
            }
            p = q;
            SOperand operand;
            operand.own.SetString(text);
            if (pushOperand(std::move(operand)).Failed())
                return CStatus::Fail();
            continue;
        }
        if (IsDigit(c)) {
            int base = 10;
            if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
                base = 16;
                p += 2;
            }
            // Saturating at the 32-bit signed range; the sign (if any) was
            // recorded by the operator rule below.
            uint64_t value = 0;
            for (; base == 16 ? IsHexDigit(static_cast<unsigned char>(*p)) : IsDigit(static_cast<unsigned char>(*p));
                 ++p) {
                unsigned char d = static_cast<unsigned char>(*p);
                int digit = IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
                if (value <= 0x80000000ull)
                    value = value * base + digit;
            }
            SGroup& g = groups.Back();
            bool negative = g.sign < 0;
            g.sign = 0;
            int64_t signedValue = negative ? -static_cast<int64_t>(std::min<uint64_t>(value, 0x80000000ull))
                                           : static_cast<int64_t>(std::min<uint64_t>(value, 0x7FFFFFFFull));
            SOperand operand;
            operand.own.SetInt(static_cast<int32_t>(signedValue));
            if (pushOperand(std::move(operand)).Failed())
                return CStatus::Fail();
            continue;
        }
        size_t length;
        EOp op = OperatorAt(p, &length);
        if (op != OP_NONE) {
            p += length;
            SGroup& g = groups.Back();
            if (g.expectOperand) {
                // A sign is allowed only directly before a number literal.
                const char* q = p;
                while (IsBlank(static_cast<unsigned char>(*q)))
                    ++q;
                if ((op != OP_ADD && op != OP_SUB) || g.sign != 0 || !IsDigit(static_cast<unsigned char>(*q)))
                    return CStatus::Fail();
                g.sign = op == OP_SUB ? -1 : 1;
                continue;
            }
            g.ops.push_back(op);
            g.levels |= 1u << Level(op);
            g.expectOperand = true;
            continue;
        }
        inName = true;
    }
}

} // namespace quorvel
