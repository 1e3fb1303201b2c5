/*
 * Holds the tag language reference as data that is built once. There is the list of families with
 * their introductions, the tag entries gathered from the per-family Add functions, and the var
 * system function table. Each is a function-local static vector made on its first call. The Find
 * functions scan those vectors in order and return pointers into them. The vectors are never
 * changed after they are built, so those pointers stay valid for the rest of the program. A family
 * and its tags are tied only by equal text: each Add function stores one of the kFamily constants
 * below in the entries it makes.
 */
#include "interpreter/TagReference.h"

#include "interpreter/TagReferenceParts.h"

namespace quorvel {

// Each name is used twice: as an STagFamily name in TagFamilies and as the family of the entries
// its Add function makes. Editing one of these strings therefore renames the section on both sides
// at once.
const char* const kFamilyControl = "Control flow";
const char* const kFamilyModes = "Reading modes";
const char* const kFamilyLayers = "Layers";
const char* const kFamilyTweens = "Tweens";
const char* const kFamilyTransitions = "Transitions and screenshots";
const char* const kFamilyEvents = "Event handlers";
const char* const kFamilyText = "Message text";
const char* const kFamilyBacklog = "Backlog";
const char* const kFamilyTextEntry = "Text entry";
const char* const kFamilySound = "Sound";
const char* const kFamilyVideo = "Video";
const char* const kFamilyWidgets = "Widgets";
const char* const kFamilyVariables = "Variables";
const char* const kFamilyLua = "Lua";
const char* const kFamilySaving = "Saving";
const char* const kFamilyDiagnostics = "Diagnostics";

const std::vector<STagFamily>& TagFamilies()
{
    // Built on the first call and kept. The introductions mark code with backticks because the
    // reference is also turned into a document. The order here is the order of the sections, and
    // it matches the order of the Add calls in TagReference.
    static const std::vector<STagFamily> families = {
        {kFamilyControl,
         "Where the script goes next. A `file` names a script file (`.iet` may be left out; empty is the current "
         "file) and a `label` a line `*name` of it (written without the `*`; empty is the start of the file). "
         "Branches and loops find their closing tags by name in the current file, so they nest but do not span "
         "files."},
        {kFamilyModes,
         "How waits end besides a click: auto mode, skipping (Shift toggles command skip, Ctrl held skips), the "
         "hidden message window, the right-click menu. The player's keys work only for what a tag allowed; `exec` "
         "asks for each of them from the script. Each change runs its handler (see Event handlers)."},
        {kFamilyLayers,
         "Images live in a tree of layers named by dotted ids (`chara.face` is the layer `face` inside `chara`). "
         "Siblings are drawn in the order of their names (numbers by value), later names on top. Changes go to a "
         "pending page that shows at the next `flip` or transition; a saved game brings every layer back."},
        {kFamilyTweens,
         "Tweens move one property of a layer over time, with one of 31 easing curves: `linear`, and `easein_`, "
         "`easeout_` or `easeinout_` followed by `quad`, `cubic`, `quart`, `quint`, `expo`, `circ`, `sine`, "
         "`back`, `elastic` or `bounce`. A tween shows on screen at once, without a flip."},
        {kFamilyTransitions,
         "Transitions show the pending page: at once, by cross-fading, or through a rule image. The script waits "
         "for the end of the transition; a click finishes it unless `input` says otherwise."},
        {kFamilyEvents,
         "Handlers run when something happens: a click on an image layer, a key, a change of reading mode. A "
         "handler is the tag's own block: it goes (or with `call=1` calls) to `file` and `label`, then runs the "
         "tag named by `handler` there with all of the block's attributes. Each `seton…` tag has a `delon…` tag "
         "that removes its handler. Layer handlers come back with a saved game; the others are saved with it."},
        {kFamilyText,
         "Text lines of a script go to the current message layer. These tags style the text, switch the message "
         "layer, clear pages, and set the character tweens that reveal text and the click-wait glyph."},
        {kFamilyBacklog,
         "Pages cleared by `rp` go to the backlog, which the player pages back through with the wheel or the "
         "arrow keys once it is allowed. It is shown in a message layer of its own."},
        {kFamilyTextEntry, "The player types a line of text into a variable while the script waits."},
        {kFamilySound,
         "Music plays on one streamed channel (a second one takes over during a cross-fade); effects and voices "
         "play on named channels (`id`). Files are WAV or Ogg Vorbis. Volumes follow the variables `s.bgmvol` "
         "(music), `s.sevol` (all effects) and `s.segain.ID` (one channel) every frame, from 0 to 1000."},
        {kFamilyVideo, "Movies over the whole game area, and video layers showing `.mja` streams."},
        {kFamilyWidgets, "Widgets drawn above the layers and below the message layers."},
        {kFamilyVariables,
         "Variables hold integers or text. The first two letters of a name decide where it is kept: `s.` in "
         "system.dat, `g.` in saveg.dat (both shared by every save), `t.` nowhere, anything else in each saved "
         "game. An attribute value starting with `$` is an expression: `data=$f.i+1`."},
        {kFamilyLua, "Lua 5.1 code in scripts: functions defined in `[lua]` blocks, called with `calllua`."},
        {kFamilySaving,
         "Game saves, loads and the autosave. Saves go to the save folder; `saveg.dat` (`g.` variables and what "
         "has been read) and `system.dat` (`s.` variables) are written along the way."},
        {kFamilyDiagnostics, "Tags that talk to the desktop around the game."},
    };
    return families;
}

const std::vector<STagEntry>& TagReference()
{
    // An immediately run lambda fills the vector once, on the first call. The order of these calls
    // is the order of the whole reference. Within each family, the order is the order in which its
    // Add function pushes entries.
    static const std::vector<STagEntry> entries = [] {
        std::vector<STagEntry> all;
        AddControlTags(all);
        AddModeTags(all);
        AddLayerTags(all);
        AddTweenTags(all);
        AddTransitionTags(all);
        AddEventTags(all);
        AddTextTags(all);
        AddBacklogTags(all);
        AddTextEntryTags(all);
        AddSoundTags(all);
        AddVideoTags(all);
        AddWidgetTags(all);
        AddVariableTags(all);
        AddLuaTags(all);
        AddSavingTags(all);
        AddDiagnosticTags(all);
        return all;
    }();
    return entries;
}

// Scans the whole reference on each call. The first entry with the name wins, so if two entries
// share a name, only the one added earlier is found.
const STagEntry* FindTagEntry(const std::string& name)
{
    for (const STagEntry& entry : TagReference())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The exact pass runs first, so a name equal to an attribute is never taken by a pattern listed
// before it.
const STagAttribute* FindTagAttribute(const STagEntry& entry, const std::string& name)
{
    for (const STagAttribute& attribute : entry.attributes)
        if (attribute.name == name)
            return &attribute;
    // A pattern stands for its stem followed by at least one more character.
    for (const STagAttribute& attribute : entry.attributes) {
        const std::string& pattern = attribute.name;
        // The size check demands at least one character after the stem, and the compare matches
        // the stem (the pattern without its last character). For header* (7 characters), header2
        // has 7 characters and its first 6 match, so it is found; header has only 6 and is not. A
        // lone * has an empty stem and matches any non-empty name. Patterns are tried in the order
        // of the entry's attributes.
        if (!pattern.empty() && pattern.back() == '*' && name.size() >= pattern.size()
            && name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0)
            return &attribute;
    }
    return nullptr;
}

const std::vector<SVarFunctionEntry>& VarFunctionReference()
{
    // MakeVarFunctionReference runs once, on the first call; later calls return the same vector.
    static const std::vector<SVarFunctionEntry> entries = MakeVarFunctionReference();
    return entries;
}

const SVarFunctionEntry* FindVarFunctionEntry(const std::string& name)
{
    // Uses the same linear, first-match scan as FindTagEntry, over the var function table.
    for (const SVarFunctionEntry& entry : VarFunctionReference())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace quorvel
