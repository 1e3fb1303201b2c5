// The tag reference of the message text, backlog and text entry tags (the
// handlers are in interpreter/MainScriptTextTags.cpp, MainScriptBacklog.cpp and
// MainScriptImeTags.cpp; the font properties are read by text/FontProperty.cpp).
#include "base/Limits.h"
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

// Builds the properties shared by `font` and `voice`. Every default is "(unchanged)" because a
// property not given keeps its value. `stack` is left out, since only `font` takes it and
// AddTextTags appends it separately.
std::vector<STagAttribute> FontAttributes()
{
    const std::string same = "(unchanged)";
    // The size range is built from kMaxFontSize, so the text follows that constant if it changes.
    // The same string is used for both `size` and `rubysize`.
    const std::string sizes = "0 to " + std::to_string(kMaxFontSize) + " (larger is held at "
                              + std::to_string(kMaxFontSize) + ", with a line in the log)";
    return {
        Optional("left", same, "left of the text box, in pixels"),
        Optional("top", same, "top of the text box, in pixels"),
        Optional("width", same, "width of the text box (the length of a column in vertical writing)"),
        Optional("height", same, "height of the text box"),
        Optional("entireanchorx", same, "x of the point the whole text scales and rotates about, from the box's left"),
        Optional("entireanchory", same, "y of that point, from the box's top"),
        Optional("anchorcenter", same,
                 "other than `0`: that point is the centre of the text laid out, whatever "
                 "`entireanchorx` and `entireanchory` say"),
        Optional("entirealpha", same, "opacity of the whole text, 0 to 255"),
        Optional("entirexscale", same, "width of the whole text, in percent"),
        Optional("entireyscale", same, "height of the whole text, in percent"),
        Optional("entirerotate", same, "rotation of the whole text, in degrees"),
        Optional("layermode", same, "blending of the glyphs: `normal`, `add`, `multiply` or `screen`"),
        Optional("visible", same, "`0` hides the whole message layer, other values show it"),
        Optional("alpha", same, "opacity of each glyph, 0 to 255"),
        Optional("xscale", same, "width of each glyph, in percent"),
        Optional("yscale", same, "height of each glyph, in percent"),
        Optional("rotate", same, "rotation of each glyph, in degrees"),
        Optional("face", same, "font family of the text"),
        Optional("rubyface", same, "font family of the ruby"),
        Optional("size", same, "size of the text in pixels, " + sizes),
        Optional("rubysize", same, "size of the ruby in pixels, " + sizes),
        Optional("spacetop", same, "space above the ruby row, in pixels"),
        Optional("spacemiddle", same, "space between the ruby and the text, in pixels"),
        Optional("spacebottom", same, "space below the text, in pixels"),
        Optional("color", same, "colour of the text, hexadecimal `RRGGBB`"),
        Optional("shadowcolor", same, "colour of the shadow, hexadecimal"),
        Optional("outlinecolor", same, "colour of the outline, hexadecimal"),
        Optional("align", same, "`left`, `center`, `right` or `equalize` (spread over the whole width)"),
        Optional("style", same,
                 "comma-separated words added to the style: `shadow`, `outline`, `outline_shadow`, `bold`, `italic`, "
                 "`underline`, `strikeout` (`single` is accepted); a word stays until `/font` goes back"),
        Optional("vertical", same, "other than `0`: vertical writing, columns from right to left"),
        Optional("hung", same, "other than `0`: punctuation may hang past the end of a line"),
        Optional("rendered", same,
                 "other than `0`: glyphs come from the pre-rendered font `FACE_SIZE.rft` (see "
                 "quorvel-font)"),
    };
}

