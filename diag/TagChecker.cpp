/*
 * Checks one parsed script and adds its findings to the shared report. Parser notes come first.
 * Then line tags, each tag block against the tag reference, handler names, paired tags, duplicate
 * labels, and, in a macro file, macro bodies that run on into the next one. CheckLineTags must run
 * before the tag loop, because it records which blocks came from line tags, and CheckTag skips
 * those. Facts keeps one reference lookup per tag name, and each entry also remembers attribute
 * lookups. As a result, a name seen many times costs one lookup.
 */
#include "diag/TagChecker.h"

#include "interpreter/TagReference.h"

#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

namespace quorvel {

namespace {

// The engine's message for an unknown tag. It is shared by the line tag, tag and handler findings.
const char kUnknownTag[] = "未知のタグ、または未定義のマクロです。";

// A tag that opens a part of the script and the tag that closes it.
struct SPair {
    const char* open;
    const char* close;
    bool nests;        // whether the part may hold another of its kind
    const char* twice; // the engine's message for one inside another (when it does not nest)
    const char* stray; // the engine's message for a closing tag with nothing open
};

// The order matters: else and elseif are mapped to index 0 in PairTags, so "if" must stay first.
// The ruby and link entries set nests to false, so CheckNesting rejects a second open while one is
// still open.
const SPair kPairs[] = {
    {"if", "/if", true, "", ""},
    {"loop", "/loop", true, "", ""},
    {"ruby", "/ruby", false, "rubyタグは二重にできません。", "対になるrubyタグが見つかりません。"},
    {"link", "/link", false, "", ""},
};

// How a paired tag acts on its pair's stack in CheckNesting: open pushes, middle only needs
// something open, close pops.
enum ERole {
    ROLE_OPEN,
    ROLE_MIDDLE, // else and elseif: inside an if only
    ROLE_CLOSE,
};

struct SPairTag {
    size_t pair; // index in kPairs
    ERole role;
};

// The tags of every pair by name, so that one look at a block's name tells.
const std::unordered_map<std::string, SPairTag>& PairTags()
{
    // Built once, on the first call, from kPairs plus else and elseif. Every later call returns
    // the same map.
    static const std::unordered_map<std::string, SPairTag> tags = [] {
        std::unordered_map<std::string, SPairTag> t;
        for (size_t i = 0; i < std::size(kPairs); ++i) {
            t[kPairs[i].open] = {i, ROLE_OPEN};
            t[kPairs[i].close] = {i, ROLE_CLOSE};
        }
        // Index 0 is "if" in kPairs, so these two only need an open if.
        t["else"] = {0, ROLE_MIDDLE};
        t["elseif"] = {0, ROLE_MIDDLE};
        return t;
    }();
    return tags;
}

// Only tag blocks match, so a label with the same name never counts as a return, jump or exit.
bool IsTag(const CScriptBlock& block, const char* name)
{
    return block.kind == CScriptBlock::KIND_TAG && block.name == name;
}

} // namespace

void CTagChecker::Check(const SScript& script)
{
    // Parser notes are reported even when the script has no blocks.
    for (const SParseNote& note : script.parsed.notes)
        m_context.report.Add(script.display, note.line, note.severity, note.message);
    if (!script.blocks)
        return;
    // Filled with the indices of the blocks that line tags produced. CheckTag uses it so that an
    // unknown line tag is reported once, by CheckLineTags, not twice.
    std::set<int32_t> lineTagBlocks;
    CheckLineTags(script, lineTagBlocks);
    const auto& blocks = *script.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != CScriptBlock::KIND_TAG)
            continue;
        // Every tag block is checked, and handler setters are checked again for their handler
        // attribute.
        CheckTag(script, i, lineTagBlocks.count(static_cast<int32_t>(i)) != 0);
        if (IsHandlerSetter(blocks[i].name))
            CheckHandler(script, i);
    }
    CheckNesting(script);
    CheckLabels(script);
    // Only macro files have bodies that can run on into the next macro.
    if (m_context.scripts.IsMacroFile(script))
        CheckMacroEnds(script);
}

// Returns the cached facts for a name, building them on first use. The reference stays valid while
// m_facts grows, because unordered_map does not move its elements when it rehashes.
CTagChecker::STagFacts& CTagChecker::Facts(const std::string& name)
{
    auto it = m_facts.find(name);
    if (it != m_facts.end())
        return it->second;
    STagFacts facts;
    facts.entry = FindTagEntry(name);
    if (facts.entry)
        for (const STagAttribute& attribute : facts.entry->attributes)
            if (attribute.required && !attribute.name.empty() && attribute.name.back() != '*')
                facts.required.push_back(attribute.name);
    return m_facts.emplace(name, std::move(facts)).first->second;
}

