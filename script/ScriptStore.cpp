#include "script/ScriptStore.h"

#include "base/Multibyte.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/PackFile.h"
#include "resources/WholeFile.h"
#include "script/QelParser.h"

#include <algorithm>
#include <optional>

namespace quorvel {

CScriptStore::CScriptStore()
    : m_logger([](int level, const std::string& text) { CScriptLog::Instance().Write(level, text); })
{
}

CStatus CScriptStore::Load(std::string& name)
{
    if (Has(name))
        return CStatus::Ok();
    std::string withExtension = name + ".iet";
    if (Has(withExtension)) {
        name = withExtension;
        return CStatus::Ok();
    }
    CQelPackFile file;
    if (file.Open(name)) {
        if (file.Open(withExtension))
            return CStatus::Fail();
        name = withExtension;
    }
    // The size is checked before any byte is read; the read itself stops at the
    // same cap should the file grow meanwhile (or its size be a claim).
    const int64_t size = file.Size();
    if (size > int64_t(kMaxScriptFileBytes)) {
        Log(1, name + ": the script is " + std::to_string(size) + " bytes, more than the "
                   + std::to_string(kMaxScriptFileBytes) + " a script may have; it is not loaded");
        return CStatus::Fail();
    }
    std::string text;
    if (ReadWholeFile(file, text, kMaxScriptFileBytes).Failed())
        return CStatus::Fail();
    return LoadText(name, text);
}

CStatus CScriptStore::LoadText(const std::string& name, const std::string& text)
{
    if (Has(name))
        return CStatus::Ok();
    // A byte-order mark is skipped, or the first line (often a label) would begin
    // with it. A Shift_JIS game never writes one, so a script that has one was
    // most likely saved as UTF-8 by mistake: say so, its text will not read right.
    size_t bom = Utf8BomLength(text);
    if (bom && m_charset != CHARSET_UTF8)
        Log(2, name
                   + EngineText(": ファイルの先頭に UTF-8 の BOM があります。このゲームは Shift_JIS ですが、"
                                "このファイルは UTF-8 で保存されているようです。",
                                m_charset));
    // The parser reads up to a NUL, so one inside the file would silently end
    // the script there: NUL bytes are reported and taken out, and the rest runs.
    std::string withoutNul;
    const char* body = text.c_str() + bom;
    if (text.find('\0', bom) != std::string::npos) {
        withoutNul = WithoutNulBytes(name, std::string_view(text).substr(bom));
        body = withoutNul.c_str();
    }
    Blocks blocks;
    size_t bytes = 0;
    {
        std::unique_ptr<CQelParser> made = m_parserMaker ? m_parserMaker(m_charset) : nullptr;
        std::optional<CQelParser> own;
        CQelParser& parser = made ? *made : own.emplace(m_charset);
        parser.SetMemoryBudget(m_budget - std::min(m_heldBytes, m_budget));
        parser.Parse(body);
        if (parser.OverBudget()) {
            Log(1, name + ": the script is not loaded: with it the scripts loaded would take more than "
                       + std::to_string(m_budget) + " bytes of memory");
            return CStatus::Fail();
        }
        bytes = parser.EstimatedBytes();
        blocks = parser.TakeBlocks();
    }
    m_heldBytes += bytes;
    Labels& labels = m_labels[name];
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].kind == CScriptBlock::KIND_LABEL)
            labels[blocks[i].name] = static_cast<int32_t>(i);
    RunChunks(name, blocks);
    m_scripts[name] = std::move(blocks);
    return CStatus::Ok();
}

std::string CScriptStore::WithoutNulBytes(const std::string& name, std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    int32_t line = 1, firstLine = 0;
    size_t count = 0;
    for (char c : text) {
        if (c == '\0') {
            if (count++ == 0)
                firstLine = line;
            continue;
        }
        line += c == '\n';
        out += c;
    }
    // One line for the file, so a file of NUL bytes cannot flood the log.
    Log(1, name + "(" + std::to_string(firstLine) + "): a NUL byte is not script text and is skipped"
               + (count > 1 ? " (" + std::to_string(count) + " in this file, the first on this line)" : ""));
    return out;
}

void CScriptStore::RunChunks(const std::string& name, Blocks& blocks)
{
    for (CScriptBlock& block : blocks) {
        if (block.kind != CScriptBlock::KIND_TAG || block.name != "lua")
            continue;
        std::string& chunk = block.attributes["script"];
        std::string prefix = name + "(" + std::to_string(block.line) + "): [Lua] ";
        if (!m_runner) {
            // Kept in the block so that a runner set later (or the tag itself) can
            // still see it.
            Log(2, prefix + EngineText("Lua が使えないため、このチャンクは実行されませんでした。", m_charset));
            continue;
        }
        if (CStatus ran = m_runner->RunChunk(chunk, name, block.line); ran.Failed())
            Log(1, prefix + ran.Reason());
        chunk.clear();
    }
}

void CScriptStore::Log(int level, const std::string& text)
{
    if (m_logger)
        m_logger(level, text);
}

const CScriptStore::Blocks* CScriptStore::Find(const std::string& name) const
{
    auto it = m_scripts.find(name);
    return it == m_scripts.end() ? nullptr : &it->second;
}

const CScriptStore::Labels* CScriptStore::FindLabels(const std::string& file) const
{
    auto it = m_labels.find(file);
    return it == m_labels.end() ? nullptr : &it->second;
}

int32_t CScriptStore::FindLabel(const std::string& file, const std::string& label) const
{
    const Labels* labels = FindLabels(file);
    if (!labels)
        return -1;
    auto it = labels->find(label);
    return it == labels->end() ? -1 : it->second;
}

} // namespace quorvel
