// Saved games: the save, load and autosave tags, writing game saves, the global
// file saveg.dat (read marks, "g." variables) and the system file system.dat
// ("s." variables), and reading any of them back (a game save is restored by
// MainScriptRestore.cpp).
#include "base/Charset.h"
#include "base/Text.h"
#include "interpreter/GameState.h"
#include "interpreter/MainScript.h"
#include "resources/File.h"
#include "resources/PathAuthority.h"
#include "resources/SerialArchive.h"
#include "resources/Serializer.h"
#include "script/QelVariables.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace quorvel {

namespace {

constexpr const char* kAutosaveFile = "autosave.dat";
constexpr const char* kGlobalFile = "saveg.dat";
constexpr const char* kSystemFile = "system.dat";

} // namespace

namespace {

// The global file: the read marks of every script and the "g." variables.
struct SGlobalFile {
    using ReadMarks = std::map<std::string, std::set<int32_t>>;
    // Always written; read, whether the file had them (a file without them
    // leaves the running game's marks as they are).
    bool hasReadMarks = true;
    ReadMarks readMarks;
    std::map<std::string, std::string> values;
    const ReadMarks* liveReadMarks = nullptr; // written in place of readMarks

    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Optional(1, self.hasReadMarks, self.readMarks, self.liveReadMarks);
        a.Field(2, self.values);
    }
};

// The system file: the "s." variables.
struct SSystemFile {
    std::map<std::string, std::string> values;

    template <class Archive, class Self> static void Sync(Archive& a, Self& self) { a.Field(1, self.values); }
};

} // namespace

void CMainScript::RegisterSaveTags()
{
    AddTag("save", &CMainScript::TagSave);
    AddTag("load", &CMainScript::TagLoad);
    AddTag("autosave", &CMainScript::TagAutosave);
}

// saveg.dat and system.dat, each when its variables changed; saveg.dat always when
// asked (it also holds the read marks, which set no flag).
void CMainScript::WriteVariableFiles(bool globalAlways)
{
    if (globalAlways || m_variables->TakeGlobalChanged())
        SaveGlobal();
    if (m_variables->TakeSystemChanged())
        SaveSystem();
}

void CMainScript::Autosave(bool withBacklog)
{
    SaveGame(kAutosaveFile, withBacklog).Ignore(); // a failure is logged; the game goes on
}

ETagFlow CMainScript::TagSave(CScriptBlock& block, bool)
{
    const std::string& file = block.Get("file");
    if (IsEngineFile(file))
        Log(1, "%s(%d): [save file=\"%s\"] はエンジンが自分で書くファイルのため、ゲームを保存しません。",
            m_position.caret.file.c_str(), block.line, file.c_str());
    else if (!file.empty())
        SaveGame(file, true).Ignore(); // a failure is logged; the game goes on
    WriteVariableFiles(true);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagLoad(CScriptBlock& block, bool)
{
    // The game a load put back runs on its own blocks until it first waits; a
    // load among them would be a load caused by a load, which a save made to
    // point at a load of itself turns into an endless chain.
    if (m_loadLocked) {
        Log(1, "%s(%d): [load file=\"%s\"] 読み込んだゲームが待ちに入る前の読み込みは行いません。",
            m_position.caret.file.c_str(), block.line, block.Get("file").c_str());
        return ETagFlow::Continue;
    }
    bool transition = block.Has("type");
    const std::string& file = block.Get("file");
    if (LoadFile(file, !transition).Failed()) {
        // The script goes on after a load only when it failed: it finds why in
        // s.result. A damaged or refused file has said why in the log already; a
        // slot never saved says so here.
        std::string path;
        CFile probe;
        const bool exists =
            CPathAuthority::Locate(file, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, path).Succeeded()
            && !probe.Open(path);
        // In the game's character set, as the file name is.
        const std::string reason = exists ? FromUtf8("セーブファイル \"", m_charset) + file
                                                + FromUtf8("\" を読み込めませんでした。", m_charset)
                                          : FromUtf8("指定されたファイルは見つかりません。", m_charset);
        if (!exists)
            Log(1, "%s(%d): [load file=\"%s\"] %s", m_position.caret.file.c_str(), block.line, file.c_str(),
                reason.c_str());
        m_variables->SetString("s.result", reason);
        return ETagFlow::Continue;
    }
    // The restored scene waits on the pending page; the block shows it as trans does.
    return transition ? TagTrans(block, false) : ETagFlow::Continue;
}

ETagFlow CMainScript::TagAutosave(CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "0" || allow == "1" || allow == "2")
        m_modes.autosaveMode = allow[0] - '0';
    return ETagFlow::Continue;
}

void CMainScript::CaptureGame(SSavedGame& game, bool withBacklog, bool forWriting)
{
    game.position = m_position;
    game.modes = m_modes;
    game.debug = m_debug;
    game.text = m_text;
    game.backlog = m_backlogSettings;
    game.handlers = m_handlerSet;
    game.lua = m_luaHooks;
    game.sound = m_soundRecords;
    game.liveLayerRecords = forWriting ? &m_layerRecords.Get() : nullptr;
    if (!forWriting)
        game.layerRecords = m_layerRecords.Get();
    game.hasVariables = forWriting;
    game.liveVariables = forWriting ? m_variables.get() : nullptr;
    game.variables.clear();
    game.hasBacklog = forWriting && withBacklog;
    game.liveBacklog = game.hasBacklog ? m_backlog.get() : nullptr;
    game.backlogPages.clear();
}

