// The tag reference of the layer, tween, transition, video and widget tags (the
// handlers are in display/LayerTags.cpp and interpreter/MainScriptLayerTags.cpp,
// MainScriptTweenTags.cpp, MainScriptTransitionTags.cpp, MainScriptVideoTags.cpp
// and MainScriptUiTags.cpp).
#include "base/Limits.h"
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

namespace {

// The display attributes with the defaults of a layer that keeps its values
// (lyprop) or of a new frame (anime).
std::vector<STagAttribute> DisplayAttributesWith(bool newLayer)
{
    // Gives the default text for one attribute: the fresh value when newLayer is true, (unchanged)
    // otherwise, and both branches yield a std::string. For alpha, value("255") is 255 in the
    // anime list and (unchanged) in the lyprop list.
    auto value = [newLayer](const char* fresh) { return newLayer ? std::string(fresh) : "(unchanged)"; };
    // The order of this list is the order in which the display attributes are listed after each
    // tag's own attributes.
    return {
        Optional("left", value("0"), "x of the layer's top left, in pixels"),
        Optional("top", value("0"), "y of the layer's top left, in pixels"),
        Optional("alpha", value("255"), "opacity, 0 (clear) to 255"),
        Optional("anchorx", value("(the image's centre)"), "x of the point it scales and rotates about, from its left"),
        Optional("anchory", value("(the image's centre)"), "y of the point it scales and rotates about, from its top"),
        Optional("xscale", value("100"), "width in percent"),
        Optional("yscale", value("100"), "height in percent"),
        Optional("rotate", value("0"), "rotation in degrees"),
        Optional("reversex", value("0"), "other than `0`: mirrored left to right"),
        Optional("reversey", value("0"), "other than `0`: upside down"),
        Optional("visible", value("1"), "`0` hides the layer, other values show it"),
        Optional("clip", value("(none)"),
                 "`x,y,width,height`: only this part of the image shows; other forms are ignored"),
        Optional("layermode", value("normal"),
                 "blending with what is below: `normal`, `add`, `multiply` or `screen`; other values are ignored"),
    };
}

// Built from kMaxLayerIdParts, so the documented count follows the limit in base/Limits.h. It is a
// function rather than a constant because the text is made at run time.
std::string IdMeaning()
{
    return "layer id: up to " + std::to_string(kMaxLayerIdParts) + " names joined by `.`";
}

} // namespace

// Appends lyc, lyprop, anime, lydel, animedel and flip, in that order.
void AddLayerTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyLayers;
    // The lyc entry lists only id, file and mask; the display properties of the new layer are left
    // to lyprop.
    entries.push_back(
        {"lyc",
         family,
         "Creates an image layer at `id` on the pending page, anchored at the image's centre; a layer "
         "already there is replaced with everything below it. Its properties are set with `lyprop`.",
         {Required("id", IdMeaning()), Required("file", "image file, PNG or JPEG (the extension may be left out)"),
          Optional("mask", "(none)", "8-bit greyscale image of the same size: the opacity of each pixel")},
         "[lyc id=bg file=bg/room.png]"});

    // The lyprop list is id, then the display attributes with (unchanged) defaults, then the two
    // attributes only lyprop takes. In the example, every property not given keeps its value.
    std::vector<STagAttribute> lyprop = {Required("id", IdMeaning())};
    for (STagAttribute& a : DisplayAttributesWith(false))
        lyprop.push_back(std::move(a));
    lyprop.push_back(Optional("clickablethreshold", "(none)",
                              "0 to 255: a click or rollover on a pixel less opaque than this is not taken"));
    lyprop.push_back(Optional("draggable", "(unchanged)",
                              "image layers: other than `0`, the player drags the layer with the left button"));
    entries.push_back({"lyprop", family,
                       "Changes properties of a layer on the pending page; properties not given keep their values. An "
                       "id that names no layer is logged.",
                       std::move(lyprop), "[lyprop id=chara left=320 top=40 alpha=200 xscale=150 yscale=150]"});

    // The anime entry puts its own attributes first and appends the display attributes with fresh
    // defaults. Each frame has its own display properties, and an absent one takes the start value
    // of a new layer.
    std::vector<STagAttribute> anime = {
        Required("id", IdMeaning()),
        Required("mode",
                 "`init` makes the animation with this frame at time 0, `add` adds a frame, `end` sets the time it "
                 "starts over"),
        Optional("file", "(none)", "image of the frame (`init`, `add`)"),
        Optional("mask", "(none)", "mask of the frame, as for `lyc`"),
        Optional("time", "0",
                 "milliseconds from the start: when the frame shows (`add`), when the loop starts over "
                 "(`end`)"),
    };
    for (STagAttribute& a : DisplayAttributesWith(true))
        anime.push_back(std::move(a));
    // Each frame shows until the next frame's time. With frames at 0 and 100 and an end at 200,
    // the second frame shows from 100 to 200 and the loop starts over at 200.
    entries.push_back({"anime", family,
                       "Builds a frame animation at `id` from timed image frames, each with its own display "
                       "properties. It runs on the system clock; each frame shows until the next one's time, and "
                       "after the last time without an `end` nothing shows.",
                       std::move(anime), "[anime id=fire mode=init file=fire0.png]"});

    entries.push_back({"lydel",
                       family,
                       "Deletes a layer and every layer below it from the pending page.",
                       {Required("id", IdMeaning())},
                       "[lydel id=chara]"});
    // Described by reference to lydel so the two stay alike; it removes any layer, not only
    // animations.
    entries.push_back({"animedel",
                       family,
                       "Deletes an animation (or any layer), as `lydel` does.",
                       {Required("id", IdMeaning())},
                       "[animedel id=fire]"});
    // Changes on the pending page become visible through flip, or through a transition.
    entries.push_back({"flip",
                       family,
                       "Shows the pending page: every layer change since the last flip appears at once.",
                       {},
                       "[flip]"});
}

