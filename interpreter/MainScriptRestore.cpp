// Restoring a game save. A game save is outside input: it is parsed whole into
// the game-save record first, and only when every field read in full is the
// running game reset and rebuilt from it, so a damaged file leaves the game as
// it was. Every block the save carries (the replay records, the queues of the
// script positions, the handler slots) must be one that its place's own tags put
// there, and every script position one the game can be at, or the whole save is
// refused before the reset. Rebuilding replays the recorded blocks with the
// restoring flag.
#include "base/Charset.h"
#include "base/Limits.h"
#include "display/MainScreen.h"
#include "interpreter/GameState.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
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

// The tags that set the interpreter's handler slots, in the order of the saved
// handler fields (automode in ... backlog out), then the direction handler's.
const char* const kHandlerSetters[] = {
    "setonautomodein",     "setonautomodeout", "setoncommandskipin", "setoncommandskipout", "setoncontrolskipin",
    "setoncontrolskipout", "setonhidein",      "setonhideout",       "setonbacklogin",      "setonbacklogout"};
const char kDirectionSetter[] = "setondirchg";
const char kKeySetter[] = "setonpush";

// The states a saved script position may be in: running, or one of the waits a
// save or an autosave is written in. Save-or-load (8) never ends by itself and
// quit (11) would end the game on load.
bool IsSavedState(int32_t state)
{
    return (state >= STATE_RUNNING && state <= STATE_VIDEO) || state == STATE_HTTP;
}

} // namespace

bool CMainScript::IsHandlerTarget(const std::string& name) const
{
    // A handler names a macro of the game (any name without a built-in tag), a
    // Lua function of the game through calllua, a reading mode, or a move of the
    // script position; never a tag that touches files, saves or variables.
    if (name.empty())
        return false;
    if (!HasTag(name))
        return true;
    return IsOneOf(name, {"calllua", "exec", "automode", "skip", "hide", "call", "jump", "return"});
}

const char* CMainScript::RefuseRecorded(const CScriptBlock& block, ERecord record) const
{
    if (block.kind == CScriptBlock::KIND_TEXT)
        return record == RECORD_TEXT ? nullptr : "テキスト";
    if (block.kind != CScriptBlock::KIND_TAG)
        return "タグでもテキストでもないブロック";
    const std::string& n = block.name;
    bool allowed = false;
    bool setsHandler = false;
    switch (record) {
    case RECORD_LAYER:
        setsHandler =
            IsOneOf(n, {"setonclick", "setonrollover", "setonrollout", "setondragin", "setondrag", "setondragout"});
        allowed = setsHandler
                  || IsOneOf(n, {"lyc", "lyprop", "lytween", "lytweendel", "anime", "video", "delonclick",
                                 "delonrollover", "delonrollout", "delondragin", "delondrag", "delondragout"});
        break;
    case RECORD_MUSIC:
        allowed = IsOneOf(n, {"splay", "sfadein", "sxfade"});
        break;
    case RECORD_EFFECT:
        allowed = IsOneOf(n, {"seplay", "sefadein"});
        break;
    case RECORD_TEXT:
        setsHandler = n == "link";
        allowed =
            setsHandler
            || IsOneOf(n, {"font", "/font", "ruby", "/ruby", "/link", "rt", "scein", "sceout", "voice", "/voice"});
        break;
    }
    if (!allowed)
        return "記録に入らないタグ";
    // A video record is a video layer; without an id it would start a movie.
    if (n == "video" && !block.Has("id"))
        return "idのないvideoタグ";
    // A name without a built-in handler would run as a macro call and move the
    // restored script position.
    if (!HasTag(n))
        return "このエンジンにないタグ";
    if (setsHandler && block.Has("handler") && !IsHandlerTarget(block.Get("handler")))
        return "ハンドラに使えないタグを指すハンドラ";
    return nullptr;
}

const char* CMainScript::RefuseQueued(const CScriptBlock& block) const
{
    // What the engine itself queues: the rest of a text that overflowed its page
    // behind a click wait and a page clear (a ruby group goes again whole), and
    // the tag a handler names, which carries that name in its handler attribute.
    if (block.kind == CScriptBlock::KIND_TEXT)
        return nullptr;
    if (block.kind != CScriptBlock::KIND_TAG)
        return "タグでもテキストでもないブロック";
    if (IsOneOf(block.name, {"@", "rp", "/ruby"}))
        return nullptr;
    if (block.Has("handler") && block.Get("handler") == block.name && IsHandlerTarget(block.name))
        return nullptr;
    return "実行待ちに入らないタグ";
}

