// The interpreter's saved state. CMainScript keeps what a game save carries in a
// few parts, declared here each with its defaults and its reset: the script
// position (caret and call stack), the reading modes, the debug settings, the
// message text, the backlog settings, the handler blocks, the Lua hook names and
// the sound records. SSavedGame, the game-save record, holds the same parts and
// lists every field once with its number in the file (Sync), for writing and
// reading alike. A new saved field is declared in its part and listed in Sync,
// both in this file; capture and restore copy whole parts, so nothing else
// changes.
#pragma once

#include "base/Status.h"
#include "display/LayerTags.h"
#include "resources/SerialArchive.h"
#include "resources/Serializable.h"
#include "resources/Serializer.h"
#include "save/SaveData.h"
#include "script/ScriptBlock.h"
#include "text/FontProperty.h"
#include "text/TextRenderer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvel {

enum EScriptState : int32_t {
    STATE_RUNNING = 0,
    STATE_CLICK_WAIT = 1,
    STATE_TRANSITION = 2,
    STATE_STOPPED = 3,
    STATE_TIMED_WAIT = 4,
    STATE_HIDDEN = 5,
    STATE_BACKLOG = 6,
    STATE_VIDEO = 7,
    STATE_SAVE_LOAD = 8,
    STATE_HTTP = 10,
    STATE_QUIT = 11,
};

// The script position (CMainScript::CCaret). Fields 1 state, 2 previous state,
// 3 file, 4 index, 5 auto deadline, 6 inserted blocks.
class CCaret : public CArchived<CCaret> {
public:
    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Field(1, self.state);
        a.Field(2, self.previousState);
        a.Field(3, self.file);
        a.Field(4, self.index);
        a.Field(5, self.autoDeadline);
        a.Field(6, self.inserted);
    }

    int32_t state = STATE_RUNNING;
    int32_t previousState = STATE_RUNNING;
    std::string file;
    int32_t index = 0;
    int32_t autoDeadline = 0;
    std::deque<CScriptBlock> inserted;
};

// A layer that belongs to a message layer (its automode indicator, its backlog
// companion): whether it is in use and its id (CMainScript::CIconInfo).
// Fields 1 enabled, 2 layer.
class CIconInfo : public CArchived<CIconInfo> {
public:
    CIconInfo() = default;
    CIconInfo(bool enabled, const std::string& layer) : enabled(enabled), layer(layer) {}
    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Field(1, self.enabled);
        a.Field(2, self.layer);
    }

    bool enabled = false;
    std::string layer;
};

// Where the click-wait glyph of a message layer is and how it follows the text
// (CMainScript::CGlyphInfo). Fields 1 to 9 in the order below.
class CGlyphInfo : public CArchived<CGlyphInfo> {
public:
    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Field(1, self.homing);
        a.Field(2, self.layerSet);
        a.Field(3, self.pageLayerSet);
        a.Field(4, self.layer);
        a.Field(5, self.rplayer);
        a.Field(6, self.left);
        a.Field(7, self.top);
        a.Field(8, self.rpleft);
        a.Field(9, self.rptop);
    }

    bool homing = false;
    bool layerSet = false;
    bool pageLayerSet = false;
    std::string layer;
    std::string rplayer;
    int32_t left = 0;
    int32_t top = 0;
    int32_t rpleft = 0;
    int32_t rptop = 0;
};

// The interpreter's text state of one message layer.
struct STextState {
    std::deque<CFontProperty> fontStack;
    CTextRenderer::CTweenSet in, out, show, hide;
    CGlyphInfo glyph;
    std::deque<CFontProperty> fontRecords; // the state the current page started from
};

// The handler blocks set by the mode and direction tags, by slot.
enum EHandler {
    HANDLER_AUTOMODE_IN,
    HANDLER_AUTOMODE_OUT,
    HANDLER_COMMANDSKIP_IN,
    HANDLER_COMMANDSKIP_OUT,
    HANDLER_CONTROLSKIP_IN,
    HANDLER_CONTROLSKIP_OUT,
    HANDLER_HIDE_IN,
    HANDLER_HIDE_OUT,
    HANDLER_BACKLOG_IN,
    HANDLER_BACKLOG_OUT,
    HANDLER_DIRECTION,
    HANDLER_COUNT
};

// Caret and call stack: where the script is, where it returns to, and what waits
// to run there.
struct SScriptPosition {
    CCaret caret;
    std::vector<CCaret> callStack;
    // Blocks that run once the current block is done (not saved).
    std::deque<CScriptBlock> deferred;
    // Calls opened by the right-click menu, returned out of when it closes.
    int32_t menuCalls = 0;
    // The scripts whose macros every script sees.
    std::vector<std::string> macroFiles{"macro.iet"};

    // The start of the boot script, with nothing to return to.
    void Reset(const std::string& boot)
    {
        *this = SScriptPosition();
        caret.file = boot;
    }
};

