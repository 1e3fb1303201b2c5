// Fuzz target for the expression evaluator and the value conversions.
// Input layout: one byte selecting the character set (bit 0: UTF-8), then the
// expression. A few variables exist beforehand so that names resolve both ways.
#include "script/QelVariables.h"

#include <cstdint>
#include <string>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    int charset = (data[0] & 1) ? 2 : 0;
    std::string expression(reinterpret_cast<const char*>(data + 1), size - 1);
    CQelVariables vars(charset);
    vars.AddQuote('\'');
    vars.SetInt("f.a", 5);
    vars.SetString("f.name", "x");
    vars.SetString("f.hex", "0x7fffffff");
    vars.SetInt("f.min", INT32_MIN);
    vars.PushScope();
    vars.TopScope()->SetString("local", "-1");
    std::string result;
    vars.Evaluate(expression, result).Ignore(); // malformed input is expected; only crashes count
    CCompute::IsTrue(result);
    CVariant v;
    v.SetString(expression);
    v.GetInt();
    v.IsNumeric();
    return 0;
}
