// The tag reference of the event handler tags, the setonclick and delonclick
// families (the handlers are in interpreter/MainScriptEventTags.cpp). The entries
// are made from one table, as the tags are registered from one.
#include "interpreter/TagReferenceParts.h"

namespace quorvel {

namespace {

// The kind of a row decides what its pair of entries asks for: the layer kinds an id, the key kind
// a key, and the mode kind nothing besides the handler attributes.
enum EEventKind {
    EVENT_LAYER,       // a pointer event of the image layer `id`
    EVENT_LAYER_ABOVE, // the same, and `penetration` lets it reach the layers below
    EVENT_KEY,         // a key, by `key`
    EVENT_MODE,        // a change of the interpreter's modes
};

// One row of the table, from which both the seton and the delon entry of an event are made. The
// when text is spliced into a sentence, so it starts lower-case and has no final full stop.
struct SEventDoc {
    const char* name; // without "seton" / "delon"
    EEventKind kind;
    const char* when;          // completes "Sets the handler run when ..."
    const char* example;       // of the seton tag
    const char* removeExample; // of the delon tag
};

// Eighteen rows, each yielding two entries, so this family holds 36 tags in this order. Only click
// and rollover are EVENT_LAYER_ABOVE, so only they get penetration.
const SEventDoc kEvents[] = {
    {"click", EVENT_LAYER_ABOVE,
     "the player clicks the image layer `id` with the left button (a draggable layer takes no clicks)",
     "[setonclick id=menu.start label=start_game]", "[delonclick id=menu.start]"},
    {"rollover", EVENT_LAYER_ABOVE, "the pointer moves onto the image layer `id`",
     "[setonrollover id=menu.start label=hover_start call=1]", "[delonrollover id=menu.start]"},
    {"rollout", EVENT_LAYER, "the pointer leaves the image layer `id`",
     "[setonrollout id=menu.start label=leave_start call=1]", "[delonrollout id=menu.start]"},
    {"dragin", EVENT_LAYER, "the player presses the left button on the draggable layer `id`, before the drag starts",
     "[setondragin id=card label=pick call=1]", "[delondragin id=card]"},
    {"drag", EVENT_LAYER, "the draggable layer `id` is dragged, in every frame of the drag",
     "[setondrag id=card label=moving call=1]", "[delondrag id=card]"},
    {"dragout", EVENT_LAYER, "the player lets go of the draggable layer `id`",
     "[setondragout id=card label=drop call=1]", "[delondragout id=card]"},
    {"push", EVENT_KEY, "the player presses the key `key` during a click wait or a `stop`",
     "[setonpush key=27 file=menu.iet label=open call=1]", "[delonpush key=27]"},
    {"automodein", EVENT_MODE, "auto mode starts", "[setonautomodein label=auto_on call=1]", "[delonautomodein]"},
    {"automodeout", EVENT_MODE, "auto mode ends", "[setonautomodeout label=auto_off call=1]", "[delonautomodeout]"},
    {"commandskipin", EVENT_MODE, "command skip starts", "[setoncommandskipin label=skip_on call=1]",
     "[deloncommandskipin]"},
    {"commandskipout", EVENT_MODE, "command skip ends", "[setoncommandskipout label=skip_off call=1]",
     "[deloncommandskipout]"},
    {"controlskipin", EVENT_MODE, "skipping with Ctrl held starts", "[setoncontrolskipin label=ctrl_on call=1]",
     "[deloncontrolskipin]"},
    {"controlskipout", EVENT_MODE, "skipping with Ctrl held ends", "[setoncontrolskipout label=ctrl_off call=1]",
     "[deloncontrolskipout]"},
    {"hidein", EVENT_MODE, "the player hides the message window", "[setonhidein label=hidden call=1]", "[delonhidein]"},
    {"hideout", EVENT_MODE, "the message window shows again after hiding", "[setonhideout label=shown call=1]",
     "[delonhideout]"},
    {"backlogin", EVENT_MODE, "the backlog opens", "[setonbacklogin label=log_open call=1]", "[delonbacklogin]"},
    {"backlogout", EVENT_MODE, "the backlog closes", "[setonbacklogout label=log_closed call=1]", "[delonbacklogout]"},
    {"dirchg", EVENT_MODE,
     "the screen turns (desktop screens never do; the new direction is in `s.status.screendirection`)",
     "[setondirchg label=turned call=1]", "[delondirchg]"},
};

// Both layer kinds share the id attribute and the layer wording of the summaries.
bool IsLayerEvent(EEventKind kind)
{
    return kind == EVENT_LAYER || kind == EVENT_LAYER_ABOVE;
}

// Shared by setonpush and delonpush so both describe key alike.
const char* const kKeyMeaning = "key code: 13 Enter, 27 Escape, 32 Space, 37 to 40 the arrows, 65 to 90 the letters";

} // namespace

// Gives the attributes every handler tag ends with. The caller passes the description of the file
// default, here (the file of this tag); the other three defaults are fixed.
std::vector<STagAttribute> HandlerAttributes(const std::string& fileDefault)
{
    return {
        Optional("file", fileDefault, "script file of the place the handler goes to"),
        Optional("label", "(the start of the file)", "label of that place, without the `*`"),
        Optional("call", "0", "other than `0`: call the place (its `return` comes back) instead of jumping"),
        Optional("handler", "(none)", "a tag run at the place, with all of this tag's attributes"),
    };
}

void AddEventTags(std::vector<STagEntry>& entries)
{
    const char* family = kFamilyEvents;
    // Each row pushes its seton entry and then its delon entry, so each pair sits side by side in
    // the reference.
    for (const SEventDoc& e : kEvents) {
        STagEntry set;
        set.name = std::string("seton") + e.name;
        set.family = family;
        // For the click row this reads: Sets the handler run when the player clicks the image
        // layer id with the left button, followed by the note in parentheses and a full stop.
        set.summary = std::string("Sets the handler run when ") + e.when + ".";
        if (IsLayerEvent(e.kind)) {
            set.summary += " It runs at once, or when the transition, hidden window, backlog or movie the script waits "
                           "for ends; it goes with the layer.";
            // The id attribute is pushed before the handler attributes, so it is listed first.
            set.attributes.push_back(Required("id", "image layer id"));
        } else if (e.kind == EVENT_KEY) {
            set.attributes.push_back(Required("key", kKeyMeaning));
        }
        // The returned vector is a temporary, so its attributes are moved rather than copied into
        // the entry.
        for (STagAttribute& a : HandlerAttributes("(the file of this tag)"))
            set.attributes.push_back(std::move(a));
        if (e.kind == EVENT_LAYER_ABOVE)
            set.attributes.push_back(
                Optional("penetration", "0", "other than `0`: the event also reaches the layers below"));
        // The handler tag gets every attribute of this one.
        set.openAttributes = true;
        set.example = e.example;
        entries.push_back(std::move(set));

        STagEntry del;
        del.name = std::string("delon") + e.name;
        del.family = family;
        // The sentence is left open and each branch below finishes it; for the push row it
        // becomes: Removes the handler of setonpush for the key key.
        del.summary = std::string("Removes the handler of `seton") + e.name + "`";
        if (IsLayerEvent(e.kind)) {
            del.summary += " from the layer `id`; an id that names no layer changes nothing.";
            del.attributes.push_back(Required("id", "image layer id"));
        } else if (e.kind == EVENT_KEY) {
            del.summary += " for the key `key`.";
            del.attributes.push_back(Required("key", kKeyMeaning));
        } else {
            del.summary += ".";
        }
        del.example = e.removeExample;
        entries.push_back(std::move(del));
    }
}

} // namespace quorvel