const char* CMainScript::RefuseHandler(const CScriptBlock& block, const char* setter) const
{
    // An empty block is an unset slot. A set one is the block of the tag that set
    // it: where to go (file, label, call) and what to run (handler).
    if (block.name.empty())
        return nullptr;
    if (block.kind != CScriptBlock::KIND_TAG || block.name != setter)
        return "ハンドラを設定するタグではないブロック";
    if (block.Has("handler") && !IsHandlerTarget(block.Get("handler")))
        return "ハンドラに使えないタグを指すハンドラ";
    return nullptr;
}

CStatus CMainScript::CheckCaret(const std::string& file, CCaret& caret)
{
    if (!IsSavedState(caret.state) || !IsSavedState(caret.previousState)) {
        Log(1,
            "セーブファイル \"%s\" のスクリプト状態 %d（前 "
            "%d）はセーブにありえないため読み込みません。ゲームはそのまま続きます。",
            file.c_str(), static_cast<int>(caret.state), static_cast<int>(caret.previousState));
        return CStatus::Fail();
    }
    // Loading a script into the store changes nothing else.
    const std::vector<CScriptBlock>* blocks = nullptr;
    if (caret.file.empty() || LoadScript(caret.file) || !(blocks = Blocks(caret.file))) {
        Log(1, "セーブファイル \"%s\" が指すスクリプト %s を開けないため読み込みません。", file.c_str(),
            caret.file.c_str());
        return CStatus::Fail();
    }
    // The index is the next block to run: one past the last is the end of the file.
    if (caret.index < 0 || static_cast<size_t>(caret.index) > blocks->size()) {
        Log(1,
            "セーブファイル \"%s\" のスクリプト位置 %s:%d はスクリプトの外（%zu "
            "ブロック）のため読み込みません。ゲームはそのまま続きます。",
            file.c_str(), caret.file.c_str(), static_cast<int>(caret.index), blocks->size());
        return CStatus::Fail();
    }
    for (const CScriptBlock& block : caret.inserted) {
        if (const char* why = RefuseQueued(block)) {
            Log(1, "セーブファイル \"%s\" は読み込みません：実行待ちの [%s] は%sです。ゲームはそのまま続きます。",
                file.c_str(), block.name.c_str(), FromUtf8(why, m_charset).c_str());
            return CStatus::Fail();
        }
    }
    return CStatus::Ok();
}

