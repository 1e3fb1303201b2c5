// The tag reference of the control-flow and reading-mode tags (the handlers are in
// interpreter/MainScriptControlTags.cpp, MainScriptModeTags.cpp, and `@` and print
// in CMainScript::Execute).
#include "base/Limits.h"
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

namespace {

// Gives the place attributes shared by jump and call, so both list the same two. Their defaults
// are in parentheses because they describe the value rather than give one. A new vector is
// returned on each call, since each entry keeps its own.
std::vector<STagAttribute> PlaceAttributes()
{
    return {
        Optional("file", "(the current file)", "script file of the place; `.iet` may be left out"),
        Optional("label", "(the start of the file)", "label of the place, without the `*`"),
    };
}

} // namespace

// Appends the Control flow entries in the order they are listed in the reference, starting with @
// and print.
void AddControlTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyControl;
    // The @ tag takes no attributes, so its list is empty; the example is a text line ending in
    // the wait.
    entries.push_back({"@",
                       family,
                       "Waits for a click. The text added since the last wait starts to reveal (all at once while "
                       "skipping) and the script goes on after a click, Enter, the wheel turned down, skipping or auto "
                       "mode; a click during the reveal first shows the whole text.",
                       {},
                       "こんにちは。@"});
    entries.push_back({"print",
                       family,
                       "Shows `data` in the current message layer, as a text line would; with `$` the text is "
                       "computed.",
                       {Optional("data", "(empty)", "the text")},
                       "[print data=$f.name]"});
    // A place that does not exist does not stop the script. Both file and label are optional, so a
    // bare jump names the start of the current file.
    entries.push_back({"jump", family,
                       "Goes to a place. A place that does not exist is logged and the script goes on after the tag.",
                       PlaceAttributes(), "[jump file=chapter2 label=start]"});
    // The summary is joined at run time around kMaxCallDepth, so the number written in the
    // reference follows the limit in base/Limits.h. The two adjacent literals before it are joined
    // by the compiler, and the + then builds a std::string.
    entries.push_back({"call", family,
                       "Calls a place: its `return` comes back after this tag. The call gets its own local variables; "
                       "at most "
                           + std::to_string(kMaxCallDepth) + " calls may be open.",
                       PlaceAttributes(), "[call file=common.iet label=clear_screen]"});
    entries.push_back({"return",
                       family,
                       "Goes back to the place after the last call (a `call`, a macro, a handler with `call=1`); with "
                       "no call open it ends the game.",
                       {},
                       "[return]"});
    entries.push_back({"exit",
                       family,
                       "Ends the game: the window closes after this frame, as when the player closes it.",
                       {},
                       "[exit]"});
    entries.push_back({"stop",
                       family,
                       "Starts the reveal of new text and stops the script: only handlers (layers, keys, links, the "
                       "menus) move it on. It also ends auto mode, unless `automode stopbystop=0`.",
                       {},
                       "[stop]"});
    // Neither input nor scenario has a default value, only the description (none). Giving scenario
    // changes what is waited for, so time then no longer counts.
    entries.push_back(
        {"wait",
         family,
         "Waits `time` milliseconds after starting the reveal of new text; with `scenario`, waits instead for the "
         "reveal or the page clear of the current message layer.",
         {Optional("time", "0", "milliseconds; text that does not start with a digit is 0"),
          Optional("input", "(none)",
                   "`1`: a click or skipping ends the wait early; `2`: no wait at all while skipping; otherwise the "
                   "whole time"),
          Optional("scenario", "(none)",
                   "`1`: wait until the current message layer has revealed its text; `2`: until its page clear (the "
                   "`out` tweens of `rp`) is done; any other value: stop as `stop` does")},
         "[wait time=500 input=1]"});
    // The if, elseif and loop tags each require estimate; its meaning is written out here and the
    // others refer back to if.
    entries.push_back({"if",
                       family,
                       "Runs the blocks up to its `elseif`, `else` or `/if` when `estimate` is true; otherwise goes on "
                       "at the first `elseif` whose condition is true, after its `else`, or after its `/if`.",
                       {Required("estimate", "expression; true when its value read as an integer is not 0")},
                       "[if estimate=\"f.score >= 10\"]Well done.[/if]"});
    entries.push_back({"elseif",
                       family,
                       "A further branch of an `if`, tested when the branches before it were false. Reached at the end "
                       "of the branch before it, it goes on after the `/if`.",
                       {Required("estimate", "expression, as for `if`")},
                       "[if estimate=\"f.n == 1\"]One.[elseif estimate=\"f.n == 2\"]Two.[/if]"});
    entries.push_back({"else",
                       family,
                       "The branch of an `if` taken when no condition before it was true. Reached at the end of the "
                       "branch before it, it goes on after the `/if`.",
                       {},
                       "[if estimate=f.won]You won.[else]You lost.[/if]"});
    entries.push_back({"/if", family, "Ends an `if`.", {}, "[if estimate=f.won]You won.[/if]"});
    // The test comes before every pass, so a condition that is false at the start runs the body
    // zero times. In the example, if f.i starts at 0 it goes 0, 1, 2 through three passes and
    // stops once it reaches 3.
    entries.push_back({"loop",
                       family,
                       "Runs the blocks up to its `/loop` again and again while `estimate` is true; the condition is "
                       "tested before every pass.",
                       {Required("estimate", "expression, as for `if`")},
                       "[loop estimate=\"f.i < 3\"][var name=f.i data=$f.i+1][/loop]"});
    entries.push_back({"/loop",
                       family,
                       "Goes back to its `loop`, which tests its condition again.",
                       {},
                       "[loop estimate=\"f.i < 3\"][var name=f.i data=$f.i+1][/loop]"});
    // The data list is split at commas, with backslash escapes kept in their item. In the example,
    // lyprop is the tag name and the pairs id,bg and alpha,128 give the block lyprop id=bg
    // alpha=128.
    entries.push_back(
        {"tag",
         family,
         "Builds one block from a list and runs it at once, so that a tag's name or attributes can be "
         "computed. A list that does not make a block is logged.",
         {Required("data", "comma-separated: a tag name followed by attribute names and values, or `*` and a "
                           "label name; a backslash keeps the next character, a comma too, in its item")},
         "[tag data=\"lyprop,id,bg,alpha,128\"]"});
    // A tag unknown to the engine falls through to the macro files in their order, and macro.iet
    // is always among them. The macrodel entry below describes taking a file back out.
    entries.push_back({"macroadd",
                       family,
                       "Adds a macro file. A tag the engine does not know calls the label of its name in the first "
                       "macro file that has one (`macro.iet` is always there), with the tag's attributes as local "
                       "variables of the call.",
                       {Required("file", "script file whose labels are macros")},
                       "[macroadd file=macro2.iet]"});
    entries.push_back({"macrodel",
                       family,
                       "Takes a file out of the list of macro files.",
                       {Required("file", "the macro file")},
                       "[macrodel file=macro2.iet]"});
    // Both attributes are required, yet only command=delete does anything, and target may not
    // point outside the game folder.
    entries.push_back({"file",
                       family,
                       "Deletes a file of the game folder; a file that is already gone is no error.",
                       {Required("command", "`delete` deletes the file; other values do nothing"),
                        Required("target", "file name in the game folder; a name that leaves it is refused")},
                       "[file command=delete target=temp.txt]"});
    // Lists what goes back to its start and what stays, so variables and Lua functions survive a
    // reset.
    entries.push_back({"reset",
                       family,
                       "Starts the game over at the boot script: script position, reading modes, handlers, layers, "
                       "sounds and message layers go back to their start, and the new screen fades in over one "
                       "second. Variables and Lua functions stay.",
                       {},
                       "[reset]"});
}

