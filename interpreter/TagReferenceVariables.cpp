// The tag reference of the var tag and its system functions (the handlers are in
// interpreter/MainScriptVarTag.cpp and, for the backlog's two, MainScriptBacklog.cpp).
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

// Appends exactly one entry, for the var tag, to the caller's vector without clearing it, so
// calling it twice adds the tag twice. The caller therefore owns the order and the de-duplication
// of all tag entries.
void AddVariableTags(std::vector<STagEntry>& entries)
{
    // The entry's fields, in order, are: the tag name, its family, its description, its attribute
    // list and a usage example. Required marks the one attribute that must be given. Each Optional
    // call takes the attribute's name, the default text shown for it, and its meaning.
    entries.push_back({"var",
                       kFamilyVariables,
                       "Sets the variable `name` to `data`; without `data`, runs the system function `system` (below), "
                       "which takes attributes of its own, and puts its result there. `data` is stored as written: "
                       "write `$` before an expression to store its value.",
                       {Required("name", "the variable (or array) that receives the value"),
                        Optional("data", "(none)", "the value; given, `system` is not run"),
                        Optional("system", "(none)", "a system function; unknown names do nothing")},
                       "[var name=f.count data=$f.count+1]",
                       true});
}

// Builds a new list on every call and returns it by value, so the caller may keep or change the
// result freely. Unlike a tag entry, each function entry has only four fields: name, description,
// attributes and example. Functions that take no attributes of their own pass an empty list {}.
std::vector<SVarFunctionEntry> MakeVarFunctionReference()
{
    // This sentence is shared by the descriptions of implode, explode, get_message_tags, get_font
    // and get_backlog_tags, so editing it changes all five at once. It has no closing period
    // because each use appends "." after it. It is a std::string, so joining it with a literal
    // produces a std::string description.
    const std::string array = "An array `A` is `A.size` and the elements `A.0`, `A.1`, …";
    // The entries come out in the order written here. The descriptions that use array are built
    // with std::string concatenation when this function runs, while the others are plain literals
    // converted to strings.
    return {
        {"var_exist",
         "1 when the variable `target` exists, else 0.",
         {Optional("target", "(empty)", "the variable name"),
          Optional("local", "0", "other than `0`: only the local variables of the current call count")},
         "[var name=t.has system=var_exist target=f.name]"},
        {"array",
         "Makes `name` an empty array: `name.size` becomes 0 (elements already there stay).",
         {},
         "[var name=f.items system=array]"},
        {"random",
         "A random number from `min` to `max`; with both 0 or absent, from 0 to 65535.",
         {Optional("min", "0", "the smallest value"), Optional("max", "0", "the largest value")},
         "[var name=f.dice system=random min=1 max=6]"},
        {"length",
         "The length of `source` in bytes.",
         {Optional("source", "(empty)", "the text")},
         "[var name=t.n system=length source=$f.name]"},
        {"find",
         "The byte position of the first `string` in `source`, or -1.",
         {Optional("source", "(empty)", "the text searched"), Optional("string", "(empty)", "the text looked for")},
         "[var name=t.at system=find source=$f.name string=a]"},
        {"substr",
         "`length` bytes of `source` from byte `position`; a part that does not lie within `source` is logged and "
         "`name` keeps its value.",
         {Optional("source", "(empty)", "the text"), Optional("position", "0", "first byte, from 0"),
          Optional("length", "0", "number of bytes")},
         "[var name=t.first system=substr source=$f.name position=0 length=1]"},
        {"implode",
         "The elements of the array `source` joined into one text. " + array + ".",
         {Required("source", "name of the array"), Optional("delimiter", ",", "text put between the elements")},
         "[var name=t.all system=implode source=f.items delimiter=\"/\"]"},
        {"explode",
         "Splits `source` at each `delimiter` into the array `name`; an empty last item is dropped. " + array + ".",
         {Required("source", "the text"), Optional("delimiter", ",", "text the items are split at"),
          Optional("escape", "\\", "characters that keep the next character in the item")},
         "[var name=f.items system=explode source=\"a,b,c\"]"},
        {"to_utf8",
         "`source` converted from Shift_JIS to UTF-8.",
         {Optional("source", "(empty)", "the text")},
         "[var name=t.u system=to_utf8 source=$f.name]"},
        {"url_encode",
         "`source` with every byte but letters, digits and `-._~` written as `%XX`.",
         {Optional("source", "(empty)", "the text")},
         "[var name=t.q system=url_encode source=$f.name]"},
        {"base64_encode",
         "`source` in Base64.",
         {Optional("source", "(empty)", "the text")},
         "[var name=t.b system=base64_encode source=$f.name]"},
        {"hmac_sha1_base64",
         "The HMAC-SHA1 of `message` with `key`, in Base64; empty when `key` is under 20 bytes.",
         {Optional("message", "(empty)", "the message"), Optional("key", "(empty)", "the key, at least 20 bytes")},
         "[var name=t.sig system=hmac_sha1_base64 message=$t.body key=$g.key]"},
        {"unixtime", "The seconds since 1970-01-01 UTC.", {}, "[var name=t.now system=unixtime]"},
        {"os", "The text `windows`, as the games expect.", {}, "[var name=t.os system=os]"},
        {"screen_width",
         "The width of the game screen in pixels (WIDTH of system.ini).",
         {},
         "[var name=t.w system=screen_width]"},
        {"screen_height",
         "The height of the game screen in pixels (HEIGHT of system.ini).",
         {},
         "[var name=t.h system=screen_height]"},
        {"fullscreen", "1 when the window fills the screen, else 0.", {}, "[var name=t.full system=fullscreen]"},
        {"get_layer_info",
         "Every layer of the pending page: `name.size`, and for each layer `K` the variables `name.K.id`, `.left`, "
         "`.top`, `.width`, `.height`, `.alpha`, `.xscale`, `.yscale` (percent), `.rotate`, `.layermode` and "
         "`.visible`.",
         {Optional("style", "(none)", "`map`: K is the layer id; otherwise K counts from 0")},
         "[var name=t.layers system=get_layer_info style=map]"},
        {"get_sound_info",
         "`name.playing` (the music: 0 stopped, 1 once, 2 looping), `name.size`, and for each effect channel `I` "
         "`name.I.id`, `name.I.playing` and `name.I.gain`.",
         {},
         "[var name=t.sound system=get_sound_info]"},
        {"file_exist",
         "1 when the file can be opened, else 0.",
         {Optional("file", "(empty)", "the file name"),
          Optional("save", "0",
                   "other than `0`: a file of the save folder; otherwise a game file (loose or in the archives)")},
         "[var name=t.saved system=file_exist file=save01.dat save=1]"},
        {"file_update_time",
         "When a file of the save folder was last written, in local time, written as `format`.",
         {Optional("file", "(empty)", "the file name"),
          Optional("format", "yyyy/MM/dd hh:mm:ss",
                   "`yyyy` or `yy`, `MM` or `M`, `dd` or `d`, `hh` or `h` (0–23), `mm` or `m`, `ss` or `s` are "
                   "replaced; the longer ones with leading zeros"),
          Optional("noexist", "(empty)", "the text stored when the file does not exist")},
         "[var name=t.when system=file_update_time file=save01.dat format=\"yyyy-MM-dd hh:mm\" noexist=none]"},
        {"file_crc",
         "The CRC-32 of a game file in hexadecimal; empty when it cannot be opened.",
         {Optional("file", "(empty)", "the file name"), Optional("zerox", "0", "other than `0`: `0x` before it"),
          Optional("caps", "0", "other than `0`: capital letters")},
         "[var name=t.crc system=file_crc file=main.iet zerox=1]"},
        {"get_message_tags",
         "The page of a message layer as it was recorded, one tag or text an element, into the array `name` (as `tag` "
         "takes them). "
             + array + ".",
         {Optional("id", "(empty)", "name of the message layer"),
          Optional("allfont", "0", "other than `0`: the `font` tags the page starts from come first")},
         "[var name=t.page system=get_message_tags id=name]"},
        {"get_font",
         "The font families installed that cover Japanese, sorted, into the array `name`. " + array + ".",
         {Optional("monospace", "0", "other than `0`: only monospaced families"),
          Optional("vertical", "0", "other than `0`: only the vertical `@` names")},
         "[var name=t.fonts system=get_font]"},
        {"get_backlog_size", "The number of pages in the backlog.", {}, "[var name=t.pages system=get_backlog_size]"},
        {"get_backlog_tags",
         "A backlog page, one tag or text an element, into the array `name` (as `tag` takes them); a page number past "
         "the last does nothing. "
             + array + ".",
         {Optional("page", "0", "page number, 0 the oldest"),
          Optional("allfont", "0", "other than `0`: the `font` tags the page starts from come first")},
         "[var name=t.log system=get_backlog_tags page=0]"},
    };
}

} // namespace quorvel