// Needs a non-null facts.entry, since it dereferences it. Callers check that first.
bool CTagChecker::TakesAttribute(STagFacts& facts, const std::string& attribute)
{
    // A tag with open attributes takes any name, and nothing is cached for it.
    if (facts.entry->openAttributes)
        return true;
    auto it = facts.takes.find(attribute);
    if (it == facts.takes.end())
        it = facts.takes.emplace(attribute, FindTagAttribute(*facts.entry, attribute) != nullptr).first;
    return it->second;
}

bool CTagChecker::IsKnown(const std::string& name)
{
    // "@" is always known. Any other name counts if the reference lists it or it is a macro.
    // Unknown names also leave an empty facts entry in the cache.
    return name == "@" || Entry(name) != nullptr || m_context.scripts.IsMacro(name);
}

void CTagChecker::CheckLineTags(const SScript& script, std::set<int32_t>& lineTagBlocks)
{
    const char* const advice = "; begin the line with \\ if it is text";
    // Each line tag yields at most one finding. The three cases go from no tag.ini at all, to
    // tag.ini without this tag, to a configured tag whose name runs nothing.
    for (const SLineTag& tag : script.parsed.lineTags) {
        // Only line tags that produced a block are marked. A negative block means none was
        // produced.
        if (tag.block >= 0)
            lineTagBlocks.insert(tag.block);
        const std::string name = Show(tag.name);
        if (!tag.configured && !tag.tagIni) {
            m_context.report.Error(
                script.display, tag.line,
                WithEngineMessage("this line is read as the line tag [" + name
                                      + "] with arguments, which tag.ini would configure, but the game has none"
                                      + advice,
                                  "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため"
                                  "、無視されます。"));
        } else if (!tag.configured) {
            m_context.report.Error(
                script.display, tag.line,
                WithEngineMessage("this line is read as the line tag [" + name
                                      + "] with arguments, which no section of tag.ini configures" + advice,
                                  "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの"
                                  "設定が見つからないか、不足しているため、無視されます。"));
        } else if (tag.block >= 0 && !IsKnown(tag.name)) {
            m_context.report.Error(script.display, tag.line,
                                   WithEngineMessage("this line is read as the line tag [" + name
                                                         + "], which is no built-in tag and no macro" + advice,
                                                     kUnknownTag));
        }
    }
}

void CTagChecker::CheckTag(const SScript& script, size_t index, bool fromLineTag)
{
    const CScriptBlock& block = (*script.blocks)[index];
    // "@" has no reference entry and no attributes to check.
    if (block.name == "@")
        return;
    const int32_t line = script.StartLine(index);
    STagFacts& facts = Facts(block.name);
    if (!facts.entry) {
        // A line tag that names nothing is reported as the line it is.
        if (fromLineTag || m_context.scripts.IsMacro(block.name))
            return;
        const std::string name = Show(block.name);
        m_context.report.Error(script.display, line,
                               WithEngineMessage("unknown tag [" + name
                                                     + "]: it is no built-in tag, and no macro file (macro.iet, or "
                                                       "one added with macroadd) has the label *"
                                                     + name,
                                                 kUnknownTag));
        return;
    }
    for (const auto& [attribute, value] : block.attributes) {
        // The parser gives a raw-content tag ([lua]) its text as "script".
        if (attribute == "script" && block.name == "lua")
            continue;
        // One error per attribute the tag does not take. For a tag with open attributes there is
        // none.
        if (!TakesAttribute(facts, attribute))
            m_context.report.Error(script.display, line,
                                   "[" + Show(block.name) + "] takes no attribute " + Show(attribute)
                                       + ": the tag ignores it, so what it was meant to say does not happen");
    }
    // Checks presence only. An attribute given with an empty value still counts as present.
    for (const std::string& required : facts.required)
        if (!block.Has(required))
            m_context.report.Error(script.display, line,
                                   "[" + Show(block.name) + "] needs the attribute " + Show(required)
                                       + ", which is missing");
}