// Appends lytween, tweenset, /tweenset and lytweendel.
void AddTweenTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyTweens;
    // Only six properties can be tweened. The from value is applied at once, so a layer tweened
    // from alpha 0 vanishes even during a delay. With repeat=2 the tween runs three times in all,
    // each time from from.
    entries.push_back(
        {"lytween",
         family,
         "Moves one property of a layer from `from` to `to` over `msec` milliseconds; the property takes `from` at "
         "once (in a `tweenset`, when its turn comes). A saved game shows the end value, or restarts an endless "
         "tween.",
         {Required("id", IdMeaning()),
          Required("param", "`left`, `top`, `alpha`, `xscale`, `yscale` or `rotate`; other names do nothing"),
          Required("from", "start value (percent for the scales)"), Required("to", "end value"),
          Required("msec", "duration in milliseconds"), Optional("delay", "0", "milliseconds before it starts"),
          Optional("ease", "linear", "easing curve; unknown names are linear"),
          Optional("repeat", "0", "further runs, each from `from` again; `-1` endless"),
          Optional("yoyo", "0", "further runs, back and forth; `-1` endless"),
          Optional("sync", "0", "other than `0`: the script waits until the tween ends"),
          Optional("delete", "0", "other than `0` (without `sync`): the layer and all below it go at the end")},
         "[lytween id=chara param=alpha from=0 to=255 msec=500 ease=easeout_quad]"});
    // Inside a group, each delay counts from the end of the tween before. In the example the
    // second tween starts when the first ends after 300 milliseconds, so the pair takes 600.
    entries.push_back({"tweenset",
                       family,
                       "Starts a group: the `lytween`s up to `/tweenset` play one after another, each delay counted "
                       "from the end of the one before.",
                       {},
                       "[tweenset][lytween id=a param=left from=0 to=100 msec=300][lytween id=a param=top from=0 "
                       "to=100 msec=300][/tweenset]"});
    // The group starts only at /tweenset, so the lytweens before it wait for this tag.
    entries.push_back({"/tweenset",
                       family,
                       "Ends the group of `tweenset` and starts it.",
                       {},
                       "[tweenset][lytween id=a param=alpha from=0 to=255 msec=300][/tweenset]"});
    // Ending differs from deleting: the properties keep their end values and the layer stays.
    entries.push_back({"lytweendel",
                       family,
                       "Ends every tween of a layer at once: each property jumps to its end value.",
                       {Required("id", IdMeaning())},
                       "[lytweendel id=chara]"});
}

