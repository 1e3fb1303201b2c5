// CMainScript::SSavedGame: the game-save record, every field of a game save in
// the order it is written, with its field number (Sync, one list for writing
// and reading). The interpreter fills it from the running game to save, and
// reads a file into it to check the file whole before anything of the running
// game changes (Link pairs the fields kept as they are with the interpreter's;
// MainScriptSave.cpp and MainScriptRestore.cpp do the rest).
#pragma once

#include "interpreter/MainScript.h"
#include "resources/SerialArchive.h"
#include "resources/Serializer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvel {

// The game-save record: every field in the order it is written. Reading it over a
// record captured from a freshly reset interpreter leaves absent fields at their
// reset values.
struct CMainScript::SSavedGame : public ISerializable {
    // The handler blocks automode in ... backlog out, numbered from field 40.
    static constexpr int kHandlers = 10;
    static constexpr int32_t kFirstHandlerField = 40;

    // A nested block and a byte vector share one encoding (32-bit length, then
    // the bytes), so a file's object block is read as bytes and parsed on its own.
    // Reads an object from its block's bytes; true when the bytes ran short.
    static bool ReadBytes(const std::vector<uint8_t>& bytes, ISerializable& object)
    {
        CSerializer s;
        s.Load(bytes.data(), bytes.size());
        object.Deserialize(s);
        return s.HadShortRead();
    }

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
    CScriptBlock handlers[kHandlers];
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
    // A record captured for writing refers to the running game's largest parts
    // instead of copying them; each is written in place of its field above.
    const CLayerRecords::RecordMap* liveLayerRecords = nullptr;
    const ISerializable* liveVariables = nullptr;
    const ISerializable* liveBacklog = nullptr;

    // The character tween sets of the message layers have an encoding of their own.
    struct STweenSetsCodec {
        static void Write(CSerializer& s, const CSaveData::TweenSets& sets, int32_t field)
        {
            CSaveData::WriteTweenSets(s, sets, field);
        }
        static bool Read(CSerializer& s, CSaveData::TweenSets& sets, int32_t field)
        {
            return CSaveData::ReadTweenSets(s, sets, field);
        }
    };

    // Every field with its number, in the order of the file, for both directions:
    // Archive is CArchiveWriter with a const record or CArchiveReader with a
    // record to fill. A new field is added here and nowhere else in the format.
    template <class Archive, class Self> static void Sync(Archive& a, Self& self)
    {
        a.Field(1, self.autoAllowed);
        a.Field(19, self.autoIndicators);
        a.Field(2, self.skipAllowed);
        a.Field(36, self.macroFiles);
        a.Field(3, self.caret);
        a.Field(4, self.callStack);
        a.Field(6, self.rclickEnabled);
        a.Field(51, self.menuFile);
        a.Field(7, self.menuOpen);
        a.Field(8, self.menuCalls);
        a.Field(5, self.autosaveMode);
        a.Field(9, self.debugMode);
        a.Field(39, self.debugLevel);
        a.Field(57, self.anyInputEndsAuto);
        a.Field(58, self.stopEndsAuto);
        a.Field(35, self.voiceWaitList);
        a.Field(11, self.currentMessageLayer);
        a.Field(12, self.messageLayerStack);
        static constexpr int32_t tweenFields[4] = {13, 14, 59, 60};
        for (int i = 0; i < 4; ++i)
            a.Coded(tweenFields[i], self.tweens[i], STweenSetsCodec{});
        a.Field(15, self.hideEnabled);
        a.Field(16, self.hideList);
        a.Field(17, self.backlogEnabled);
        a.Field(52, self.writeBacklog);
        a.Field(61, self.backlogIncludeFonts);
        a.Field(62, self.backlogLayer);
        a.Field(37, self.backlogHideList);
        a.Field(20, self.backlogCompanions);
        a.Field(18, self.glyphs);
        a.Field(56, self.keyHandlers);
        for (int i = 0; i < kHandlers; ++i)
            a.Field(kFirstHandlerField + i, self.handlers[i]);
        a.Field(33, self.directionHandler);
        a.Field(34, self.luaEnterFrame);
        a.Field(38, self.luaClickWaitIn);
        a.Field(50, self.luaClickWaitOut);
        a.Field(24, self.textRecords);
        a.Field(25, self.fontRecords);
        a.Field(26, self.layerRecords, self.liveLayerRecords);
        a.Field(53, self.effectRecords);
        a.Field(28, self.musicRecorded);
        if (self.musicRecorded)
            a.Field(29, self.music);
        // An object and its kept block have one encoding; each is there only
        // when the save carries it.
        a.Optional(30, self.hasVariables, self.variables, self.liveVariables);
        a.Optional(31, self.hasBacklog, self.backlog, self.liveBacklog);
    }

