/*
 * Gives a parsed block attribute lookup, a one-line text form, and saving and loading as numbered
 * fields.
 */
#include "script/ScriptBlock.h"

#include "resources/Serializer.h"

namespace quorvel {

const std::string& CScriptBlock::Get(const std::string& attr) const
{
    static const std::string empty;
    auto it = attributes.find(attr);
    return it == attributes.end() ? empty : it->second;
}

std::string CScriptBlock::ToText() const
{
    // Tag blocks, and any kind outside the three named ones, take the default branch, which lists
    // attributes in the map's key order.
    switch (kind) {
    case KIND_TEXT:
        return "\\\\," + name;
    case KIND_LABEL:
        return "*," + name;
    case KIND_ERROR:
        return "`," + name;
    default: {
        std::string text = name;
        for (const auto& [attr, value] : attributes)
            text += "," + attr + "," + value;
        return text;
    }
    }
}

void CScriptBlock::Serialize(CSerializer& s) const
{
    // Serialize and Deserialize must use the same field numbers; otherwise saved blocks no longer
    // read back.
    s.Write(kind, 1);
    s.Write(line, 2);
    s.Write(name, 3);
    s.Write(attributes, 4);
}

void CScriptBlock::Deserialize(CSerializer& s)
{
    s.Read(kind, 1);
    s.Read(line, 2);
    s.Read(name, 3);
    s.Read(attributes, 4);
}

} // namespace quorvel
