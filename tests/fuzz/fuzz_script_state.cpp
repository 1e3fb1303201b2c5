// Fuzz target for restoring script state from save data: the variable store and
// script blocks read from arbitrary bytes, then written again.
#include "resources/Serializer.h"
#include "script/QelVariables.h"
#include "script/ScriptBlock.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CSerializer s;
        s.Load(data, size);
        CQelVariables vars(0);
        vars.Deserialize(s);
        vars.Evaluate("f.a + 1");
        CSerializer out;
        vars.Serialize(out);
        out.Finish();
    }
    {
        CSerializer s;
        s.Load(data, size);
        std::vector<CScriptBlock> blocks;
        s.Read(blocks, 1);
        CSerializer out;
        out.Write(blocks, 1);
        out.Finish();
    }
    return 0;
}
