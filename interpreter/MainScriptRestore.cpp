// Restoring a game save. A game save is outside input: it is parsed whole into
// the game-save record first, and only when every field read in full is the
// running game reset and rebuilt from it, so a damaged file leaves the game as
// it was. Rebuilding replays the recorded blocks with the restoring flag, and
// each record runs only the tags that its own rules can put there.
#include "base/Limits.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "interpreter/SavedGame.h"
#include "script/QelVariables.h"
#include "text/LinkableTextRenderer.h"
#include "text/MessageLayerSet.h"

namespace quorvel {

namespace {

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace

bool CMainScript::CheckGame(const std::string& file, SSavedGame& game)
{
    const char* why = nullptr;
    if (game.callStack.size() > kMaxCallDepth) {
        why = "呼び出しの段数が多すぎる";
    } else if (game.hasVariables) {
        CQelVariables::CCheck variables;
        if (SSavedGame::ReadBytes(game.variables, variables))
            why = "変数が途中で切れている";
    }
    if (!why && game.hasBacklog) {
        CBackLog backlog;
        if (SSavedGame::ReadBytes(game.backlog, backlog))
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
    // Without the variables: a file that lacks them leaves the reset store as it
    // is, and one that has them replaces it.
    CaptureGame(game, false, false);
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
    // A name without a built-in handler would run as a macro call and move the
    // restored script position.
    if (allowed && block.kind == CScriptBlock::KIND_TAG && !HasTag(block.name)) {
        Log(1, "%s(%d): [%s] はこのエンジンにないタグのため、セーブデータの読み込みでは実行しません。",
            m_caret.file.c_str(), block.line, block.name.c_str());
        return;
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
    for (int i = 0; i < SSavedGame::kHandlers; ++i)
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
        (void)SSavedGame::ReadBytes(game.variables, *m_variables); // checked whole before the reset
        for (const auto& [name, value] : kept)
            m_variables->LoadString(name, value);
    }
    ResetBacklog();
    if (game.hasBacklog)
        (void)SSavedGame::ReadBytes(game.backlog, *m_backlog); // checked whole before the reset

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
    // The backlog tag made its layer whether or not the script wrote to it since;
    // the reset left only the default ones, and the backlog opens only in a layer
    // that exists.
    if (m_messageLayers && !m_messageLayers->Find(m_backlogLayer)) {
        m_messageLayers->SetCharset(m_charset);
        m_messageLayers->Select(m_backlogLayer);
    }
    SelectMessageLayer(game.currentMessageLayer);
    ResumeFromWait();
}

} // namespace quorvel