CStatus CMainScript::SaveGame(const std::string& file, bool withBacklog)
{
    SSavedGame game;
    CaptureGame(game, withBacklog, true);
    CSerializer s;
    game.Serialize(s);
    return m_saveData->WriteFile(file, s, CSaveData::KIND_GAME);
}

void CMainScript::SaveGlobal()
{
    SGlobalFile global;
    global.liveReadMarks = &m_readMarks;
    global.values = m_variables->Collect("g.");
    CSerializer s;
    CArchiveWriter a(s);
    SGlobalFile::Sync(a, std::as_const(global));
    (void)m_saveData->WriteFile(kGlobalFile, s, CSaveData::KIND_GLOBAL); // logged on failure
}

void CMainScript::SaveSystem()
{
    SSystemFile system;
    system.values = m_variables->Collect("s.");
    CSerializer s;
    CArchiveWriter a(s);
    SSystemFile::Sync(a, std::as_const(system));
    (void)m_saveData->WriteFile(kSystemFile, s, CSaveData::KIND_SYSTEM); // logged on failure
}

void CMainScript::ReadVariableFiles()
{
    // Each file is taken only as its own kind: a game save under one of these
    // names would otherwise reset the interpreter from inside its reset.
    for (const char* file : {kGlobalFile, kSystemFile}) {
        char kind = 0;
        std::string stream;
        const char expected = file == kGlobalFile ? CSaveData::KIND_GLOBAL : CSaveData::KIND_SYSTEM;
        if (m_saveData->ReadFile(file, kind, stream, expected).Failed())
            continue; // logged, and a file too large to read is kept from being replaced
        if (kind == CSaveData::KIND_GLOBAL)
            ApplyGlobalFile(file, stream).Ignore(); // a damaged file is logged and left out
        else
            ApplySystemFile(file, stream).Ignore();
    }
}

bool CMainScript::IsEngineFile(const std::string& name)
{
    std::string normalised;
    if (CPathAuthority::Normalize(name, normalised).Failed())
        return false; // refused by the writer with its own message
    for (const char* own : {kGlobalFile, kSystemFile, kAutosaveFile})
        if (EqualAsciiNoCase(normalised, own))
            return true;
    return false;
}

CStatus CMainScript::LoadFile(const std::string& file, bool showNow)
{
    // The blocks a restore replays are checked to hold no load, but a load must
    // never start inside another whatever runs there.
    if (m_position.caret.state == STATE_SAVE_LOAD) {
        Log(1, "セーブファイル \"%s\" はゲームを読み込んでいる間には読み込みません。", file.c_str());
        return CStatus::Fail();
    }
    char kind = 0;
    std::string stream;
    if (m_saveData->ReadFile(file, kind, stream).Failed())
        return CStatus::Fail();
    switch (kind) {
    case CSaveData::KIND_GAME:
        return RestoreGame(file, stream, showNow);
    case CSaveData::KIND_GLOBAL:
        return ApplyGlobalFile(file, stream);
    case CSaveData::KIND_SYSTEM:
        return ApplySystemFile(file, stream);
    default:
        Log(1, "セーブファイル \"%s\" の種類 (0x%02X) が不明のため読み込みません。", file.c_str(),
            static_cast<unsigned>(static_cast<uint8_t>(kind)));
        return CStatus::Fail();
    }
}

namespace {

// Sets the variables of a map that carry the file's prefix, as read back (no
// change flag); names without it do not belong to the file and are left out.
void LoadPrefixed(CQelVariables& variables, const std::map<std::string, std::string>& values, const char* prefix)
{
    for (const auto& [name, value] : values)
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            variables.LoadString(name, value);
}

} // namespace

CStatus CMainScript::ApplyGlobalFile(const std::string& file, const std::string& stream)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    SGlobalFile global;
    CArchiveReader a(s);
    SGlobalFile::Sync(a, global);
    if (s.HadShortRead()) {
        Log(1, "セーブファイル \"%s\" は途中で切れているため読み込みません。", file.c_str());
        return CStatus::Fail();
    }
    if (global.hasReadMarks)
        m_readMarks = std::move(global.readMarks);
    LoadPrefixed(*m_variables, global.values, "g.");
    return CStatus::Ok();
}

CStatus CMainScript::ApplySystemFile(const std::string& file, const std::string& stream)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    SSystemFile system;
    CArchiveReader a(s);
    SSystemFile::Sync(a, system);
    if (s.HadShortRead()) {
        Log(1, "セーブファイル \"%s\" は途中で切れているため読み込みません。", file.c_str());
        return CStatus::Fail();
    }
    LoadPrefixed(*m_variables, system.values, "s.");
    return CStatus::Ok();
}

} // namespace quorvel