// Reading modes: auto and skip, and the right-click menu, hide and backlog
// permissions with the requests waiting for the next frame.
struct SReadingModes {
    bool autoAllowed = false;
    bool autoOn = false;
    bool skipAllowed = true;
    bool commandSkip = false;
    bool controlSkip = false;
    bool anyInputEndsAuto = true;
    bool stopEndsAuto = true;
    // The wait tag's waits for the reveal and for the out tweens (not saved).
    bool waitReveal = false;
    bool waitOut = false;
    std::string menuFile = "rclick.iet";
    bool menuOpen = false;
    bool rclickEnabled = false;
    bool hideEnabled = false;
    bool backlogEnabled = false;
    // Asked by exec or the player, served at the next wait (not saved).
    bool rclickRequest = false;
    bool hideRequest = false;
    bool backlogRequest = false;
    int32_t autosaveMode = 0;
    // The layers hide hides, in the order given (saved as a set).
    std::vector<std::string> hideList;
    std::vector<std::string> voiceWaitList;
    // Each message layer's automode indicator.
    std::map<std::string, CIconInfo> autoIndicators;

    void Reset() { *this = SReadingModes(); }
};

// Debug output: mode 0 none, 1 log window, 2 debugger link, 3 echo server.
struct SDebugSettings {
    int32_t mode = 0;
    int32_t level = 3;
    int32_t runToLine = 0; // not saved

    void Reset() { *this = SDebugSettings(); }
};

// Page records of the message layers (what a save replays), by layer id.
using PageRecords = std::map<std::string, std::vector<CScriptBlock>>;

// The message text: the current message layer and the stack of those stepped
// away from, each layer's text state, the page records and the ruby being built.
struct SMessageText {
    std::string currentMessageLayer;
    std::vector<std::string> layerStack;
    // Saved: each layer's tween sets, glyph and font records (fields 13, 14, 59,
    // 60, 18 and 25); the font stack is rebuilt from the records.
    std::map<std::string, STextState> states;
    bool glyphShown = false; // not saved
    // Whether pages go to the backlog; a reset leaves it as the game set it.
    bool writeBacklog = true;
    PageRecords pageRecords;
    // The ruby being built between its opening and closing tags (not saved).
    bool rubyOpen = false;
    std::string rubyBase;
    std::string rubyText;

    void Reset()
    {
        const bool keepWriteBacklog = writeBacklog;
        *this = SMessageText();
        writeBacklog = keepWriteBacklog;
    }
};

// The backlog tag's settings: include fonts, the message layer it shows in, the
// layers hidden while it is open and each message layer's companion layer (shown
// while it is open).
struct SBacklogSettings {
    bool includeFonts = true;
    std::string layer = "backlog";
    std::set<std::string> hideList;
    std::map<std::string, CIconInfo> companions;

    void Reset() { *this = SBacklogSettings(); }
};

// The handler blocks of the mode and direction tags and of the keys.
struct SHandlerSet {
    std::array<CScriptBlock, HANDLER_COUNT> blocks;
    std::map<int32_t, CScriptBlock> keys;

    void Reset() { *this = SHandlerSet(); }
};

// The Lua functions run on each frame and around each click wait.
struct SLuaHookNames {
    std::string enterFrame;
    std::string clickWaitIn;
    std::string clickWaitOut;

    void Reset() { *this = SLuaHookNames(); }
};

// What a save replays of the sound: the block that started the current music
// (when music is recorded) and, per effect channel name, the block that started a
// looping effect on it.
struct SSoundRecords {
    bool musicRecorded = false;
    CScriptBlock music;
    std::map<std::string, CScriptBlock> effects;

    void Reset() { *this = SSoundRecords(); }
};

// The game-save record: the saved parts, the layer records, and the variable
// store's and backlog's blocks. Reading it over a record captured from a freshly
// reset interpreter leaves absent fields at their reset values.
struct SSavedGame : public CArchived<SSavedGame> {
    // The handler blocks automode in ... backlog out, numbered from field 40.
    static constexpr int kHandlers = HANDLER_DIRECTION;
    static constexpr int32_t kFirstHandlerField = 40;

    // A nested block and a byte vector share one encoding (32-bit length, then
    // the bytes), so a file's object block is read as bytes and parsed on its own.
    // Reads an object from its block's bytes; fails when the bytes ran short.
    static CStatus ReadBytes(const std::vector<uint8_t>& bytes, ISerializable& object)
    {
        CSerializer s;
        s.Load(bytes.data(), bytes.size());
        object.Deserialize(s);
        return CStatus::FromFailed(s.HadShortRead());
    }

    SScriptPosition position;
    SReadingModes modes;
    SDebugSettings debug;
    SMessageText text;
    SBacklogSettings backlog;
    SHandlerSet handlers;
    SLuaHookNames lua;
    SSoundRecords sound;
    CLayerRecords::RecordMap layerRecords;
    bool hasVariables = false;
    std::vector<uint8_t> variables; // the variable store's block
    bool hasBacklog = false;
    std::vector<uint8_t> backlogPages; // the backlog's block
    // A record captured for writing refers to the running game's largest parts
    // instead of copying them; each is written in place of its field above.
    const CLayerRecords::RecordMap* liveLayerRecords = nullptr;
    const ISerializable* liveVariables = nullptr;
    const ISerializable* liveBacklog = nullptr;

