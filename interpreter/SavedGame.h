// CMainScript::SSavedGame: the game-save record, every field of a game save in
// the order it is written, with its field number. The interpreter fills it from
// the running game to save, and reads a file into it to check the file whole
// before anything of the running game changes (MainScriptSave.cpp,
// MainScriptRestore.cpp).
#pragma once

#include "interpreter/MainScript.h"
#include "resources/Serializer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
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
        for (int i = 0; i < kHandlers; ++i)
            s.Write(handlers[i], kFirstHandlerField + i);
        s.Write(directionHandler, 33);
        s.Write(luaEnterFrame, 34);
        s.Write(luaClickWaitIn, 38);
        s.Write(luaClickWaitOut, 50);
        s.Write(textRecords, 24);
        s.Write(fontRecords, 25);
        s.Write(liveLayerRecords ? *liveLayerRecords : layerRecords, 26);
        s.Write(effectRecords, 53);
        s.Write(musicRecorded, 28);
        if (musicRecorded)
            s.Write(music, 29);
        // An object and its kept block have one encoding.
        if (hasVariables && liveVariables)
            s.Write(*liveVariables, 30);
        else if (hasVariables)
            s.Write(variables, 30);
        if (hasBacklog && liveBacklog)
            s.Write(*liveBacklog, 31);
        else if (hasBacklog)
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
        for (int i = 0; i < kHandlers; ++i)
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

} // namespace quorvel
