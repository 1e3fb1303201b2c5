// CMainScript: the scenario interpreter. It owns the loaded scripts, the script
// position (caret, call stack, inserted and deferred blocks), the variable store,
// the wait states and reading modes and the event handler blocks, and is driven
// once per frame with the frame time. Tag handlers live in MainScript*Tags.cpp,
// one file per subsystem.
#pragma once

#include "base/Status.h"
#include "display/LayerTags.h"
#include "interpreter/GameState.h"
#include "lua/LuaHost.h"
#include "platform/Platform.h"
#include "resources/Serializable.h"
#include "save/SaveData.h"
#include "script/ScriptBlock.h"
#include "script/TagFlow.h"
#include "sound/SoundManager.h"
#include "sound/SoundPlayer.h"
#include "text/BackLog.h"
#include "text/FontProperty.h"
#include "text/TextRenderer.h"

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CInput;
class CTweenQueue;
class ISurface;
class CMainScreen;
class CQelVariables;
class CScriptStore;
class IMessageLayerPort;
class CMessageLayerSet;
class CMessageLinkInput;
class CLinkableTextRenderer;
class CKeyboardReach;
class CMoviePlayer;
class CQelLua;
struct SEventTag;
struct SLayerTagContext;

// What get_layer_info reports of one layer.
struct SLayerInfo {
    int32_t left = 0, top = 0, width = 0, height = 0, alpha = 0;
    int32_t xscale = 0x10000, yscale = 0x10000; // 16.16
    int32_t rotate = 0, layermode = 0, visible = 1;
};

// It serves the Lua object as its host (MainScriptLua.cpp).
class CMainScript : private ILuaHost {
public:
    // The saved types keep their names in the interpreter (interpreter/GameState.h).
    using CCaret = quorvel::CCaret;
    using CIconInfo = quorvel::CIconInfo;
    using CGlyphInfo = quorvel::CGlyphInfo;
    using STextState = quorvel::STextState;
    using SSoundRecords = quorvel::SSoundRecords;
    using PageRecords = quorvel::PageRecords;

    // A tag handler: the block (attributes already evaluated) and the restoring
    // flag; says whether the frame's block loop goes on. The block is usually the
    // stored one itself, so handlers only read it.
    using TagHandler = std::function<ETagFlow(const CScriptBlock&, bool)>;
    // Tag handlers are methods, registered by the Register…Tags of their file. One
    // taking a changeable block gets a copy of its own each time it runs; a tag of
    // a family takes its entry of the family first, bound at registration.
    using TagMethod = ETagFlow (CMainScript::*)(const CScriptBlock&, bool);
    using CopyingTagMethod = ETagFlow (CMainScript::*)(CScriptBlock&, bool);

    CMainScript(CMainScreen* screen, CInput* input);
    ~CMainScript();
    CMainScript(const CMainScript&) = delete;
    CMainScript& operator=(const CMainScript&) = delete;

    // Start, reset and restore: everything back to its defaults, then the boot
    // script is loaded. Returns true when the boot script cannot be loaded (the
    // contract of this interface).
    [[nodiscard]] bool Initialize();
    void Update(uint32_t now);
    // Runs one block. The block is read, not changed: it is copied only when an
    // attribute needs evaluation or print turns it into text.
    ETagFlow Execute(const CScriptBlock& block, bool restoring);
    void SetState(int32_t state);
    void ResumeFromWait();
    bool IsSkipping() const;
    int32_t GetState() const { return m_position.caret.state; }

    // Navigation: goes to a place (a label of a file; the current file when the
    // name is empty), fails when it does not exist and then changes nothing.
    CStatus Goto(const std::string& file, const std::string& label);
    // Pushes the call stack and goes to the place; fails when the place does not
    // exist or the stack is full (kMaxCallDepth, reported at level 1).
    CStatus Call(const std::string& file, const std::string& label);
    // Back to the place of the last call; fails when no call is open.
    CStatus Return();
    // Runs a handler block: goes or calls to its place, then queues its handler
    // tag. Fails when the block is empty (no handler is set) or its place does not
    // exist; most callers have nothing more to do then, and say so with Ignore().
    CStatus RunHandler(const CScriptBlock& block);
    void QueueHandler(const CScriptBlock& block);

    // Loads a script into the store unless it is there; may rewrite the name to
    // the one actually used. Returns true when it failed (the contract of this
    // interface).
    [[nodiscard]] bool LoadScript(std::string& name);

