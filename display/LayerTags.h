// The layer tags: lyc creates an image layer, anime a frame animation, lyprop
// changes a layer's properties, lydel (and animedel) deletes a layer with
// everything below it.
// Handlers take the tag block and the restoring flag (true while a saved game is
// replayed) and return whether the frame's block loop must stop (never). Tags
// that change what the tree shows are recorded per layer id so a saved game can
// replay them.
#pragma once

#include "display/MainScreen.h"
#include "script/ScriptBlock.h"
#include "script/TagFlow.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

// The tags recorded per layer id, replayed with the restoring flag on load.
class CLayerRecords {
public:
    using RecordMap = std::map<std::string, std::vector<CScriptBlock>>;

    void Replace(const std::string& id, const CScriptBlock& block) { m_records[id].assign(1, block); }
    void Append(const std::string& id, const CScriptBlock& block) { m_records[id].push_back(block); }
    void Erase(const std::string& id) { m_records.erase(id); }
    void clear() { m_records.clear(); }
    const RecordMap& Get() const { return m_records; }
    RecordMap& Get() { return m_records; }

private:
    RecordMap m_records;
};

struct SLayerTagContext {
    CMainScreen* screen = nullptr;
    CLayerRecords* records = nullptr;
    // Receives a message without the file and line prefix (the interpreter adds
    // it and the call-level indentation); by default it goes to the script log.
    std::function<void(int level, const std::string& message)> log;
    // The interpreter's debug output mode; non-zero adds memory trace lines.
    int32_t debugOutput = 0;
    // Character set of the log messages (0 Shift_JIS, 2 UTF-8).
    int32_t charset = 0;
};

ETagFlow TagLyc(SLayerTagContext& context, const CScriptBlock& block, bool restoring);
ETagFlow TagLyprop(SLayerTagContext& context, const CScriptBlock& block, bool restoring);
// A frame animation: mode "init" creates it, "add" appends a frame, "end" the loop end.
ETagFlow TagAnime(SLayerTagContext& context, const CScriptBlock& block, bool restoring);
// A video layer at id showing a .mja stream read from disk (loop: start over at
// its end, else hold the last frame).
ETagFlow TagVideoLayer(SLayerTagContext& context, const CScriptBlock& block, bool restoring);
// lydel and animedel.
ETagFlow TagLydel(SLayerTagContext& context, const CScriptBlock& block, bool restoring);

// The rollover handler a draggable layer gets when it has none (it accepts every entry).
const LayerHandler& DefaultRolloverHandler();

// Attribute conventions: decimal integers (absent or non-numeric give 0, values
// saturate to 32 bits) and booleans (present and not "0").
int32_t AttributeInt(const std::string& value);

} // namespace quorvel
