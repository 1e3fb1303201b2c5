// Fuzz target for the script tokenizer and the tag-configuration parser.
// Input layout: one flag byte (bits 0-1 character set, bit 2 "a tag.ini is
// present", bit 3 "line tags use the prefix '#'"), then the tag.ini text up to the
// first NUL (when present), then the script.
#include "script/QelParser.h"
#include "script/ScriptStore.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    int charset = flags & 3;
    if (charset == 3)
        charset = 2;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string ini;
    bool hasIni = (flags & 4) != 0;
    if (hasIni) {
        size_t nul = rest.find('\0');
        ini = rest.substr(0, nul);
        rest = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    }
    CQelParser parser(charset, hasIni ? &ini : nullptr);
    if (flags & 8)
        parser.SetLineTag(true, '#');
    parser.Parse(rest.c_str());
    for (const CScriptBlock& block : parser.Blocks()) {
        if (block.kind < 0 || block.kind > 3 || block.line < 1)
            std::abort();
    }
    if (parser.GetLine() != 0)
        std::abort();

    // The same bytes through the loading step (labels, [lua] handling).
    CScriptStore store;
    store.SetCharset(charset);
    store.SetLogger(nullptr);
    store.LoadText("fuzz.iet", rest).Ignore(); // failing is an expected outcome
    return 0;
}
