// CScriptBlock: one parsed script element (text, label, tag or parse error) with
// its source line, name and ordered attribute map. The interpreter also builds
// blocks directly (the "@", "rp" and overflow text blocks).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorvel {

class CScriptBlock {
public:
    enum EKind : int32_t {
        KIND_TEXT = 0,
        KIND_LABEL = 1,
        KIND_TAG = 2,
        KIND_ERROR = 3,
    };

    using Attributes = std::map<std::string, std::string>;

    CScriptBlock() = default;
    CScriptBlock(int32_t kind, int32_t line, const std::string& name)
        : kind(kind), line(line), name(name)
    {
    }

    bool Has(const std::string& attr) const { return attributes.count(attr) != 0; }
    // The attribute's value, or "" when absent.
    const std::string& Get(const std::string& attr) const;

    int32_t kind = KIND_TAG;
    int32_t line = 0;
    std::string name;
    Attributes attributes;
};

} // namespace quorvel
