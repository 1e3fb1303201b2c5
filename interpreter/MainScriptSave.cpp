// Saved games: the save, load and autosave tags, the game-save record (what of
// the interpreter goes into a game save, field by field), the global file
// saveg.dat (read marks, "g." variables) and the system file system.dat ("s."
// variables), and restoring a game save.
//
// A game save is outside input. It is parsed whole into a record first; only
// when every field read in full is the running game reset and rebuilt from it,
// so a damaged file leaves the game as it was. Rebuilding replays the recorded
// blocks with the restoring flag, and each record runs only the tags that its
// own rules can put there.
#include "base/Limits.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "resources/Serializer.h"
#include "script/QelVariables.h"
#include "text/LinkableTextRenderer.h"
#include "text/MessageLayerSet.h"

#include <cstring>

namespace quorvel {

namespace {

constexpr const char* kAutosaveFile = "autosave.dat";
constexpr const char* kGlobalFile = "saveg.dat";
constexpr const char* kSystemFile = "system.dat";

// The numbers of the handler blocks automode in ... backlog out (in handler order).
constexpr int32_t kFirstHandlerField = 40;
constexpr int kSavedHandlers = 10;

// A nested block and a byte vector share one encoding (32-bit length, then the
// bytes), so an object's block can be kept as bytes and parsed on its own.
std::vector<uint8_t> ObjectBytes(const ISerializable& object)
{
    CSerializer s;
    object.Serialize(s);
    const CBinaryStream::CMemoryInfo& done = s.Finish();
    return done.data ? std::vector<uint8_t>(done.data, done.data + done.size) : std::vector<uint8_t>();
}

// Reads an object from its block's bytes; true when the bytes ran short.
bool ReadObject(const std::vector<uint8_t>& bytes, ISerializable& object)
{
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    object.Deserialize(s);
    return s.HadShortRead();
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace

void CMainScript::CCaret::Serialize(CSerializer& s) const
{
    s.Write(state, 1);
    s.Write(previousState, 2);
    s.Write(file, 3);
    s.Write(index, 4);
    s.Write(autoDeadline, 5);
    s.Write(inserted, 6);
}

void CMainScript::CCaret::Deserialize(CSerializer& s)
{
    s.Read(state, 1);
    s.Read(previousState, 2);
    s.Read(file, 3);
    s.Read(index, 4);
    s.Read(autoDeadline, 5);
    s.Read(inserted, 6);
}

void CMainScript::CIconInfo::Serialize(CSerializer& s) const
{
    s.Write(enabled, 1);
    s.Write(layer, 2);
}

void CMainScript::CIconInfo::Deserialize(CSerializer& s)
{
    s.Read(enabled, 1);
    s.Read(layer, 2);
}

// The game-save record: every field in the order it is written. Reading it over a
// record captured from a freshly reset interpreter leaves absent fields at their
// reset values.
struct CMainScript::SSavedGame : public ISerializable {
    bool autoAllowed = false;
    std::map<std::string, CIconInfo> autoIndicators;
    bool skipAllowed = true;
    std::vector<std::string> macroFiles;
    CCaret caret;
    std::deque<CCaret> callStack;
    bool rclickEnabled = false;
    std::string menuFile;
    bool menuOpen = false;
    int32_t menuCalls = 0;
    int32_t autosaveMode = 0;
    int32_t debugMode = 0;
    int32_t debugLevel = 3;
    bool anyInputEndsAuto = true;
    bool stopEndsAuto = true;
    std::vector<std::string> voiceWaitList;
    std::string currentMessageLayer;
    std::deque<std::string> messageLayerStack;
    CSaveData::TweenSets tweens[4]; // in, out, show, hide
    bool hideEnabled = false;
    std::set<std::string> hideList;
    bool backlogEnabled = false;
    bool writeBacklog = true;
    bool backlogIncludeFonts = true;
    std::string backlogLayer;
    std::set<std::string> backlogHideList;
    std::map<std::string, CIconInfo> backlogCompanions;
    std::map<std::string, CGlyphInfo> glyphs;
    std::map<int32_t, CScriptBlock> keyHandlers;
    CScriptBlock handlers[kSavedHandlers];
    CScriptBlock directionHandler;
    std::string luaEnterFrame, luaClickWaitIn, luaClickWaitOut;
    PageRecords textRecords;
    std::map<std::string, std::deque<CFontProperty>> fontRecords;
    CLayerRecords::RecordMap layerRecords;
    std::map<std::string, CScriptBlock> effectRecords;
    bool musicRecorded = false;
    CScriptBlock music;
    bool hasVariables = false;
    std::vector<uint8_t> variables; // the variable store's block
    bool hasBacklog = false;
    std::vector<uint8_t> backlog; // the backlog's block

    void Serialize(CSerializer& s) const override
    {
        s.Write(autoAllowed, 1);
        s.Write(autoIndicators, 19);
        s.Write(skipAllowed, 2);
        s.Write(macroFiles, 36);
        s.Write(caret, 3);
        s.Write(callStack, 4);
        s.Write(rclickEnabled, 6);
        s.Write(menuFile, 51);
        s.Write(menuOpen, 7);
        s.Write(menuCalls, 8);
        s.Write(autosaveMode, 5);
        s.Write(debugMode, 9);
        s.Write(debugLevel, 39);
        s.Write(anyInputEndsAuto, 57);
        s.Write(stopEndsAuto, 58);
        s.Write(voiceWaitList, 35);
        s.Write(currentMessageLayer, 11);
        s.Write(messageLayerStack, 12);
        static const int32_t tweenFields[4] = {13, 14, 59, 60};
        for (int i = 0; i < 4; ++i)
            CSaveData::WriteTweenSets(s, tweens[i], tweenFields[i]);
        s.Write(hideEnabled, 15);
        s.Write(hideList, 16);
        s.Write(backlogEnabled, 17);
        s.Write(writeBacklog, 52);
        s.Write(backlogIncludeFonts, 61);
        s.Write(backlogLayer, 62);
        s.Write(backlogHideList, 37);
        s.Write(backlogCompanions, 20);
        s.Write(glyphs, 18);
        s.Write(keyHandlers, 56);
        for (int i = 0; i < kSavedHandlers; ++i)
            s.Write(handlers[i], kFirstHandlerField + i);
        s.Write(directionHandler, 33);
        s.Write(luaEnterFrame, 34);
        s.Write(luaClickWaitIn, 38);
        s.Write(luaClickWaitOut, 50);
        s.Write(textRecords, 24);
        s.Write(fontRecords, 25);
        s.Write(layerRecords, 26);
        s.Write(effectRecords, 53);
        s.Write(musicRecorded, 28);
        if (musicRecorded)
            s.Write(music, 29);
        if (hasVariables)
            s.Write(variables, 30);
        if (hasBacklog)
            s.Write(backlog, 31);
    }

    void Deserialize(CSerializer& s) override
    {
        s.Read(autoAllowed, 1);
        s.Read(autoIndicators, 19);
        s.Read(skipAllowed, 2);
        s.Read(macroFiles, 36);
        s.Read(caret, 3);
        s.Read(callStack, 4);
        s.Read(rclickEnabled, 6);
        s.Read(menuFile, 51);
        s.Read(menuOpen, 7);
        s.Read(menuCalls, 8);
        s.Read(autosaveMode, 5);
        s.Read(debugMode, 9);
        s.Read(debugLevel, 39);
        s.Read(anyInputEndsAuto, 57);
        s.Read(stopEndsAuto, 58);
        s.Read(voiceWaitList, 35);
        s.Read(currentMessageLayer, 11);
        s.Read(messageLayerStack, 12);
        static const int32_t tweenFields[4] = {13, 14, 59, 60};
        for (int i = 0; i < 4; ++i)
            CSaveData::ReadTweenSets(s, tweens[i], tweenFields[i]);
        s.Read(hideEnabled, 15);
        s.Read(hideList, 16);
        s.Read(backlogEnabled, 17);
        s.Read(writeBacklog, 52);
        s.Read(backlogIncludeFonts, 61);
        s.Read(backlogLayer, 62);
        s.Read(backlogHideList, 37);
        s.Read(backlogCompanions, 20);
        s.Read(glyphs, 18);
        s.Read(keyHandlers, 56);
        for (int i = 0; i < kSavedHandlers; ++i)
            s.Read(handlers[i], kFirstHandlerField + i);
        s.Read(directionHandler, 33);
        s.Read(luaEnterFrame, 34);
        s.Read(luaClickWaitIn, 38);
        s.Read(luaClickWaitOut, 50);
        s.Read(textRecords, 24);
        s.Read(fontRecords, 25);
        s.Read(layerRecords, 26);
        s.Read(effectRecords, 53);
        s.Read(musicRecorded, 28);
        if (musicRecorded)
            s.Read(music, 29);
        hasVariables = s.Read(variables, 30);
        hasBacklog = s.Read(backlog, 31);
    }
};

void CMainScript::RegisterSaveTags()
{
    AddTag("save", [this](CScriptBlock& block, bool) {
        const std::string& file = block.Get("file");
        if (!file.empty())
            (void)SaveGame(file, true); // a failure is logged; the game goes on
        SaveGlobal();
        if (m_variables->TakeSystemChanged())
            SaveSystem();
        return false;
    });
    AddTag("load", [this](CScriptBlock& block, bool) {
        bool transition = block.Has("type");
        if (LoadFile(block.Get("file"), !transition))
            return false;
        // The restored scene waits on the pending page; the block shows it as trans does.
        return transition ? TagTrans(block, false) : false;
    });
    AddTag("autosave", [this](CScriptBlock& block, bool) {
        const std::string& allow = block.Get("allow");
        if (allow == "0" || allow == "1" || allow == "2")
            m_autosaveMode = allow[0] - '0';
        return false;
    });
    m_links.writeVariableFiles = [this] {
        if (m_variables->TakeGlobalChanged())
            SaveGlobal();
        if (m_variables->TakeSystemChanged())
            SaveSystem();
    };
    m_links.autosave = [this](bool withBacklog) { (void)SaveGame(kAutosaveFile, withBacklog); };
    m_links.writeOnExit = [this] {
        SaveGlobal();
        if (m_variables->TakeSystemChanged())
            SaveSystem();
    };
}

void CMainScript::CaptureGame(SSavedGame& game, bool withBacklog)
{
    game.autoAllowed = m_autoAllowed;
    game.autoIndicators.clear();
    for (const auto& [layer, icon] : m_autoIndicators)
        game.autoIndicators[layer] = CIconInfo(icon.first, icon.second);
    game.skipAllowed = m_skipAllowed;
    game.macroFiles = m_macroFiles;
    game.caret = m_caret;
    game.callStack.assign(m_callStack.begin(), m_callStack.end());
    game.rclickEnabled = m_rclickEnabled;
    game.menuFile = m_menuFile;
    game.menuOpen = m_menuOpen;
    game.menuCalls = m_menuCalls;
    game.autosaveMode = m_autosaveMode;
    game.debugMode = m_debugMode;
    game.debugLevel = m_debugLevel;
    game.anyInputEndsAuto = m_anyInputEndsAuto;
    game.stopEndsAuto = m_stopEndsAuto;
    game.voiceWaitList = m_voiceWaitList;
    game.currentMessageLayer = m_currentMessageLayer;
    game.messageLayerStack.assign(m_messageLayerStack.begin(), m_messageLayerStack.end());
    for (auto& sets : game.tweens)
        sets.clear();
    game.glyphs.clear();
    game.fontRecords.clear();
    for (const auto& [layer, state] : m_textStates) {
        game.tweens[0][layer] = state.in;
        game.tweens[1][layer] = state.out;
        game.tweens[2][layer] = state.show;
        game.tweens[3][layer] = state.hide;
        game.glyphs[layer] = state.glyph;
        game.fontRecords[layer] = state.fontRecords;
    }
    game.hideEnabled = m_hideEnabled;
    game.hideList = std::set<std::string>(m_hideList.begin(), m_hideList.end());
    game.backlogEnabled = m_backlogEnabled;
    game.writeBacklog = m_writeBacklog;
    game.backlogIncludeFonts = m_backlogIncludeFonts;
    game.backlogLayer = m_backlogLayer;
    game.backlogHideList = m_backlogHideList;
    game.backlogCompanions.clear();
    for (const auto& [layer, icon] : m_backlogCompanions)
        game.backlogCompanions[layer] = CIconInfo(icon.first, icon.second);
    game.keyHandlers = m_keyHandlers;
    for (int i = 0; i < kSavedHandlers; ++i)
        game.handlers[i] = m_handlers[HANDLER_AUTOMODE_IN + i];
    game.directionHandler = m_handlers[HANDLER_DIRECTION];
    game.luaEnterFrame = m_luaEnterFrame;
    game.luaClickWaitIn = m_luaClickWaitIn;
    game.luaClickWaitOut = m_luaClickWaitOut;
    game.textRecords = m_pageRecords;
    game.layerRecords = m_layerRecords.get();
    game.effectRecords = m_soundRecords.effects;
    game.musicRecorded = m_soundRecords.musicRecorded;
    game.music = m_soundRecords.music;
    game.hasVariables = true;
    game.variables = ObjectBytes(*m_variables);
    game.hasBacklog = withBacklog;
    game.backlog = withBacklog ? ObjectBytes(*m_backlog) : std::vector<uint8_t>();
}

bool CMainScript::SaveGame(const std::string& file, bool withBacklog)
{
    SSavedGame game;
    CaptureGame(game, withBacklog);
    CSerializer s;
    game.Serialize(s);
    return m_saveData->WriteFile(file, s, CSaveData::KIND_GAME);
}

void CMainScript::SaveGlobal()
{
    CSerializer s;
    s.Write(m_readMarks, 1);
    s.Write(m_variables->Collect("g."), 2);
    (void)m_saveData->WriteFile(kGlobalFile, s, CSaveData::KIND_GLOBAL); // logged on failure
}

void CMainScript::SaveSystem()
{
    CSerializer s;
    s.Write(m_variables->Collect("s."), 1);
    (void)m_saveData->WriteFile(kSystemFile, s, CSaveData::KIND_SYSTEM); // logged on failure
}

void CMainScript::ReadVariableFiles()
{
    (void)LoadFile(kGlobalFile);
    (void)LoadFile(kSystemFile);
}

bool CMainScript::LoadFile(const std::string& file, bool showNow)
{
    char kind = 0;
    std::string stream;
    if (m_saveData->ReadFile(file, kind, stream))
        return true;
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
        return true;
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

bool CMainScript::ApplyGlobalFile(const std::string& file, const std::string& stream)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    std::map<std::string, std::set<int32_t>> marks;
    std::map<std::string, std::string> values;
    bool hasMarks = s.Read(marks, 1);
    s.Read(values, 2);
    if (s.HadShortRead()) {
        Log(1, "セーブファイル \"%s\" は途中で切れているため読み込みません。", file.c_str());
        return true;
    }
    if (hasMarks)
        m_readMarks = std::move(marks);
    LoadPrefixed(*m_variables, values, "g.");
    return false;
}

bool CMainScript::ApplySystemFile(const std::string& file, const std::string& stream)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    std::map<std::string, std::string> values;
    s.Read(values, 1);
    if (s.HadShortRead()) {
        Log(1, "セーブファイル \"%s\" は途中で切れているため読み込みません。", file.c_str());
        return true;
    }
    LoadPrefixed(*m_variables, values, "s.");
    return false;
}

bool CMainScript::CheckGame(const std::string& file, SSavedGame& game)
{
    const char* why = nullptr;
    if (game.callStack.size() > kMaxCallDepth) {
        why = "呼び出しの段数が多すぎる";
    } else if (game.hasVariables) {
        CQelVariables variables(m_charset);
        if (ReadObject(game.variables, variables))
            why = "変数が途中で切れている";
    }
    if (!why && game.hasBacklog) {
        CBackLog backlog;
        if (ReadObject(game.backlog, backlog))
            why = "バックログが途中で切れている";
    }
    if (!why) {
        // Every place the game may return to must exist; loading a script into the
        // store changes nothing else.
        std::vector<CCaret*> carets{&game.caret};
        for (CCaret& caret : game.callStack)
            carets.push_back(&caret);
        for (CCaret* caret : carets) {
            if (!caret->file.empty() && LoadScript(caret->file)) {
                Log(1, "セーブファイル \"%s\" が指すスクリプト %s を開けないため読み込みません。", file.c_str(),
                    caret->file.c_str());
                return true;
            }
        }
        return false;
    }
    Log(1, "セーブファイル \"%s\" は読み込めません（%s）。ゲームはそのまま続きます。", file.c_str(), why);
    return true;
}

bool CMainScript::RestoreGame(const std::string& file, const std::string& stream, bool showNow)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    {
        SSavedGame parsed;
        parsed.Deserialize(s);
        if (s.HadShortRead()) {
            Log(1, "セーブファイル \"%s\" は途中で切れているか壊れているため読み込みません。ゲームはそのまま続きます。",
                file.c_str());
            return true;
        }
        if (CheckGame(file, parsed))
            return true;
    }
    // The file is whole: reset, then read it again over the reset state so that
    // fields it lacks keep their reset values.
    (void)Initialize(); // the boot script's absence does not matter: the caret is replaced
    SSavedGame game;
    CaptureGame(game, false);
    game.Deserialize(s);
    ApplyGame(game, showNow);
    return false;
}

void CMainScript::Replay(const CScriptBlock& block, ERecord record)
{
    bool allowed = false;
    if (block.kind == CScriptBlock::KIND_TEXT) {
        allowed = record == RECORD_TEXT;
    } else if (block.kind == CScriptBlock::KIND_TAG) {
        const std::string& n = block.name;
        switch (record) {
        case RECORD_LAYER:
            allowed =
                IsOneOf(n, {"lyc", "lyprop", "lytween", "lytweendel", "anime", "video", "setonclick", "setonrollover",
                            "setonrollout", "setondragin", "setondrag", "setondragout", "delonclick", "delonrollover",
                            "delonrollout", "delondragin", "delondrag", "delondragout"});
            break;
        case RECORD_MUSIC:
            allowed = IsOneOf(n, {"splay", "sfadein", "sxfade"});
            break;
        case RECORD_EFFECT:
            allowed = IsOneOf(n, {"seplay", "sefadein"});
            break;
        case RECORD_TEXT:
            allowed = IsOneOf(
                n, {"font", "/font", "ruby", "/ruby", "link", "/link", "rt", "scein", "sceout", "voice", "/voice"});
            break;
        }
    }
    if (!allowed) {
        static const char* const kRecordNames[] = {"レイヤ", "BGM", "効果音", "テキスト"};
        Log(1, "%s(%d): [%s] は%sの記録に入らないタグのため、セーブデータの読み込みでは実行しません。",
            m_caret.file.c_str(), block.line, block.name.c_str(), kRecordNames[record]);
        return;
    }
    Execute(block, true);
}

void CMainScript::ApplyGame(SSavedGame& game, bool showNow)
{
    // The interpreter's own fields.
    m_autoAllowed = game.autoAllowed;
    m_autoIndicators.clear();
    for (const auto& [layer, icon] : game.autoIndicators)
        m_autoIndicators[layer] = {icon.enabled, icon.layer};
    m_skipAllowed = game.skipAllowed;
    m_macroFiles = game.macroFiles;
    m_caret = game.caret;
    m_callStack.assign(game.callStack.begin(), game.callStack.end());
    m_rclickEnabled = game.rclickEnabled;
    m_menuFile = game.menuFile;
    m_menuOpen = game.menuOpen;
    m_menuCalls = game.menuCalls;
    m_autosaveMode = game.autosaveMode;
    m_debugMode = game.debugMode;
    m_debugLevel = game.debugLevel;
    m_anyInputEndsAuto = game.anyInputEndsAuto;
    m_stopEndsAuto = game.stopEndsAuto;
    m_voiceWaitList = game.voiceWaitList;
    m_messageLayerStack.assign(game.messageLayerStack.begin(), game.messageLayerStack.end());
    CTextRenderer::CTweenSet STextState::*const tweenSets[4] = {&STextState::in, &STextState::out, &STextState::show,
                                                                &STextState::hide};
    for (int i = 0; i < 4; ++i)
        for (auto& [layer, set] : game.tweens[i])
            TextState(layer).*tweenSets[i] = set;
    m_hideEnabled = game.hideEnabled;
    m_hideList.assign(game.hideList.begin(), game.hideList.end());
    m_backlogEnabled = game.backlogEnabled;
    m_writeBacklog = game.writeBacklog;
    m_backlogIncludeFonts = game.backlogIncludeFonts;
    m_backlogLayer = game.backlogLayer;
    m_backlogHideList = game.backlogHideList;
    m_backlogCompanions.clear();
    for (const auto& [layer, icon] : game.backlogCompanions)
        m_backlogCompanions[layer] = {icon.enabled, icon.layer};
    for (auto& [layer, glyph] : game.glyphs)
        TextState(layer).glyph = glyph;
    m_keyHandlers = game.keyHandlers;
    for (int i = 0; i < kSavedHandlers; ++i)
        m_handlers[HANDLER_AUTOMODE_IN + i] = game.handlers[i];
    m_handlers[HANDLER_DIRECTION] = game.directionHandler;
    m_luaEnterFrame = game.luaEnterFrame;
    m_luaClickWaitIn = game.luaClickWaitIn;
    m_luaClickWaitOut = game.luaClickWaitOut;

    // The replay records.
    m_pageRecords = game.textRecords;
    for (auto& [layer, fonts] : game.fontRecords)
        TextState(layer).fontRecords = fonts;
    m_layerRecords.get() = game.layerRecords;
    m_soundRecords.effects = game.effectRecords;
    m_soundRecords.musicRecorded = game.musicRecorded;
    m_soundRecords.music = game.musicRecorded ? game.music : CScriptBlock();

    // The game variables replace those of the store; the "s." and "g." variables
    // stay as the reset read them from their files (with any the files lack).
    if (game.hasVariables) {
        std::map<std::string, std::string> kept = m_variables->Collect("s.");
        for (auto& entry : m_variables->Collect("g."))
            kept.insert(entry);
        (void)ReadObject(game.variables, *m_variables); // checked whole before the reset
        for (const auto& [name, value] : kept)
            m_variables->LoadString(name, value);
    }
    ResetBacklog();
    if (game.hasBacklog)
        (void)ReadObject(game.backlog, *m_backlog); // checked whole before the reset

    // Every place the game may return to is loaded (checked before the reset).
    for (CCaret& caret : m_callStack)
        if (!caret.file.empty())
            (void)LoadScript(caret.file);
    if (!m_caret.file.empty())
        (void)LoadScript(m_caret.file);

    // A save keeps no timer, transition, video or request of a wait, so only the
    // waits that need nothing but the player come back; any other goes on running.
    if (m_caret.state != STATE_CLICK_WAIT && m_caret.state != STATE_STOPPED && m_caret.state != STATE_QUIT)
        m_caret.state = STATE_RUNNING;

    // Rebuild the scene; state changes made by the replayed tags are ignored.
    m_caret.previousState = m_caret.state;
    m_caret.state = STATE_SAVE_LOAD;
    // The records are walked in copies: they stay as read whatever a block does.
    const CLayerRecords::RecordMap layerRecords = m_layerRecords.get();
    for (const auto& [id, blocks] : layerRecords)
        for (const CScriptBlock& block : blocks)
            if (block.kind == CScriptBlock::KIND_TAG && block.name == "lyc")
                Replay(block, RECORD_LAYER);
    for (const auto& [id, blocks] : layerRecords)
        for (const CScriptBlock& block : blocks)
            if (block.kind != CScriptBlock::KIND_TAG || block.name != "lyc")
                Replay(block, RECORD_LAYER);
    // Without a transition to come the restored scene is shown at once.
    if (showNow && m_screen)
        m_screen->flip();
    if (m_soundRecords.musicRecorded)
        Replay(CScriptBlock(m_soundRecords.music), RECORD_MUSIC);
    const std::map<std::string, CScriptBlock> effects = m_soundRecords.effects;
    for (const auto& [channel, block] : effects)
        Replay(block, RECORD_EFFECT);

    for (auto& [layer, state] : m_textStates) {
        state.fontStack = state.fontRecords;
        SelectMessageLayer(layer);
        if (!state.fontStack.empty())
            if (CLinkableTextRenderer* r = GetCurrentRenderer())
                r->SetProperty(state.fontStack.back().property);
    }
    const PageRecords pages = m_pageRecords;
    for (const auto& [layer, blocks] : pages) {
        SelectMessageLayer(layer);
        if (CLinkableTextRenderer* r = GetCurrentRenderer())
            r->ClearPageNow();
        for (const CScriptBlock& block : blocks)
            Replay(block, RECORD_TEXT);
        if (m_message) {
            m_message->ApplyTweens(true);
            m_message->FinishReveal();
        }
    }
    SelectMessageLayer(game.currentMessageLayer);
    ResumeFromWait();
}

} // namespace quorvel
