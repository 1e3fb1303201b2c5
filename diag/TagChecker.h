// CTagChecker: the checks of a script's own text. What the parser reported (each
// at the line where the faulty element began) and what was wrong with its bytes;
// lines read as line tags that no tag.ini section configures; tags that are no
// built-in tag and no macro, attributes a tag does not take, required attributes
// left out (from the tag reference, interpreter/TagReference.h); handler
// attributes naming no tag a handler may run; if, loop, ruby and link left open
// or closed without opening; labels given twice; and macros that run on into the
// next one for want of a return.
#pragma once

#include "diag/LintContext.h"
#include "interpreter/TagReference.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CTagChecker {
public:
    explicit CTagChecker(SLintContext& context) : m_context(context) {}

    void Check(const SScript& script);

private:
    void CheckLineTags(const SScript& script, std::set<int32_t>& lineTagBlocks);
    void CheckTag(const SScript& script, size_t index, bool fromLineTag);
    void CheckHandler(const SScript& script, size_t index);
    void CheckNesting(const SScript& script);
    void CheckLabels(const SScript& script);
    void CheckMacroEnds(const SScript& script);
    // Whether a tag of this name runs at all: a built-in tag or a macro.
    bool IsKnown(const std::string& name);
    // What the reference says of a tag, looked up once per name.
    struct STagFacts {
        const STagEntry* entry = nullptr; // null: no built-in tag
        std::vector<std::string> required;
        std::unordered_map<std::string, bool> takes; // attribute names asked about so far
    };
    STagFacts& Facts(const std::string& name);
    const STagEntry* Entry(const std::string& name) { return Facts(name).entry; }
    bool TakesAttribute(STagFacts& facts, const std::string& attribute);
    std::string Show(const std::string& gameText) const { return m_context.files.ToDisplay(gameText); }

    SLintContext& m_context;
    std::unordered_map<std::string, STagFacts> m_facts;
};

} // namespace quorvel