// Appends trans, takess and savess.
void AddTransitionTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyTransitions;
    // The type attribute picks one of three ways to show the page. The time, rule and vague
    // attributes count only for the types named in brackets in their meanings, and type=0 waits
    // for nothing.
    entries.push_back(
        {"trans",
         family,
         "Shows the pending page at once, by a cross-fade or by a wipe through a rule image, and ends the frame; "
         "the script waits for the end of a fade or wipe. A rule image that is missing or of the wrong kind is "
         "logged and nothing waits.",
         {Required("type", "`0` flips at once, `1` cross-fades, `2` wipes through `rule`; other values do nothing"),
          Optional("time", "0", "duration in milliseconds (`1`, `2`)"),
          Optional("rule", "(none)",
                   "rule image (`2`): 8-bit greyscale, the size of the game screen; dark parts change first"),
          Optional("vague", "0", "width of the wipe's soft edge, in grey levels (`2`)"),
          Optional("input", "(none)",
                   "`0`: nothing cuts it short; `2`: only skipping does; otherwise a click or skipping finishes it")},
         "[trans type=2 time=1000 rule=rule/wipe.png vague=64]"});
    entries.push_back({"takess", family, "Takes a picture of the screen as it is, for `savess`.", {}, "[takess]"});
    // Relies on an earlier takess; without one it writes nothing. In the example, thumb01 gets
    // .png added.
    entries.push_back({"savess",
                       family,
                       "Writes the picture of `takess` as a PNG file into the save folder, scaled to the size given; "
                       "before any `takess` it writes nothing. A later `lyc` of that file reads the new picture.",
                       {Required("file", "file in the save folder; `.png` is added when the name has no extension"),
                        Optional("width", "(the game width)", "width of the picture in pixels"),
                        Optional("height", "(the game height)", "height of the picture in pixels")},
                       "[savess file=thumb01 width=160 height=120]"});
}

void AddVideoTags(std::vector<STagEntry>& entries)
{
    // The single Video entry, where id switches between a movie the script waits for and a video
    // layer.
    entries.push_back(
        {"video",
         kFamilyVideo,
         "Without `id`: plays a movie over the game area at the music volume while the script waits; its end, a "
         "click, Enter, the wheel turned down or skipping go on. With `id`: makes a video layer showing a `.mja` "
         "stream (see quorvel-mja), which behaves as an image layer.",
         {Required("file",
                   "the movie, any format FFmpeg plays; with `id` a `.mja` stream, a loose file (`.mja` may be left "
                   "out)"),
          Optional("id", "(none)", "layer id of a video layer"),
          Optional("loop", "0", "with `id`: other than `0` starts over at the end; otherwise the last frame stays")},
         "[video file=movie/opening.webm]"});
}

void AddWidgetTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyWidgets;
    // Orientation comes from which size attribute is given, not from its value: width alone or
    // with height makes a horizontal bar, height alone a vertical one. The example ties the slider
    // to s.bgmvol over 0 to 1000, the range the Sound introduction gives that variable.
    entries.push_back(
        {"slider",
         family,
         "Makes a slider: a knob the player drags along a bar, setting an integer variable between "
         "`var_min` and `var_max`; the knob follows the variable when the script changes it. A widget "
         "with the same `id` is replaced; a slider that cannot be made is logged.",
         {Required("id", "widget id"), Required("x", "left of the bar, in pixels"),
          Required("y", "top of the bar, in pixels"), Required("background_path", "image of the bar"),
          Required("controller_path", "image of the knob"), Required("var_min", "value at the left or top"),
          Required("var_max", "value at the right or bottom"),
          Required("var_name", "the variable the slider shows and sets"),
          Optional("width", "(none)", "given (any value): a horizontal slider"),
          Optional("height", "(none)", "given without `width` (any value): a vertical slider")},
         "[slider id=bgm x=100 y=200 width=1 background_path=bar.png controller_path=knob.png var_min=0 "
         "var_max=1000 var_name=s.bgmvol]"});
    // Removes a widget by the same id the slider was given.
    entries.push_back(
        {"uidel", family, "Removes a widget made by `slider`.", {Required("id", "widget id")}, "[uidel id=bgm]"});
}

} // namespace quorvel
