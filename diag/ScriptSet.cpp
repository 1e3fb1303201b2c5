/*
 * Holds the game's scripts and loads them through one CScriptStore. The constructor hooks the
 * store's charset, chunk runner, parser maker and logger. Load resolves a name, reuses a script
 * already loaded by name or by file identity, reads the bytes and checks them. While the store
 * parses, m_loading and the Lua sink point at the new script, so the parser, the logger and
 * RunChunk all write into it. Macro lookups load the listed macro files on demand, and the answers
 * are cached until the list changes.
 */
#include "diag/ScriptSet.h"

#include "base/Charset.h"
#include "base/Limits.h"
#include "diag/ScriptBytes.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel {

int32_t SScript::StartLine(size_t block) const
{
    // Start lines recorded by the lint parser come first. Otherwise the block's own line is used,
    // and 0 when there is neither.
    if (block < parsed.startLines.size())
        return parsed.startLines[block];
    return blocks && block < blocks->size() ? (*blocks)[block].line : 0;
}

CScriptSet::CScriptSet(CGameFiles& files, CLintReport& report) : m_files(files), m_report(report)
{
    m_store.SetCharset(files.Charset());
    m_store.SetChunkRunner(&m_lua);
    m_store.SetParserMaker([this](int charset) -> std::unique_ptr<CQelParser> {
        // Dereferences m_loading, so the store may call this only during LoadText inside Load.
        return std::make_unique<CLintParser>(charset, m_loading->parsed);
    });
    m_store.SetLogger([this](int level, const std::string& text) { OnStoreMessage(level, text); });
    // The engine always looks for macros in macro.iet first.
    m_macroFiles.push_back("macro.iet");
}

SScript* CScriptSet::Load(const std::string& name)
{
    auto named = m_byName.find(name);
    if (named != m_byName.end())
        return named->second;
    // The name is entered now, as null, so a repeat of a name returns the same answer without a
    // second lookup, even when that answer is null. References into an unordered_map stay valid
    // across later inserts.
    SScript*& result = m_byName[name];
    const CGameFiles::SFound* found = &m_files.Find(name);
    // The engine's order: the name as given, then the name with ".iet".
    if (!found->Exists())
        found = &m_files.Find(name + ".iet");
    if (!found->Exists())
        return nullptr;
    auto known = m_byIdentity.find(found->identity);
    // A second name for a file already loaded, such as "a" after "a.iet", gets that same script
    // and is cached under the new name.
    if (known != m_byIdentity.end())
        return result = known->second;

    auto script = std::make_unique<SScript>();
    script->identity = found->identity;
    script->display = found->display;
    SScript* loaded = script.get();
    // The script is registered before it is read, so a file that fails to read is still listed
    // once and keeps null blocks.
    m_scripts.push_back(std::move(script));
    m_byIdentity[loaded->identity] = loaded;

    std::string bytes;
    if (CStatus read = m_files.Read(*found, bytes, kMaxScriptFileBytes); read.Failed()) {
        m_report.Error(loaded->display, 0, "the script " + read.Reason());
        return result = nullptr;
    }
    // Byte notes go into parsed.notes before the store's parser adds its own.
    CheckScriptBytes(bytes, m_files.Charset(), loaded->parsed.notes);
    m_loading = loaded;
    m_lua.SetSink(&loaded->lua);
    // The store reports a script it refuses through its logger.
    if (m_store.LoadText(loaded->identity, bytes).Succeeded())
        loaded->blocks = m_store.Find(loaded->identity);
    m_lua.SetSink(nullptr);
    m_loading = nullptr;
    // Null when the store refused the script, since blocks then stays null.
    return result = loaded->blocks ? loaded : nullptr;
}

void CScriptSet::OnStoreMessage(int level, const std::string& text)
{
    // Warnings of the store (a byte-order mark) are found from the bytes; its
    // errors (NUL bytes, a script past the memory budget) are the engine's own
    // words, in English, after the name it was given.
    if (level != 1 || !m_loading)
        return;
    std::string rest = text;
    if (rest.compare(0, m_loading->identity.size(), m_loading->identity) == 0)
        rest.erase(0, m_loading->identity.size());
    int32_t line = 0;
    if (!rest.empty() && rest[0] == '(') {
        char* end = nullptr;
        line = static_cast<int32_t>(std::strtol(rest.c_str() + 1, &end, 10));
        if (end && *end == ')')
            rest.erase(0, static_cast<size_t>(end + 1 - rest.c_str()));
    }
    if (rest.compare(0, 2, ": ") == 0)
        rest.erase(0, 2);
    // The text is converted from the game's character set, since it may carry script text.
    m_report.Error(m_loading->display, line, ToUtf8(rest, m_files.Charset()));
}

int32_t CScriptSet::FindLabel(const SScript& script, const std::string& label) const
{
    return m_store.FindLabel(script.identity, label);
}

const CScriptStore::Labels* CScriptSet::Labels(const SScript& script) const
{
    return m_store.FindLabels(script.identity);
}

void CScriptSet::AddMacroFile(const std::string& name)
{
    if (std::find(m_macroFiles.begin(), m_macroFiles.end(), name) != m_macroFiles.end())
        return;
    m_macroFiles.push_back(name);
    // A new macro file may hold labels that change earlier answers, so the cache is dropped.
    m_isMacro.clear();
}

bool CScriptSet::IsMacro(const std::string& name)
{
    auto known = m_isMacro.find(name);
    if (known != m_isMacro.end())
        return known->second;
    bool macro = false;
    // Each listed file is loaded on first use, and Load caches it after. A file that does not load
    // adds no labels.
    for (const std::string& file : m_macroFiles)
        if (const SScript* script = Load(file); script && FindLabel(*script, name) >= 0)
            macro = true;
    m_isMacro[name] = macro;
    return macro;
}

bool CScriptSet::IsMacroFile(const SScript& script)
{
    // Compares by pointer. Any name of the same file matches, because Load returns one SScript per
    // identity.
    for (const std::string& file : m_macroFiles)
        if (Load(file) == &script)
            return true;
    return false;
}

} // namespace quorvel