// Appends the Reading modes entries automode, skip, hide, rclick and exec, in that order.
void AddModeTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyModes;
    // One meaning shared by the allow attribute of skip, hide and rclick. The automode entry
    // writes its own because forbidding auto mode also ends it.
    const std::string allow = "`1` allows it, `0` forbids it; other values change nothing";
    // The (unchanged) defaults mean that leaving out an attribute keeps its earlier setting
    // instead of resetting it. The stopbyclick and stopbystop attributes only switch off ending on
    // 0; any other value restores it.
    entries.push_back(
        {"automode",
         family,
         "Allows or forbids auto mode, in which a wait ends by itself `s.automodewait` milliseconds (1000 unless set) "
         "after the text is shown. The player starts it with `A`; any input ends it.",
         {Required("allow", "`1` allows auto mode, `0` forbids it and ends it; other values change nothing"),
          Optional("layer", "(none)", "layer shown while auto mode is on (for the current message layer)"),
          Optional("stopbyclick", "(unchanged)",
                   "`0`: a click, Enter or the wheel turned down no longer end auto mode (other keys still do); "
                   "other values: every input ends it, as at the start"),
          Optional("stopbystop", "(unchanged)", "`0`: `stop` no longer ends auto mode; other values: it does"),
          Optional("syncse", "(unchanged)", "comma-separated sound channels (`id`s) that auto mode waits for")},
         "[automode allow=1 layer=automark syncse=voice]"});
    // The summary names both kinds of skipping, because forbidding ends both of them, not only the
    // one the player toggles.
    entries.push_back({"skip",
                       family,
                       "Allows or forbids skipping: command skip (toggled with Shift or `exec command=skip`, which "
                       "stops at text not read before) and Ctrl held. Forbidding ends both.",
                       {Required("allow", allow)},
                       "[skip allow=0]"});
    entries.push_back({"hide",
                       family,
                       "Allows or forbids hiding the message window with Space during a wait; any input shows it "
                       "again. Hidden, the current message layer plays its `hide` set and the listed layers vanish.",
                       {Required("allow", allow),
                        Optional("window", "(unchanged)", "comma-separated layer ids hidden with the message window")},
                       "[hide allow=1 window=namebox,icons]"});
    // The file default gives both the start value, rclick.iet, and the rule that an absent file
    // keeps the menu script set before.
    entries.push_back(
        {"rclick",
         family,
         "Allows or forbids the right-click menu: the right button or Escape during a wait calls the "
         "menu script from its start; pressed again inside the menu, it goes to the menu's label "
         "`leave`.",
         {Required("allow", allow), Optional("file", "(unchanged; `rclick.iet` at the start)", "the menu script")},
         "[rclick allow=1 file=menu.iet]"});
    // Unlike the other mode tags, exec acts for the player instead of allowing something, and its
    // hide, backlog and rclick requests ignore the allow settings.
    entries.push_back(
        {"exec",
         family,
         "Does what the player's key would, and ends the frame: the hide, backlog and right-click "
         "requests are served at the next wait, even when the key for them is not allowed.",
         {Required("command", "`automode` starts auto mode, `skip` toggles command skip, `hide`, `backlog` and "
                              "`rclick` ask for them, `fullscreen` toggles the window")},
         "[exec command=backlog]"});
}

} // namespace quorvel