// Adds the message text tags in a fixed order, which is the order they are listed in under their
// family.
void AddTextTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyText;
    // Makes a copy of the shared list so that adding `stack` affects only `font`. The voice entry
    // in TagReferenceSound.cpp gets the list without it.
    std::vector<STagAttribute> font = FontAttributes();
    // The default `1` pushes each new look onto the stack. With `0`, the look is applied but not
    // pushed, so the next `/font` goes back past it, to the look before.
    font.push_back(Optional("stack", "1",
                            "`0`: the new look is not pushed on the font stack, so the next `/font` "
                            "goes back past it"));
    entries.push_back({"font", family,
                       "Changes how text added next looks in the current message layer, and where its text box is; "
                       "properties not given keep their values. The new look is pushed on the layer's font stack.",
                       std::move(font), "[font size=28 color=FFFF00 style=shadow shadowcolor=000000]"});
    entries.push_back({"/font",
                       family,
                       "Goes back to the look before the last `font` of the current message layer; with one look left "
                       "on the stack it changes nothing.",
                       {},
                       "[font color=FF0000]red[/font]"});
    // `fontinit` empties the stack but keeps the current look. The `font` that follows becomes the
    // bottom entry, and `/font` then stops there, as the `/font` summary says for a stack with one
    // look left.
    entries.push_back({"fontinit",
                       family,
                       "Empties the font stack of the current message layer (the look stays), so that the next `font` "
                       "is the one `/font` never goes past.",
                       {},
                       "[fontinit][font size=24 color=FFFFFF]"});
    entries.push_back({"ruby",
                       family,
                       "Starts a ruby group: the text up to `/ruby` gets `text` above it and stays on one line. Groups "
                       "do not nest.",
                       {Required("text", "the ruby")},
                       "[ruby text=かんじ]漢字[/ruby]"});
    entries.push_back({"/ruby",
                       family,
                       "Ends a ruby group and places it; a group that does not fit goes whole to the next page, after "
                       "a click.",
                       {},
                       "[ruby text=よ]読[/ruby]む"});
    // "(the current file)" is what an absent `file` means for a link. The trailing `true` on the
    // entry lets a link carry attributes beyond those listed.
    std::vector<STagAttribute> link = HandlerAttributes("(the current file)");
    entries.push_back({"link", family,
                       "Starts a link: the text up to `/link` is clickable in the current message layer, and a click "
                       "runs this tag as a handler (see Event handlers).",
                       std::move(link), "[link label=go_left]Go left[/link]", true});
    entries.push_back({"/link", family, "Ends a link.", {}, "[link label=go_right]Go right[/link]"});
    entries.push_back(
        {"linkenable", family, "Lets the links of the current message layer take clicks again.", {}, "[linkenable]"});
    // Documented as an alias, with the same summary effect as `linkenable`.
    entries.push_back({"linkreset", family, "The same as `linkenable`.", {}, "[linkreset]"});
    entries.push_back({"linkdisable",
                       family,
                       "Stops the links of the current message layer from taking clicks.",
                       {},
                       "[linkdisable]"});
    // When `id` is absent, the default is a random number, so `chgmsg` without an id creates a new
    // layer.
    entries.push_back({"chgmsg",
                       family,
                       "Writes text into another message layer from now on (its name goes to "
                       "`s.current_message_layer`), remembering the current one for `/chgmsg`.",
                       {Optional("id", "(a random number)", "name of the message layer; a new name makes a new layer"),
                        Optional("stack", "1", "`0`: the current layer is not remembered")},
                       "[chgmsg id=name]"});
    entries.push_back({"/chgmsg",
                       family,
                       "Goes back to the message layer before the last `chgmsg`.",
                       {},
                       "[chgmsg id=name]Alice[/chgmsg]"});
    entries.push_back({"rt", family, "Starts a new line in the current message layer.", {}, "一行目。[rt]二行目。"});
    // The default of `backlog` points to the `writebacklog` setting. Giving `0` overrides that
    // setting for this one page.
    entries.push_back({"rp",
                       family,
                       "Clears the page of the current message layer, playing its `out` set (at once while "
                       "skipping), and hands the page to the backlog (a page without text is not kept).",
                       {Optional("backlog", "(as `writebacklog` set)", "`0`: the page does not go to the backlog")},
                       "さようなら。@[rp]"});
    // `mode` and `type` are required. Any `mode` other than `init` or `add` leaves the set as it
    // is. Each glyph in a set starts `delay` milliseconds after the previous one. For example,
    // with `delay=30` and `msec=300`, the third glyph starts at 60 and ends at 360 milliseconds.
    entries.push_back(
        {"scetween",
         family,
         "Builds the character tweens of the current message layer: how new text reveals, how `rp` clears the page, "
         "how the text hides and shows again. The backlog's four sets are shared by all layers.",
         {Required("mode", "`init` empties the set, `add` adds an entry; other values do nothing"),
          Required("type",
                   "the set: `in` (text revealing), `out` (the page clearing), `show` (`scein`, the end of hiding), "
                   "`hide` (`sceout`, hiding), or `backlog_down_in`, `backlog_down_out`, `backlog_up_in`, "
                   "`backlog_up_out` (paging in the backlog)"),
          Optional("param", "(none)",
                   "`left`, `top`, `alpha`, `xscale`, `yscale` or `rotate` of each glyph, or the same with `entire` "
                   "before it (`entirealpha`) of each character or word as a whole; other names make no tween"),
          Optional("ease", "linear", "easing curve; `none` is linear"),
          Optional("diff", "0",
                   "offset from the glyph's value: where it starts (in sets) or ends (out sets); percent for scales"),
          Optional("msec", "0", "duration of each glyph's tween, in milliseconds"),
          Optional("delay", "0", "milliseconds from one glyph's start to the next one's"),
          Optional("randomdelay", "0", "other than `0`: each glyph starts at a random point within `delay`")},
         "[scetween mode=add type=in param=alpha diff=-255 msec=300 delay=30]"});
    entries.push_back({"scein",
                       family,
                       "Plays the `show` set over the whole page of the current message layer, after showing any "
                       "text still revealing.",
                       {},
                       "[scein]"});
    entries.push_back({"sceout",
                       family,
                       "Plays the `hide` set over the whole page of the current message layer, after showing any "
                       "text still revealing.",
                       {},
                       "[sceout]"});
    // `rplayer` defaults to the `layer` glyph. When it is absent, the `rp` wait uses `layer`,
    // `left` and `top` in place of `rplayer`, `rpleft` and `rptop`.
    entries.push_back(
        {"glyph",
         family,
         "Sets the click-wait glyph of the current message layer: a layer made visible once a click wait's text is "
         "all shown, and hidden when the wait ends.",
         {Optional("layer", "(none)", "id of the glyph layer (a layer the script made)"),
          Optional("left", "(unchanged)", "x of the glyph; with `homing` an offset to the end of the text"),
          Optional("top", "(unchanged)", "y of the glyph; with `homing` an offset to the end of the text"),
          Optional("rplayer", "(as `layer`)",
                   "id of the glyph shown when the next tag is `rp`; absent, `layer`, `left` and `top` serve"),
          Optional("rpleft", "(unchanged)", "x of that glyph"), Optional("rptop", "(unchanged)", "y of that glyph"),
          Optional("homing", "(unchanged)", "other than `0`: the glyph follows the end of the text")},
         "[glyph layer=ui.wait left=4 top=0 homing=1]"});
    // When `mode` is absent it counts as `0`, which turns the handing off. That differs from the
    // state at the start, where pages are handed to the backlog.
    entries.push_back({"writebacklog",
                       family,
                       "Sets whether `rp` without a `backlog` attribute hands pages to the backlog (it does at the "
                       "start).",
                       {Optional("mode", "0", "other than `0`: it does; absent or `0`: it does not")},
                       "[writebacklog mode=1]"});
}