    // The script log: `format` is UTF-8 (converted to the game's character set),
    // arguments are in the game's character set. The compiler checks the
    // arguments against the format (the first argument is the object).
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogV(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // Prefix "file(line): " for a block of the current file.
    std::string Where(const CScriptBlock& block) const;

    void SaveOnExit();

    // Where the game begins and begins again (MainScriptAuthor.cpp).
    //
    // StartAt, right after Initialize, sets a place the game goes to once the boot
    // script's setup has run. The setup is the boot script up to its first wait,
    // its first jump to another script (calls are part of the setup) or its end;
    // there the script goes to the place instead, leaving the setup's wait and
    // open calls behind (a transition is finished, a movie stopped). Reaching the
    // place on its own way first simply goes on. An empty file means the boot
    // script, and a label may be written with its '*'. Fails, with a level-1
    // message, when the place does not exist: the game then runs from the boot
    // script as usual.
    CStatus StartAt(const std::string& file, const std::string& label);
    // Starts the game again as the reset tag does (the variables kept as reset
    // keeps them), with every script read again from disk when reload is set,
    // and goes on at a place as StartAt does: the one given, or the last label
    // passed when label is empty (the boot script's start before any). Fails,
    // with a level-1 message and nothing changed, when the boot script cannot be
    // read again.
    CStatus Restart(bool reload, const std::string& file, const std::string& label);
    // The last label the script passed outside the macro files, and its file
    // (both empty before the first).
    const std::string& GetLastLabel() const { return m_lastLabel; }
    const std::string& GetLastLabelFile() const { return m_lastLabelFile; }
    // The labels of a loaded script in the order they stand in it.
    std::vector<std::string> GetLabels(const std::string& file) const;

    // Saved games. SaveGame writes a game save (with the backlog or without);
    // fails when nothing was written (logged). LoadFile reads a save file of any
    // kind and applies it: a game save replaces the running game, the global and
    // system files their variables. It fails when nothing was applied: the file is
    // missing, or it was refused with a level-1 message and the running game is
    // left exactly as it was. With showNow the restored scene is shown at once;
    // otherwise it waits on the pending page for a transition.
    CStatus SaveGame(const std::string& file, bool withBacklog);
    CStatus LoadFile(const std::string& file, bool showNow = true);
    void SaveGlobal();
    void SaveSystem();
    CSaveData& GetSaveData() { return *m_saveData; }
    const std::map<std::string, std::set<int32_t>>& GetReadMarks() const { return m_readMarks; }

    // Registers (or replaces) the handler of a tag name.
    void AddTag(const std::string& name, TagMethod method)
    {
        m_tags[name] = [this, method](const CScriptBlock& block, bool restoring) {
            return (this->*method)(block, restoring);
        };
    }
    void AddTag(const std::string& name, CopyingTagMethod method)
    {
        m_tags[name] = [this, method](const CScriptBlock& block, bool restoring) {
            CScriptBlock copy = block;
            return (this->*method)(copy, restoring);
        };
    }
    template <class Entry>
    void AddTag(const std::string& name, ETagFlow (CMainScript::*method)(Entry, const CScriptBlock&, bool), Entry entry)
    {
        m_tags[name] = [this, method, entry](const CScriptBlock& block, bool restoring) {
            return (this->*method)(entry, block, restoring);
        };
    }
    // A handler from outside the interpreter (a tool or a test standing in for a tag).
    void AddTag(const std::string& name, TagHandler handler) { m_tags[name] = std::move(handler); }
    bool HasTag(const std::string& name) const { return m_tags.count(name) != 0; }
    // Every tag name Execute runs, sorted: the registered handlers and its own
    // "@" and "print" (what the tag reference must cover, interpreter/TagReference.h).
    std::vector<std::string> TagNames() const;

    // Reading modes.
    void SetAutoAllowed(bool on);
    void SetAuto(bool on);
    void SetSkipAllowed(bool on);
    void SetCommandSkip(bool on);
    void SetControlSkip(bool on);

    CQelVariables& GetVariables() { return *m_variables; }
    CMainScreen* GetScreen() { return m_screen; }
    const CCaret& GetCaret() const { return m_position.caret; }
    CCaret& GetCaret() { return m_position.caret; }
    size_t GetCallDepth() const { return m_position.callStack.size(); }
    uint32_t GetNow() const { return m_now; }
    // "file(line)" of the block run last, for messages about a frame that failed.
    std::string CurrentPosition() const { return m_position.caret.file + "(" + std::to_string(m_executingLine) + ")"; }
    int GetCharset() const { return m_charset; }
    // The screen's direction. Desktop screens never turn; a platform whose screen
    // turns reports the new direction here, and the next wait runs the handler.
    void SetScreenDirection(int32_t direction) { m_direction = direction; }

    // The message layer that receives text; null when none is attached.
    void SetMessageLayer(IMessageLayerPort* port) { m_message = port; }
    IMessageLayerPort* GetMessageLayer() { return m_message; }

    // The random source of scripts (MT19937): seeded with the start time unless
    // a seed is given.
    void Seed(uint32_t seed) { m_random.seed(seed); }
    int32_t Random16();

    // Debug output: mode 0 none, 1 log window, 2 debugger link, 3 echo server.
    void SetDebugMode(int32_t mode) { m_debug.mode = mode; }
    int32_t GetDebugMode() const { return m_debug.mode; }
    void SetDebugLevel(int32_t level) { m_debug.level = level; }

    // Work run once at the start of the next frame.
    void AddFrameWork(std::function<void()> work) { m_frameWork.push_back(std::move(work)); }

    // Blocks one frame may execute before the frame yields (a script that jumps in
    // an endless loop without waiting must not freeze the window).
    static constexpr uint32_t kFrameBlockLimit = 100000;

    // Message layers: the set drawn by the screen (null without a screen), the
    // current one, and their text state.
    CMessageLayerSet* GetMessageLayers() { return m_messageLayers.get(); }
    CLinkableTextRenderer* GetCurrentRenderer();
    void SelectMessageLayer(const std::string& name);
    STextState& TextState(const std::string& name) { return m_text.states[name]; }

    // What the game window does for the interpreter: the application sets these
    // (app/ScriptFrame.cpp); an empty one means there is no window, and what it
    // serves does nothing (fullscreen reads as off).
    struct SLinks {
        std::function<void()> toggleFullscreen;
        std::function<bool()> isFullscreen;
        // The game window's messages (a hook returns true when it did not handle
        // one) and the platform's text input, for the text entry of the ime tag.
        std::function<void(int32_t id, std::function<bool(const SPlatformEvent&)> hook)> addMessageHook;
        std::function<void(int32_t id)> removeMessageHook;
        std::function<void(int32_t x, int32_t y, int32_t width, int32_t height)> startTextInput;
        std::function<void()> stopTextInput;
        // A script error for the author's eyes (author mode): the level-1 line in
        // the game's character set, and the place being run, for a line that
        // names no place of its own.
        std::function<void(const std::string& line, const std::string& file, int32_t lineNumber)> showError;
    };
    SLinks& Links() { return m_links; }

    // The var tag's system functions, by `system` name: the interpreter's own
    // (MainScriptVarTag.cpp) and those of other parts (the backlog's). Each gets
    // the tag's block and the variable its result goes to (`name`).
    using VarFunction = std::function<void(CScriptBlock& block, const std::string& name)>;
    void AddVarFunction(const std::string& system, VarFunction function)
    {
        m_varFunctions[system] = std::move(function);
    }
    // The names of the var system functions, sorted.
    std::vector<std::string> VarFunctionNames() const;

    PageRecords& GetPageRecords() { return m_text.pageRecords; }
    // Records of the tags that changed each layer (what a save replays), by layer id.
    CLayerRecords& GetLayerRecords() { return m_layerRecords; }
    const std::string& GetCurrentMessageLayer() const { return m_text.currentMessageLayer; }
    void SetCurrentMessageLayer(const std::string& id) { m_text.currentMessageLayer = id; }
    const std::vector<std::string>& GetHideList() const { return m_modes.hideList; }
    std::map<int32_t, CScriptBlock>& GetKeyHandlers() { return m_handlerSet.keys; }
    void SetRubyOpen(bool open) { m_text.rubyOpen = open; }
    bool IsRubyOpen() const { return m_text.rubyOpen; }
    std::string& RubyBase() { return m_text.rubyBase; }
    std::string& RubyText() { return m_text.rubyText; }

    // Sound output: the factory creates the output channels of the two music
    // channels and of the effect channels, which are recreated with it. Without
    // one every sound tag that plays fails with its message.
    void SetSoundPlayerFactory(std::shared_ptr<ISoundPlayerFactory> factory);
    SSoundRecords& GetSoundRecords() { return m_soundRecords; }

    // Whether one of the named effect channels (the voices auto mode waits for)
    // still plays.
    bool IsVoicePlaying(const std::vector<std::string>& names) const;

    // The backlog of read pages; a loaded game replaces it by a fresh one.
    CBackLog& GetBacklog() { return *m_backlog; }
    void ResetBacklog();

private:
    friend class CMainScriptTags;

    void RegisterTags();
    void RegisterControlTags();
    void RegisterModeTags();
    void RegisterLayerTags();
    void RegisterTweenTags();
    void RegisterTransitionTags();
    void RegisterTextTags();
    void RegisterSoundTags();
    void RegisterUiTags();
    void RegisterEventTags();
    // setonclick and its kin (set) or delonclick and its kin for the layer `id`.
    void SetLayerHandler(const CScriptBlock& block, int32_t slot, bool restoring, bool set);
    void RegisterImeTags();
    void RegisterLuaTags();
    void RegisterSaveTags();
    void RegisterDiagnosticTags();
    void RegisterVideoTags();

    // Saving and restoring (MainScriptSave.cpp): the game-save record, filled from
    // the running game or read from a file, and put back into the running game.
    enum ERecord {
        RECORD_LAYER,
        RECORD_MUSIC,
        RECORD_EFFECT,
        RECORD_TEXT
    };
    // Fills a record from the running game. For writing, the record refers to the
    // layer records, variables and backlog in place (valid until the game changes);
    // otherwise it copies the layer records and leaves variables and backlog out.
    void CaptureGame(SSavedGame& game, bool withBacklog, bool forWriting);
    // Fails (with a level-1 message) when a parsed save cannot be applied whole.
    CStatus CheckGame(const std::string& file, SSavedGame& game);
    CStatus RestoreGame(const std::string& file, const std::string& stream, bool showNow);
    void ApplyGame(SSavedGame& game, bool showNow);
    // Runs a recorded block with the restoring flag when its record may hold it.
    void Replay(const CScriptBlock& block, ERecord record);
    // Why a block a save carries may not stand in its place (a record, a caret's
    // queue, a handler slot named by its setting tag); null when it may.
    const char* RefuseRecorded(const CScriptBlock& block, ERecord record) const;
    const char* RefuseQueued(const CScriptBlock& block) const;
    const char* RefuseHandler(const CScriptBlock& block, const char* setter) const;
    // Whether a handler's `handler` attribute may name this tag.
    bool IsHandlerTarget(const std::string& name) const;
    // Fails (with a level-1 message) when a saved script position cannot be one
    // this game reaches.
    CStatus CheckCaret(const std::string& file, CCaret& caret);
    // Whether a name the save tag got is one of the files the engine writes itself.
    static bool IsEngineFile(const std::string& name);
    CStatus ApplyGlobalFile(const std::string& file, const std::string& stream);
    CStatus ApplySystemFile(const std::string& file, const std::string& stream);
    void ReadVariableFiles();
    void CreateMessageLayers();
    void RegisterBacklogTags();
    // The backlog's part of entering and leaving it: the companion layer of the
    // current message layer and the backlog's own page.
    void ShowBacklogCompanion(bool visible);
    void VarBacklogTags(CScriptBlock& block);
    void ShowGlyph();
    void HideAllGlyphs();
    // The hidden look of hide (the hide list) or of the backlog (its hide list).
    void SetHiddenLook(bool hidden, bool backlog);
    const CScriptBlock* PeekNextBlock() const;
    void RecordTextTag(const CScriptBlock& block, bool restoring);
    void SwitchMessageLayer(const CScriptBlock& block, const std::string& id);
    bool RunState0(bool& stop);
    bool ServiceWait(uint32_t now);
    bool AnyInput(const int* codes, size_t count) const;
    bool Decide(int code) const;
    bool Held(int code) const;
    void HideGlyphs();
    void StartReveal();
    ETagFlow ExecuteText(const CScriptBlock& block, bool restoring);
    ETagFlow CallMacro(const CScriptBlock& block, bool restoring);
    // True, with a level-1 message naming the block (or the block being run),
    // when no further call may be opened.
    bool CallStackFull(const CScriptBlock* block);
    void RecordText(const CScriptBlock& block);
    // saveg.dat and system.dat when their variables changed (saveg.dat always with
    // globalAlways: save and exit); the autosave file.
    void WriteVariableFiles(bool globalAlways = false);
    void Autosave(bool withBacklog);
    // The auto mode indicator and the other layers the interpreter shows or hides.
    void SetLayerVisible(const std::string& id, bool visible);
    // Calls back once per layer of the tree with its full id (get_layer_info).
    void EnumerateLayers(const std::function<void(const std::string& id, const SLayerInfo&)>& visit);
    // The backlog: rp hands a message layer's page over; opening fails when the
    // backlog cannot open.
    void WriteBacklogPage(const std::string& messageLayer);
    CStatus OpenBacklog();
    void CloseMenu();
    // Returns out of the menu's calls and goes to its "leave" label; fails (with a
    // message) when the label cannot be reached.
    CStatus LeaveMenu();

    // Control-flow tags.
    ETagFlow TagJump(const CScriptBlock& block, bool restoring);
    ETagFlow TagCall(const CScriptBlock& block, bool restoring);
    ETagFlow TagReturn(const CScriptBlock& block, bool restoring);
    ETagFlow TagExit(const CScriptBlock& block, bool restoring);
    ETagFlow TagStop(const CScriptBlock& block, bool restoring);
    ETagFlow TagVideo(const CScriptBlock& block, bool restoring);
    // Ends a movie that plays (its decoder joined) and lets go of the player.
    void StopMovie();
    ETagFlow TagWait(const CScriptBlock& block, bool restoring);
    ETagFlow TagIf(const CScriptBlock& block, bool restoring);
    ETagFlow TagElse(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndIf(const CScriptBlock& block, bool restoring);
    ETagFlow TagLoop(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndLoop(const CScriptBlock& block, bool restoring);
    ETagFlow TagTag(const CScriptBlock& block, bool restoring);
    ETagFlow TagMacroAdd(const CScriptBlock& block, bool restoring);
    ETagFlow TagMacroDel(const CScriptBlock& block, bool restoring);
    ETagFlow TagFile(const CScriptBlock& block, bool restoring);
    ETagFlow TagReset(const CScriptBlock& block, bool restoring);
    ETagFlow TagVar(const CScriptBlock& block, bool restoring);
    ETagFlow TagFlip(const CScriptBlock& block, bool restoring);
    // A layer tag of display/LayerTags (lyc, lyprop, anime, lydel).
    using LayerTagFunction = ETagFlow (*)(SLayerTagContext&, const CScriptBlock&, bool);
    ETagFlow TagLayer(LayerTagFunction function, const CScriptBlock& block, bool restoring);
    ETagFlow TagLytween(const CScriptBlock& block, bool restoring);
    ETagFlow TagTweenset(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndTweenset(const CScriptBlock& block, bool restoring);
    ETagFlow TagLytweendel(const CScriptBlock& block, bool restoring);
    ETagFlow TagTrans(const CScriptBlock& block, bool restoring);
    ETagFlow TagTakess(const CScriptBlock& block, bool restoring);
    ETagFlow TagSavess(const CScriptBlock& block, bool restoring);
    bool StartCrossFade(int32_t msec);
    void FinishTransition();
    void EndTransition();

    // Reading-mode tags.
    ETagFlow TagAutomode(const CScriptBlock& block, bool restoring);
    ETagFlow TagSkip(const CScriptBlock& block, bool restoring);
    ETagFlow TagHide(const CScriptBlock& block, bool restoring);
    ETagFlow TagRclick(const CScriptBlock& block, bool restoring);
    ETagFlow TagExec(const CScriptBlock& block, bool restoring);

    // UI widget tags.
    ETagFlow TagSlider(const CScriptBlock& block, bool restoring);
    ETagFlow TagUidel(const CScriptBlock& block, bool restoring);

    // Event handler tags: the setonclick and delonclick families.
    ETagFlow TagSetOn(const SEventTag* tag, const CScriptBlock& setter, bool restoring);
    ETagFlow TagDelOn(const SEventTag* tag, const CScriptBlock& block, bool restoring);

    // Message text tags.
    ETagFlow TagFont(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndFont(const CScriptBlock& block, bool restoring);
    ETagFlow TagFontinit(const CScriptBlock& block, bool restoring);
    ETagFlow TagRuby(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndRuby(const CScriptBlock& block, bool restoring);
    ETagFlow TagLink(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndLink(const CScriptBlock& block, bool restoring);
    ETagFlow TagLinkenable(const CScriptBlock& block, bool restoring);
    ETagFlow TagLinkdisable(const CScriptBlock& block, bool restoring);
    ETagFlow TagChgmsg(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndChgmsg(const CScriptBlock& block, bool restoring);
    ETagFlow TagRt(const CScriptBlock& block, bool restoring);
    ETagFlow TagRp(const CScriptBlock& block, bool restoring);
    ETagFlow TagScetween(const CScriptBlock& block, bool restoring);
    // scein and sceout: the show or hide set replayed over the whole page.
    ETagFlow TagSceneTweens(CTextRenderer::CTweenSet STextState::*set, const CScriptBlock& block, bool restoring);
    ETagFlow TagGlyph(const CScriptBlock& block, bool restoring);
    ETagFlow TagWritebacklog(const CScriptBlock& block, bool restoring);
    ETagFlow TagBacklog(CScriptBlock& block, bool restoring);

    // Diagnostic tags.
    ETagFlow TagStatusbar(const CScriptBlock& block, bool restoring);

    // Saved-game tags.
    ETagFlow TagSave(CScriptBlock& block, bool restoring);
    ETagFlow TagLoad(CScriptBlock& block, bool restoring);
    ETagFlow TagAutosave(CScriptBlock& block, bool restoring);

    // Sound tags and the sound part of the frame step.
    struct SMusicChannel {
        std::unique_ptr<ISoundPlayer> player;
        std::shared_ptr<ISound> sound;
        int32_t fade = -1; // the channel's fade tween
        // A fade that left the slot (sfadeout on the other channel) and still
        // drives the channel until it stops it.
        int32_t released = -1;
    };
    void RecreateSound();
    void UpdateSound();
    void LogSoundError(const CScriptBlock& block);
    int32_t StartMusicFade(int channel, int32_t from, int32_t to, int32_t msec, int32_t ease, bool stopAtEnd);
    void CompleteMusicFade(int channel);
    void DropEffectFade(const std::string& id);
    void RemoveEffect(const std::string& id, int32_t key);
    ETagFlow TagSplay(const CScriptBlock& block, bool restoring);
    ETagFlow TagSstop(const CScriptBlock& block, bool restoring);
    ETagFlow TagSxfade(const CScriptBlock& block, bool restoring);
    ETagFlow TagSeplay(const CScriptBlock& block, bool restoring);
    ETagFlow TagSestop(const CScriptBlock& block, bool restoring);
    ETagFlow TagVoice(const CScriptBlock& block, bool restoring);
    ETagFlow TagEndVoice(const CScriptBlock& block, bool restoring);

    // Text entry (the ime tag).
    struct STextEntry;
    ETagFlow TagIme(const CScriptBlock& block, bool restoring);
    void ReleaseTextEntry();
    void RefitTextField();
    // Lua tags: lua (its chunk ran when its file was loaded) and calllua.
    ETagFlow TagLua(const CScriptBlock& block, bool restoring);
    ETagFlow TagCalllua(const CScriptBlock& block, bool restoring);
    // Lua: a hook function (name cleared when it fails) and the host side of
    // the Lua object.
    void CallLuaHook(std::string& function, const char* event);
    void LuaLog(int level, const std::string& text) override;
    void LuaExecuteTag(const std::string& name, const CScriptBlock::Attributes& attributes) override;
    std::string LuaEvaluate(const std::string& expression) override;
    int32_t LuaGetState() override { return m_position.caret.state; }
    void LuaSetState(int32_t state) override;
    std::vector<Place> LuaGetStack() override;
    void LuaSetPlace(const std::string* file, const int32_t* index) override;
    const CScriptBlock* LuaGetBlock(const std::string& file, int32_t index) override;
    void LuaSetHook(EHook hook, const std::string& function) override;
    bool LuaTestInput(EInputTest test, int32_t code) override;
    void LuaMousePoint(int32_t& x, int32_t& y) override;
    uint32_t LuaNow() override { return m_now; }
    int32_t LuaRandom() override { return Random16(); }

    // The var tag: its system functions go through the one table of AddVarFunction.
    void RegisterVarTags();
    void VarSystem(CScriptBlock& block);
    void VarMessageTags(CScriptBlock& block);
    // An array variable: name.size, then name.0, name.1, ...
    void SetArray(const std::string& name, const std::vector<std::string>& items);
    bool ConditionTrue(const std::string& expression);
    void SkipPastMatching(const char* open, const char* close);

    const std::vector<CScriptBlock>* Blocks(const std::string& file) const;

    // Author support (MainScriptAuthor.cpp): a store set up as the interpreter
    // uses it, a label passed, the jump to the place StartAt set (false when
    // there was none to take or it failed), and an error for the window.
    std::unique_ptr<CScriptStore> MakeScriptStore();
    void NotePassedLabel(const CScriptBlock& label);
    bool GoToStartPlace();
    // Whether a jump to this file (the current one when empty) leaves the boot
    // script from the setup's own level, which ends the setup.
    bool JumpEndsSetup(std::string file);
    void ShowError(const std::string& line);

    CMainScreen* m_screen;
    CInput* m_input;
    IMessageLayerPort* m_message = nullptr;
    std::unique_ptr<CQelVariables> m_variables;
    std::unique_ptr<CScriptStore> m_store;
    // Kept for the whole run: Lua globals survive reset.
    std::unique_ptr<CQelLua> m_lua;
    // Registers the tween encoding the game saves use, for as long as this lives.
    std::unique_ptr<CSaveData> m_saveData;
    SLinks m_links;
    CLayerRecords m_layerRecords;
    class CTextPort;
    std::unique_ptr<CTextPort> m_textPort;
    std::shared_ptr<CMessageLayerSet> m_messageLayers;
    std::unique_ptr<CMessageLinkInput> m_linkInput;
    std::unique_ptr<CBackLog> m_backlog;
    std::map<std::string, VarFunction> m_varFunctions;
    std::unordered_map<std::string, TagHandler> m_tags;
    std::mt19937 m_random;

    // Sound output: the music channels and the effect channels of the manager.
    struct SSoundOutput {
        std::shared_ptr<ISoundPlayerFactory> factory;
        std::shared_ptr<CSoundLoaders> loaders;
        std::unique_ptr<CSoundManager> manager;
        SMusicChannel music[2];
        int current = 0;
        std::map<std::string, int32_t> keys;  // effect channel name -> manager key
        std::map<std::string, int32_t> fades; // effect channel name -> fade tween
        // Tweens outlive the interpreter in the registry; theirs act only while this lives.
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };
    SSoundOutput m_sound;
    SSoundRecords m_soundRecords;

    // The scene's work in progress: the tweenset group being built, the running
    // transition's tween and the screenshot takess took.
    struct SSceneWork {
        std::unique_ptr<CTweenQueue> tweenGroup;
        std::vector<std::string> tweenGroupIds;
        int32_t transitionTween = -1;
        std::shared_ptr<ISurface> screenshot;
        // The movie played over the game area (the screen holds it too while set).
        std::shared_ptr<CMoviePlayer> movie;
    };
    SSceneWork m_scene;

    // Scripts.
    std::map<std::string, std::set<int32_t>> m_readMarks;

    // The saved parts (interpreter/GameState.h), each with its defaults and reset.
    SScriptPosition m_position;
    SReadingModes m_modes;
    SDebugSettings m_debug;
    SMessageText m_text;
    SBacklogSettings m_backlogSettings;
    SHandlerSet m_handlerSet;
    SLuaHookNames m_luaHooks;

    // Counts every successful Goto, so a step that ran a handler can tell whether
    // the handler moved the script position.
    uint32_t m_gotoCount = 0;
    // Set by a load that leaves the game running, cleared when the game next
    // waits: until then the load tag refuses, so a load never causes a load.
    bool m_loadLocked = false;
    std::vector<std::function<void()>> m_frameWork;
    uint32_t m_now = 0;
    int32_t m_executingLine = 0;
    int m_charset = 0;

    std::unique_ptr<CKeyboardReach> m_keyboardReach;

    // Screen direction.
    int32_t m_direction = 0;
    int32_t m_directionReported = 0;

    // Debug.
    uint32_t m_blocksThisFrame = 0;

    // The place StartAt set, until the script goes there. It belongs to one
    // start, so it is neither saved nor reset.
    struct SStartPlace {
        std::string bootFile;
        std::string file;
        std::string label;
        int32_t index = -1;
        bool pending = false;
    };
    SStartPlace m_startPlace;
    // The last label passed (Restart goes back to it).
    std::string m_lastLabelFile;
    std::string m_lastLabel;

    // Text entry; last, so that it goes first (its objects unhook from the window).
    std::unique_ptr<STextEntry> m_textEntry;
};

} // namespace quorvel
