// The tag reference of the sound tags (the handlers are in
// interpreter/MainScriptSoundTags.cpp).
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

namespace {

// Builds the three attributes that `splay` and `sfadein` share. With `fade` true, `time` is
// required, as `sfadein` needs it. With `fade` false, `time` is optional and defaults to "(none)",
// as for `splay`. `loop` defaults to `1`, so music loops unless the script gives `0`.
std::vector<STagAttribute> MusicAttributes(bool fade)
{
    return {
        Required("file", "the music file, WAV or Ogg Vorbis"),
        fade ? Required("time", "milliseconds of the fade")
             : Optional("time", "(none)", "given: the music fades in over this many milliseconds"),
        Optional("loop", "1", "`0`: plays once; other values: loops"),
    };
}

// Builds the attributes of `seplay` and `sefadein`, and also of `voice`, which builds on this
// list. `id` must stay first: `voice` overwrites element 0, so reordering would make `voice` lose
// a different attribute. Unlike music, `loop` defaults to `0` here.
std::vector<STagAttribute> EffectAttributes(bool fade)
{
    return {
        Required("id", "the channel; a sound playing on it stops"),
        Required("file", "the sound file, WAV or Ogg Vorbis"),
        fade ? Required("time", "milliseconds of the fade")
             : Optional("time", "(none)", "given: the sound fades in over this many milliseconds"),
        Optional("loop", "0", "`1`: loops (a saved game starts it again); other values: plays once"),
        Optional("skippable", "0", "other than `0`: nothing plays while skipping"),
    };
}

// Builds the attributes of `sestop` (`fade` false, so `time` is optional) and `sefadeout` (`fade`
// true, so `time` is required).
std::vector<STagAttribute> StopAttributes(bool fade)
{
    return {
        Required("id", "the channel"),
        fade ? Required("time", "milliseconds of the fade")
             : Optional("time", "(none)", "given: the sound fades out over this many milliseconds"),
    };
}

} // namespace

void AddSoundTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilySound;
    // Appended only to the summaries of the tags that play a file. It starts with a space so that
    // it joins the sentence before it; the stop and fade-out tags do not get it.
    const std::string missing = " A file that cannot be played is logged.";
    entries.push_back({"splay", family,
                       "Plays music, stopping the music before it, at the volume `s.bgmvol`." + missing,
                       MusicAttributes(false), "[splay file=bgm/theme.ogg]"});
    entries.push_back({"sfadein", family, "Plays music fading in, as `splay` with `time`." + missing,
                       MusicAttributes(true), "[sfadein file=bgm/theme.ogg time=2000]"});
    entries.push_back({"sstop",
                       family,
                       "Stops the music, or with `time` fades it out.",
                       {Optional("time", "(none)", "given: the music fades out over this many milliseconds")},
                       "[sstop]"});
    entries.push_back({"sfadeout",
                       family,
                       "Fades the music out, as `sstop` with `time`.",
                       {Required("time", "milliseconds of the fade")},
                       "[sfadeout time=1500]"});
    // Its attributes are written out here rather than taken from MusicAttributes. `time` is
    // required, as in the fade case, but the file's meaning reads "the new music file".
    entries.push_back({"sxfade",
                       family,
                       "Cross-fades from the music playing to new music over `time` milliseconds." + missing,
                       {Required("file", "the new music file"), Required("time", "milliseconds of the cross-fade"),
                        Optional("loop", "1", "`0`: plays once; other values: loops")},
                       "[sxfade file=bgm/battle.ogg time=1000]"});
    // Only the summary string is concatenated with `missing`. The attribute list and the example
    // are separate fields of the entry.
    entries.push_back({"seplay", family,
                       "Plays a sound effect on the channel `id`, at the gain `s.segain.ID` (1000 when not set) times "
                       "`s.sevol`."
                           + missing,
                       EffectAttributes(false), "[seplay id=door file=se/door.wav]"});
    entries.push_back({"sefadein", family, "Plays a sound effect fading in, as `seplay` with `time`." + missing,
                       EffectAttributes(true), "[sefadein id=rain file=se/rain.ogg time=3000 loop=1]"});
    entries.push_back({"sestop", family, "Stops the sound of a channel, or with `time` fades it out.",
                       StopAttributes(false), "[sestop id=rain]"});
    entries.push_back({"sefadeout", family, "Fades out the sound of a channel, as `sestop` with `time`.",
                       StopAttributes(true), "[sefadeout id=rain time=2000]"});

    // A voice is an effect that the page records: the backlog replays it from its
    // text, showing that text in the voice tag's font properties.
    std::vector<STagAttribute> voice = EffectAttributes(false);
    // Element 0 is the required `id` from EffectAttributes. It is replaced by an optional `id`
    // that defaults to "(empty)" and keeps the same meaning. The other effect attributes (file,
    // time, loop, skippable) stay as they are.
    voice[0] = Optional("id", "(empty)", "the channel; a sound playing on it stops");
    // FontAttributes returns a new vector. The range-for keeps that temporary alive for the whole
    // loop, so each attribute can be given a prefixed meaning and moved out. `voice` ends up as
    // the five effect attributes followed by every font attribute, without `stack`, which only
    // `font` adds.
    for (STagAttribute& a : FontAttributes()) {
        a.meaning = "in the backlog, for the voiced text: " + a.meaning;
        voice.push_back(std::move(a));
    }
    entries.push_back({"voice", family,
                       "Plays a voice as `seplay` does, and marks the text up to `/voice` as voiced: in the backlog "
                       "that text is a link that plays the voice again."
                           + missing,
                       std::move(voice), "[voice id=voice file=voice/a001.ogg]Hello.[/voice]"});
    // `/voice` takes no attributes. Its example shows a whole voice pair, because the closing tag
    // is never written alone.
    entries.push_back(
        {"/voice", family, "Ends the voiced text of `voice`.", {}, "[voice id=voice file=voice/a002.ogg]Bye.[/voice]"});
}

} // namespace quorvel
