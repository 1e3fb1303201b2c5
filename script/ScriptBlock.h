// CScriptBlock: one parsed script element (text, label, tag or parse error) with
// its source line, name and ordered attribute map. The interpreter also builds
// blocks directly (the "@", "rp" and overflow text blocks). Blocks are saved with
// a game (the caret's inserted queue, handler blocks, page records) as numbered
// fields: 1 kind, 2 line, 3 name, 4 attributes.
#pragma once

#include "resources/Serializable.h"

#include <cstdint>
#include <map>
#include <string>

namespace quorvel {

class CScriptBlock : public ISerializable {
public:
    enum EKind : int32_t {
        KIND_TEXT = 0,
        KIND_LABEL = 1,
        KIND_TAG = 2,
        KIND_ERROR = 3,
    };

    using Attributes = std::map<std::string, std::string>;

    CScriptBlock() = default;
    CScriptBlock(int32_t kind, int32_t line, const std::string& name) : kind(kind), line(line), name(name) {}

    bool Has(const std::string& attr) const { return attributes.count(attr) != 0; }
    // The attribute's value, or "" when absent.
    const std::string& Get(const std::string& attr) const;

    // The one-line text form the tag tag reads back: two backslashes and ",text" for text, "*,label"
    // for a label, "name,attr,value,..." in attribute order for a tag and
    // "`,message" for an error. Commas inside texts and values are not escaped.
    std::string ToText() const;

    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

    int32_t kind = KIND_TAG;
    int32_t line = 0;
    std::string name;
    Attributes attributes;
};

} // namespace quorvel