void CTagChecker::CheckHandler(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    // Only a literal handler name can be checked. A missing or evaluated one is left alone.
    if (!block.Has("handler") || !IsLiteral(block.Get("handler")))
        return;
    const std::string& handler = block.Get("handler");
    const int32_t line = script.StartLine(index);
    const std::string text = "[" + Show(block.name) + " handler=" + Show(handler) + "] ";
    // Names that are not built in and not a macro are an error.
    if (!IsKnown(handler)) {
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text + "names no built-in tag and no macro", kUnknownTag));
    } else if (Entry(handler) && !IsHandlerTag(handler)) {
        m_context.report.Warning(script.display, line,
                                 text
                                     + "names a built-in tag a handler may not run (calllua, exec, automode, skip, "
                                       "hide, call, jump and return may be, and any macro): a saved game holding the "
                                       "handler is refused when loaded");
    }
}

void CTagChecker::CheckNesting(const SScript& script)
{
    const auto& blocks = *script.blocks;
    const auto& pairTags = PairTags();
    // One stack of open block indices for each entry of kPairs.
    std::vector<size_t> open[std::size(kPairs)];
    auto bracketed = [](const char* name) { return std::string("[") + name + "]"; };
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CScriptBlock& block = blocks[i];
        if (block.kind != CScriptBlock::KIND_TAG)
            continue;
        auto tag = pairTags.find(block.name);
        if (tag == pairTags.end())
            continue;
        const SPair& pair = kPairs[tag->second.pair];
        std::vector<size_t>& opened = open[tag->second.pair];
        const int32_t line = script.StartLine(i);
        switch (tag->second.role) {
        case ROLE_OPEN:
            // A refused open is not pushed. For example, ruby, ruby, /ruby, /ruby reports the
            // second ruby as nested, and the first /ruby then closes the outer one. The second
            // /ruby is therefore reported as closing nothing.
            if (pair.nests || opened.empty())
                opened.push_back(i);
            else
                m_context.report.Error(script.display, line,
                                       WithEngineMessage(bracketed(pair.open) + " inside the " + bracketed(pair.open)
                                                             + " of line "
                                                             + std::to_string(script.StartLine(opened.back()))
                                                             + ", which is not closed yet",
                                                         pair.twice));
            break;
        case ROLE_MIDDLE:
            // Only checks that some if is open. The order of else and elseif within it is not
            // checked.
            if (opened.empty())
                m_context.report.Error(script.display, line,
                                       "[" + block.name + "] stands outside any " + bracketed(pair.open));
            break;
        case ROLE_CLOSE:
            if (opened.empty())
                m_context.report.Error(
                    script.display, line,
                    WithEngineMessage(bracketed(pair.close) + " closes no " + bracketed(pair.open), pair.stray));
            else
                opened.pop_back();
            break;
        }
    }
    // What is still open at the end of the file, in the order it opened.
    for (size_t p = 0; p < std::size(kPairs); ++p)
        for (size_t i : open[p])
            m_context.report.Error(script.display, script.StartLine(i),
                                   bracketed(kPairs[p].open) + " is not closed: no " + bracketed(kPairs[p].close)
                                       + " follows it in this file");
}

void CTagChecker::CheckLabels(const SScript& script)
{
    const auto& blocks = *script.blocks;
    // Keeps the first index of each label name. Every later duplicate is warned at its own line
    // and points back to the first.
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != CScriptBlock::KIND_LABEL)
            continue;
        auto [it, added] = first.emplace(blocks[i].name, i);
        if (!added)
            m_context.report.Warning(script.display, script.StartLine(i),
                                     "the label *" + Show(blocks[i].name) + " is also at line "
                                         + std::to_string(script.StartLine(it->second))
                                         + ": jumps to it land here, never there");
    }
}

void CTagChecker::CheckMacroEnds(const SScript& script)
{
    // A macro is a label of a macro file, called like a subroutine; past the end
    // of the file the call returns by itself, but a body that reaches the next
    // label runs that macro's body too.
    const auto& blocks = *script.blocks;
    // blocks.size() marks that no label has been seen yet.
    size_t label = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != CScriptBlock::KIND_LABEL)
            continue;
        // Needs at least one block between the two labels. For example, labels at 0 and 3 test
        // block 2. A label directly followed by another label is never warned, and neither is the
        // last macro of the file.
        if (label < blocks.size() && i > label + 1) {
            const CScriptBlock& last = blocks[i - 1];
            if (!IsTag(last, "return") && !IsTag(last, "jump") && !IsTag(last, "exit"))
                m_context.report.Warning(script.display, script.StartLine(label),
                                         "the macro *" + Show(blocks[label].name) + " runs on into *"
                                             + Show(blocks[i].name) + ": its body does not end with [return]");
        }
        // The label just seen becomes the one whose body the next label closes.
        label = i;
    }
}

} // namespace quorvel