// There is a single `backlog` entry. Both `includefont` and `messagelayer` document their starting
// value together with "(unchanged)", because a later tag that omits them keeps whatever was set
// last.
void AddBacklogTags(std::vector<STagEntry>& entries)
{
    entries.push_back(
        {"backlog",
         kFamilyBacklog,
         "Allows or forbids opening the backlog with the wheel or the Up key during a wait, and sets how it shows. "
         "`exec command=backlog` opens it even when forbidden. The wheel, Up and Down page; the right button, "
         "Escape or Down on the newest page close it.",
         {Required("allow", "`1` allows it, `0` forbids it; other values change nothing"),
          Optional("includefont", "(unchanged; on at the start)",
                   "`0`: pages are shown in the backlog layer's own look, without their `font` tags"),
          Optional("messagelayer", "(unchanged; `backlog` at the start)",
                   "name of the message layer the backlog is shown in; made when missing"),
          Optional("layer", "(none)", "layer shown while the backlog is open (for the current message layer)"),
          Optional("hide", "(unchanged)", "comma-separated layer ids hidden while the backlog is open")},
         "[backlog allow=1 messagelayer=log hide=namebox]"});
}

// There is a single `ime` entry. `left`, `top`, `width` and `height` are only read for
// `type=field`. Their defaults of `0` are documented in game pixels.
void AddTextEntryTags(std::vector<STagEntry>& entries)
{
    entries.push_back(
        {"ime",
         kFamilyTextEntry,
         "Lets the player type a line of text while the script waits for Enter (ignored in a box's first second); "
         "the variable follows every change. An entry that cannot be made is logged and the script goes on with the "
         "default text.",
         {Optional("type", "(none)",
                   "`field`: a box the engine draws over the screen; otherwise the text is typed into the current "
                   "message layer"),
          Optional("left", "0", "`field`: left of the box, in game pixels"),
          Optional("top", "0", "`field`: top of the box, in game pixels"),
          Optional("width", "0", "`field`: width of the box, in game pixels"),
          Optional("height", "0", "`field`: height of the box (and of its text), in game pixels"),
          Optional("default", "(empty)", "the text to start with"),
          Optional("varname", "(none)", "variable that receives the text")},
         "[ime type=field left=100 top=200 width=300 height=32 varname=f.name default=Alice]"});
}

} // namespace quorvel