CStatus CMainScript::CheckGame(const std::string& file, SSavedGame& game)
{
    const char* why = nullptr;
    if (game.position.callStack.size() > kMaxCallDepth) {
        why = "呼び出しの段数が多すぎる";
    } else if (game.hasVariables) {
        CQelVariables::CCheck variables;
        if (SSavedGame::ReadBytes(game.variables, variables).Failed())
            why = "変数が途中で切れている";
    }
    if (!why && game.hasBacklog) {
        CBackLog backlog;
        if (SSavedGame::ReadBytes(game.backlogPages, backlog).Failed())
            why = "バックログが途中で切れている";
    }
    if (why) {
        Log(1, "セーブファイル \"%s\" は読み込めません（%s）。ゲームはそのまま続きます。", file.c_str(),
            FromUtf8(why, m_charset).c_str());
        return CStatus::Fail();
    }
    // Every place the game may return to must exist and be a place the game can be
    // at, with only what the engine queues there.
    if (CheckCaret(file, game.position.caret).Failed())
        return CStatus::Fail();
    for (CCaret& caret : game.position.callStack)
        if (CheckCaret(file, caret).Failed())
            return CStatus::Fail();

    // Every block the save carries must be one its place's own tags put there: a
    // block outside that rule would run a tag of the save's choosing, at load or
    // at the player's next click. One such block refuses the whole save.
    const char* place = nullptr;
    const CScriptBlock* refused = nullptr;
    auto check = [&](const CScriptBlock& block, const char* reason, const char* where) {
        if (reason && !refused) {
            refused = &block;
            why = reason;
            place = where;
        }
    };
    for (const auto& [id, blocks] : game.layerRecords)
        for (const CScriptBlock& block : blocks)
            check(block, RefuseRecorded(block, RECORD_LAYER), "レイヤの記録");
    if (game.sound.musicRecorded)
        check(game.sound.music, RefuseRecorded(game.sound.music, RECORD_MUSIC), "BGMの記録");
    for (const auto& [channel, block] : game.sound.effects)
        check(block, RefuseRecorded(block, RECORD_EFFECT), "効果音の記録");
    for (const auto& [layer, blocks] : game.text.pageRecords)
        for (const CScriptBlock& block : blocks)
            check(block, RefuseRecorded(block, RECORD_TEXT), "テキストの記録");
    for (const auto& [key, block] : game.handlers.keys)
        check(block, RefuseHandler(block, kKeySetter), "キーのハンドラ");
    for (int i = 0; i < SSavedGame::kHandlers; ++i) {
        const CScriptBlock& handler = game.handlers.blocks[HANDLER_AUTOMODE_IN + i];
        check(handler, RefuseHandler(handler, kHandlerSetters[i]), "モードのハンドラ");
    }
    const CScriptBlock& direction = game.handlers.blocks[HANDLER_DIRECTION];
    check(direction, RefuseHandler(direction, kDirectionSetter), "画面の向きのハンドラ");
    if (refused) {
        Log(1, "セーブファイル \"%s\" は読み込みません：%sの [%s] は%sです。ゲームはそのまま続きます。", file.c_str(),
            FromUtf8(place, m_charset).c_str(), refused->name.c_str(), FromUtf8(why, m_charset).c_str());
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

CStatus CMainScript::RestoreGame(const std::string& file, const std::string& stream, bool showNow)
{
    CSerializer s;
    s.Load(stream.data(), stream.size());
    {
        SSavedGame parsed;
        parsed.Deserialize(s);
        if (s.HadShortRead()) {
            Log(1, "セーブファイル \"%s\" は途中で切れているか壊れているため読み込みません。ゲームはそのまま続きます。",
                file.c_str());
            return CStatus::Fail();
        }
        if (CheckGame(file, parsed).Failed())
            return CStatus::Fail();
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
    return CStatus::Ok();
}

void CMainScript::Replay(const CScriptBlock& block, ERecord record)
{
    // CheckGame refused every save with a block its record may not hold; the check
    // stays here too, so that nothing a record holds runs unchecked.
    if (const char* why = RefuseRecorded(block, record)) {
        Log(1, "%s(%d): [%s] は%sのため、セーブデータの読み込みでは実行しません。", m_position.caret.file.c_str(),
            block.line, block.name.c_str(), FromUtf8(why, m_charset).c_str());
        return;
    }
    Execute(block, true);
}

void CMainScript::ApplyGame(SSavedGame& game, bool showNow)
{
    // The saved parts whole; the current message layer is selected at the end,
    // after the replay.
    const std::string currentMessageLayer = game.text.currentMessageLayer;
    game.text.currentMessageLayer = m_text.currentMessageLayer;
    m_position = game.position;
    m_modes = game.modes;
    m_debug = game.debug;
    m_text = game.text;
    m_backlogSettings = game.backlog;
    m_handlerSet = game.handlers;
    m_luaHooks = game.lua;
    m_soundRecords = game.sound;

    // The replay records.
    m_layerRecords.Get() = game.layerRecords;

    // The game variables replace those of the store; the "s." and "g." variables
    // stay as the reset read them from their files (with any the files lack).
    if (game.hasVariables) {
        std::map<std::string, std::string> kept = m_variables->Collect("s.");
        for (auto& entry : m_variables->Collect("g."))
            kept.insert(entry);
        SSavedGame::ReadBytes(game.variables, *m_variables).Ignore(); // checked whole before the reset
        for (const auto& [name, value] : kept)
            m_variables->LoadString(name, value);
    }
    ResetBacklog();
    if (game.hasBacklog)
        SSavedGame::ReadBytes(game.backlogPages, *m_backlog).Ignore(); // checked whole before the reset

    // Every place the game may return to is loaded (checked before the reset).
    for (CCaret& caret : m_position.callStack)
        if (!caret.file.empty())
            (void)LoadScript(caret.file);
    if (!m_position.caret.file.empty())
        (void)LoadScript(m_position.caret.file);

    // A save keeps no timer, transition, video or request of a wait, so only the
    // waits that need nothing but the player come back; any other goes on running.
    if (m_position.caret.state != STATE_CLICK_WAIT && m_position.caret.state != STATE_STOPPED)
        m_position.caret.state = STATE_RUNNING;

    // Rebuild the scene; state changes made by the replayed tags are ignored.
    m_position.caret.previousState = m_position.caret.state;
    m_position.caret.state = STATE_SAVE_LOAD;
    // The records are walked in copies: they stay as read whatever a block does.
    const CLayerRecords::RecordMap layerRecords = m_layerRecords.Get();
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

    for (auto& [layer, state] : m_text.states) {
        state.fontStack = state.fontRecords;
        SelectMessageLayer(layer);
        if (!state.fontStack.empty())
            if (CLinkableTextRenderer* r = GetCurrentRenderer())
                r->SetProperty(state.fontStack.back().property);
    }
    const PageRecords pages = m_text.pageRecords;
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
    if (m_messageLayers && !m_messageLayers->Find(m_backlogSettings.layer)) {
        m_messageLayers->SetCharset(m_charset);
        m_messageLayers->Select(m_backlogSettings.layer);
    }
    SelectMessageLayer(currentMessageLayer);
    ResumeFromWait();
    // Until the restored game first waits, it may not load again.
    m_loadLocked = m_position.caret.state == STATE_RUNNING;
}

} // namespace quorvel
