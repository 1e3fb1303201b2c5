#include "diag/TagChecker.h"

#include "interpreter/TagReference.h"

#include <map>
#include <vector>

namespace quorvel {

namespace {

const char kUnknownTag[] = "未知のタグ、または未定義のマクロです。";

// A tag that opens a part of the script and the tag that closes it.
struct SPair {
    const char* open;
    const char* close;
    const char* middle[2]; // tags that stand only inside (else, elseif)
    bool nests;            // whether the part may hold another of its kind
    const char* twice;     // the engine's message for one inside another (when it does not nest)
    const char* stray;     // the engine's message for a closing tag with nothing open
};

const SPair kPairs[] = {
    {"if", "/if", {"elseif", "else"}, true, "", ""},
    {"loop", "/loop", {nullptr, nullptr}, true, "", ""},
    {"ruby", "/ruby", {nullptr, nullptr}, false, "rubyタグは二重にできません。", "対になるrubyタグが見つかりません。"},
    {"link", "/link", {nullptr, nullptr}, false, "", ""},
};

bool IsTag(const CScriptBlock& block, const char* name)
{
    return name && block.kind == CScriptBlock::KIND_TAG && block.name == name;
}

} // namespace

void CTagChecker::Check(const SScript& script)
{
    for (const SParseNote& note : script.parsed.notes)
        m_context.report.Add(script.display, note.line, note.severity, note.message);
    if (!script.blocks)
        return;
    std::set<int32_t> lineTagBlocks;
    CheckLineTags(script, lineTagBlocks);
    const auto& blocks = *script.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != CScriptBlock::KIND_TAG)
            continue;
        CheckTag(script, i, lineTagBlocks.count(static_cast<int32_t>(i)) != 0);
        if (IsHandlerSetter(blocks[i].name))
            CheckHandler(script, i);
    }
    CheckNesting(script);
    CheckLabels(script);
    if (m_context.scripts.IsMacroFile(script))
        CheckMacroEnds(script);
}

bool CTagChecker::IsKnown(const std::string& name)
{
    return name == "@" || FindTagEntry(name) != nullptr || m_context.scripts.IsMacro(name);
}

void CTagChecker::CheckLineTags(const SScript& script, std::set<int32_t>& lineTagBlocks)
{
    const char* const advice = "; begin the line with \\ if it is text";
    for (const SLineTag& tag : script.parsed.lineTags) {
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
    const int32_t line = script.StartLine(index);
    const std::string name = Show(block.name);
    if (block.name == "@")
        return;
    const STagEntry* entry = FindTagEntry(block.name);
    if (!entry) {
        // A line tag that names nothing is reported as the line it is.
        if (!fromLineTag && !m_context.scripts.IsMacro(block.name))
            m_context.report.Error(
                script.display, line,
                WithEngineMessage("unknown tag [" + name
                                      + "]: it is no built-in tag, and no macro file (macro.iet, or one added with "
                                        "macroadd) has the label *"
                                      + name,
                                  kUnknownTag));
        return;
    }
    for (const auto& [attribute, value] : block.attributes) {
        // The parser gives a raw-content tag ([lua]) its text as "script".
        if (attribute == "script" && block.name == "lua")
            continue;
        if (!entry->openAttributes && !FindTagAttribute(*entry, attribute))
            m_context.report.Error(script.display, line,
                                   "[" + name + "] takes no attribute " + Show(attribute)
                                       + ": the tag ignores it, so what it was meant to say does not happen");
    }
    for (const STagAttribute& attribute : entry->attributes) {
        const bool pattern = !attribute.name.empty() && attribute.name.back() == '*';
        if (attribute.required && !pattern && !block.Has(attribute.name))
            m_context.report.Error(script.display, line,
                                   "[" + name + "] needs the attribute " + Show(attribute.name) + ", which is missing");
    }
}

void CTagChecker::CheckHandler(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    if (!block.Has("handler") || !IsLiteral(block.Get("handler")))
        return;
    const std::string& handler = block.Get("handler");
    const int32_t line = script.StartLine(index);
    const std::string text = "[" + Show(block.name) + " handler=" + Show(handler) + "] ";
    if (!IsKnown(handler)) {
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text + "names no built-in tag and no macro", kUnknownTag));
    } else if (FindTagEntry(handler) && !IsHandlerTag(handler)) {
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
    for (const SPair& pair : kPairs) {
        std::vector<size_t> open;
        const std::string opening = std::string("[") + pair.open + "]";
        const std::string closing = std::string("[") + pair.close + "]";
        for (size_t i = 0; i < blocks.size(); ++i) {
            const CScriptBlock& block = blocks[i];
            const int32_t line = script.StartLine(i);
            if (IsTag(block, pair.open)) {
                if (pair.nests || open.empty()) {
                    open.push_back(i);
                } else {
                    m_context.report.Error(script.display, line,
                                           WithEngineMessage(opening + " inside the " + opening + " of line "
                                                                 + std::to_string(script.StartLine(open.back()))
                                                                 + ", which is not closed yet",
                                                             pair.twice));
                }
            } else if (IsTag(block, pair.middle[0]) || IsTag(block, pair.middle[1])) {
                if (open.empty())
                    m_context.report.Error(script.display, line, "[" + block.name + "] stands outside any " + opening);
            } else if (IsTag(block, pair.close)) {
                if (open.empty())
                    m_context.report.Error(script.display, line,
                                           WithEngineMessage(closing + " closes no " + opening, pair.stray));
                else
                    open.pop_back();
            }
        }
        for (size_t i : open)
            m_context.report.Error(script.display, script.StartLine(i),
                                   opening + " is not closed: no " + closing + " follows it in this file");
    }
}

void CTagChecker::CheckLabels(const SScript& script)
{
    const auto& blocks = *script.blocks;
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
    size_t label = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != CScriptBlock::KIND_LABEL)
            continue;
        if (label < blocks.size() && i > label + 1) {
            const CScriptBlock& last = blocks[i - 1];
            if (!IsTag(last, "return") && !IsTag(last, "jump") && !IsTag(last, "exit"))
                m_context.report.Warning(script.display, script.StartLine(label),
                                         "the macro *" + Show(blocks[label].name) + " runs on into *"
                                             + Show(blocks[i].name) + ": its body does not end with [return]");
        }
        label = i;
    }
}

} // namespace quorvel