    // The fields the interpreter holds as they are saved (or in a container of
    // another kind), each paired with the interpreter's own: capture copies them
    // into the record, restore back. A field that needs more than a copy is
    // captured and restored by hand (MainScriptSave.cpp, MainScriptRestore.cpp).
    template <class Copy> static void Link(SSavedGame& game, CMainScript& script, Copy copy)
    {
        copy(game.autoAllowed, script.m_autoAllowed);
        copy(game.skipAllowed, script.m_skipAllowed);
        copy(game.macroFiles, script.m_macroFiles);
        copy(game.caret, script.m_caret);
        copy(game.callStack, script.m_callStack);
        copy(game.rclickEnabled, script.m_rclickEnabled);
        copy(game.menuFile, script.m_menuFile);
        copy(game.menuOpen, script.m_menuOpen);
        copy(game.menuCalls, script.m_menuCalls);
        copy(game.autosaveMode, script.m_autosaveMode);
        copy(game.debugMode, script.m_debugMode);
        copy(game.debugLevel, script.m_debugLevel);
        copy(game.anyInputEndsAuto, script.m_anyInputEndsAuto);
        copy(game.stopEndsAuto, script.m_stopEndsAuto);
        copy(game.voiceWaitList, script.m_voiceWaitList);
        copy(game.messageLayerStack, script.m_messageLayerStack);
        copy(game.hideEnabled, script.m_hideEnabled);
        copy(game.hideList, script.m_hideList);
        copy(game.backlogEnabled, script.m_backlogEnabled);
        copy(game.writeBacklog, script.m_writeBacklog);
        copy(game.backlogIncludeFonts, script.m_backlogIncludeFonts);
        copy(game.backlogLayer, script.m_backlogLayer);
        copy(game.backlogHideList, script.m_backlogHideList);
        copy(game.keyHandlers, script.m_keyHandlers);
        for (int i = 0; i < kHandlers; ++i)
            copy(game.handlers[i], script.m_handlers[HANDLER_AUTOMODE_IN + i]);
        copy(game.directionHandler, script.m_handlers[HANDLER_DIRECTION]);
        copy(game.luaEnterFrame, script.m_luaEnterFrame);
        copy(game.luaClickWaitIn, script.m_luaClickWaitIn);
        copy(game.luaClickWaitOut, script.m_luaClickWaitOut);
        copy(game.textRecords, script.m_pageRecords);
        copy(game.effectRecords, script.m_soundRecords.effects);
        copy(game.musicRecorded, script.m_soundRecords.musicRecorded);
    }
    // The two directions of Link.
    struct SToRecord {
        template <class R, class S> void operator()(R& record, const S& script) const { Assign(record, script); }
    };
    struct SToScript {
        template <class R, class S> void operator()(const R& record, S& script) const { Assign(script, record); }
    };
    template <class To, class From> static void Assign(To& to, const From& from)
    {
        if constexpr (std::is_assignable_v<To&, const From&>)
            to = from;
        else
            to = To(from.begin(), from.end());
    }

    void Serialize(CSerializer& s) const override
    {
        CArchiveWriter a(s);
        Sync(a, *this);
    }

    void Deserialize(CSerializer& s) override
    {
        CArchiveReader a(s);
        Sync(a, *this);
    }
};

} // namespace quorvel
