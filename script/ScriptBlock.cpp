#include "script/ScriptBlock.h"

namespace quorvel {

const std::string& CScriptBlock::Get(const std::string& attr) const
{
    static const std::string empty;
    auto it = attributes.find(attr);
    return it == attributes.end() ? empty : it->second;
}

} // namespace quorvel
