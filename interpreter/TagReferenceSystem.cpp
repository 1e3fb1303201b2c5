// The tag reference of the Lua, saving and diagnostic tags (the handlers are in
// interpreter/MainScriptLua.cpp, MainScriptSave.cpp and MainScriptDiagnosticTags.cpp).
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

// Adds the two Lua entries. `lua` lists one optional attribute, while `calllua` ends with a
// seventh field `true`. TagReferenceStub.cpp sets the same flag for `calllua` as openAttributes,
// matching the unlisted `who` in its example.
void AddLuaTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyLua;
    // `script` is documented with the default "(the code)" because its value is the text between
    // `[lua]` and `[/lua]`, not a value the script writer gives.
    entries.push_back({"lua",
                       family,
                       "Lua code, from `[lua]` to `[/lua]`, run once when its script file loads (usually to define "
                       "functions); an error is logged. Where it stands in the script it does nothing.",
                       {Optional("script", "(the code)", "the text up to `[/lua]`, put there when the file loads")},
                       "[lua]function greet(o, t) o:tag{\"print\", data = \"Hi, \" .. t.who} end[/lua]"});
    // The example passes `who=Alice`, which the function in the `lua` example reads as `t.who`.
    // The two examples together show one call going through.
    entries.push_back({"calllua",
                       family,
                       "Calls a global Lua function with the engine's object (`CQelLua`) and a table of every "
                       "attribute of the tag; an error is logged and the script goes on.",
                       {Required("function", "name of the function")},
                       "[calllua function=greet who=Alice]",
                       true});
}

// Adds `save`, `load` and `autosave`. None of them sets the trailing flag, so only the listed
// attributes are documented for them.
void AddSavingTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilySaving;
    entries.push_back({"save",
                       family,
                       "Saves the game, with its backlog, into a file of the save folder, and writes saveg.dat (and "
                       "system.dat when `s.` variables changed). The engine's own files are refused.",
                       {Required("file", "file in the save folder (folders in the name are made); not `saveg.dat`, "
                                         "`system.dat` or `autosave.dat`")},
                       "[save file=save01.dat]"});
    // Every attribute after `file` only has a meaning when `type` is given, and each one defers to
    // `trans`. `time` and `vague` are documented with the default `0`.
    std::vector<STagAttribute> load = {
        Required("file", "file in the save folder: a game save, or `saveg.dat` or `system.dat` for their variables"),
        Optional("type", "(none)", "given: the loaded scene is shown through a transition, as `trans` does"),
        Optional("time", "0", "with `type`: as for `trans`"),
        Optional("rule", "(none)", "with `type`: as for `trans`"),
        Optional("vague", "0", "with `type`: as for `trans`"),
        Optional("input", "(none)", "with `type`: as for `trans`"),
    };
    // The list is moved into the entry because `load` is not used after this point.
    entries.push_back({"load", family,
                       "Loads a save file: a game save replaces the running game, which goes on where it was saved. A "
                       "missing file changes nothing, a damaged one is logged and changes nothing. A loaded game must "
                       "wait once before it may load again.",
                       std::move(load), "[load file=save01.dat type=1 time=500]"});
    // The three documented values of `allow` (0, 1 and 2) are the only ones that change anything;
    // any other value leaves the setting as it was.
    entries.push_back({"autosave",
                       family,
                       "Sets when `autosave.dat` is written: never, when the game ends, or also at every click wait "
                       "and `stop` (not while skipping). Saves at a wait hold no backlog.",
                       {Required("allow", "`0` never, `1` when the game ends, `2` also at waits; other values change "
                                          "nothing")},
                       "[autosave allow=1]"});
}

// `statusbar` passes `true` in the trailing position with an empty list, so any attribute the
// script writes is accepted and none is documented.
void AddDiagnosticTags(std::vector<STagEntry>& entries)
{
    entries.push_back({"statusbar",
                       kFamilyDiagnostics,
                       "Accepted with any attributes and does nothing: there is no status bar to set on this "
                       "platform.",
                       {},
                       "[statusbar]",
                       true});
}

} // namespace quorvel