    // One member of every layer's text state, saved as a map by layer id; reading
    // sets the member of the layers the file names (creating their state).
    template <class T, T STextState::*Member> struct STextStateCodec {
        static void Write(CSerializer& s, const std::map<std::string, STextState>& states, int32_t field)
        {
            std::map<std::string, T> byLayer;
            for (const auto& [layer, state] : states)
                byLayer[layer] = state.*Member;
            if constexpr (std::is_same_v<T, CTextRenderer::CTweenSet>)
                CSaveData::WriteTweenSets(s, byLayer, field);
            else
                s.Write(byLayer, field);
        }
        static bool Read(CSerializer& s, std::map<std::string, STextState>& states, int32_t field)
        {
            std::map<std::string, T> byLayer;
            bool present = false;
            if constexpr (std::is_same_v<T, CTextRenderer::CTweenSet>)
                present = CSaveData::ReadTweenSets(s, byLayer, field);
            else
                present = s.Read(byLayer, field);
            for (auto& [layer, value] : byLayer)
                states[layer].*Member = std::move(value);
            return present;
        }
    };
    // A list saved as a set: sorted, each name once.
    struct SAsSetCodec {
        static void Write(CSerializer& s, const std::vector<std::string>& list, int32_t field)
        {
            s.Write(std::set<std::string>(list.begin(), list.end()), field);
        }
        static bool Read(CSerializer& s, std::vector<std::string>& list, int32_t field)
        {
            std::set<std::string> set;
            if (!s.Read(set, field))
                return false;
            list.assign(set.begin(), set.end());
            return true;
        }
    };
    using STweensIn = STextStateCodec<CTextRenderer::CTweenSet, &STextState::in>;
    using STweensOut = STextStateCodec<CTextRenderer::CTweenSet, &STextState::out>;
    using STweensShow = STextStateCodec<CTextRenderer::CTweenSet, &STextState::show>;
    using STweensHide = STextStateCodec<CTextRenderer::CTweenSet, &STextState::hide>;
    using SGlyphs = STextStateCodec<CGlyphInfo, &STextState::glyph>;
    using SFontRecords = STextStateCodec<std::deque<CFontProperty>, &STextState::fontRecords>;

    // Every field with its number, in the order of the file, for both directions:
    // Archive is CArchiveWriter with a const record or CArchiveReader with a
    // record to fill. A new field is added here and nowhere else in the format.
    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Field(1, self.modes.autoAllowed);
        a.Field(19, self.modes.autoIndicators);
        a.Field(2, self.modes.skipAllowed);
        a.Field(36, self.position.macroFiles);
        a.Field(3, self.position.caret);
        a.Field(4, self.position.callStack);
        a.Field(6, self.modes.rclickEnabled);
        a.Field(51, self.modes.menuFile);
        a.Field(7, self.modes.menuOpen);
        a.Field(8, self.position.menuCalls);
        a.Field(5, self.modes.autosaveMode);
        a.Field(9, self.debug.mode);
        a.Field(39, self.debug.level);
        a.Field(57, self.modes.anyInputEndsAuto);
        a.Field(58, self.modes.stopEndsAuto);
        a.Field(35, self.modes.voiceWaitList);
        a.Field(11, self.text.currentMessageLayer);
        a.Field(12, self.text.layerStack);
        a.Coded(13, self.text.states, STweensIn{});
        a.Coded(14, self.text.states, STweensOut{});
        a.Coded(59, self.text.states, STweensShow{});
        a.Coded(60, self.text.states, STweensHide{});
        a.Field(15, self.modes.hideEnabled);
        a.Coded(16, self.modes.hideList, SAsSetCodec{});
        a.Field(17, self.modes.backlogEnabled);
        a.Field(52, self.text.writeBacklog);
        a.Field(61, self.backlog.includeFonts);
        a.Field(62, self.backlog.layer);
        a.Field(37, self.backlog.hideList);
        a.Field(20, self.backlog.companions);
        a.Coded(18, self.text.states, SGlyphs{});
        a.Field(56, self.handlers.keys);
        for (int i = 0; i < kHandlers; ++i)
            a.Field(kFirstHandlerField + i, self.handlers.blocks[HANDLER_AUTOMODE_IN + i]);
        a.Field(33, self.handlers.blocks[HANDLER_DIRECTION]);
        a.Field(34, self.lua.enterFrame);
        a.Field(38, self.lua.clickWaitIn);
        a.Field(50, self.lua.clickWaitOut);
        a.Field(24, self.text.pageRecords);
        a.Coded(25, self.text.states, SFontRecords{});
        a.Field(26, self.layerRecords, self.liveLayerRecords);
        a.Field(53, self.sound.effects);
        a.Field(28, self.sound.musicRecorded);
        if (self.sound.musicRecorded)
            a.Field(29, self.sound.music);
        // An object and its kept block have one encoding; each is there only
        // when the save carries it.
        a.Optional(30, self.hasVariables, self.variables, self.liveVariables);
        a.Optional(31, self.hasBacklog, self.backlogPages, self.liveBacklog);
    }
};

} // namespace quorvel
