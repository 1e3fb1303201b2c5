// A stand-in for the tag reference (TagReference.cpp), which replaces this file
// whole: a small table of the tags the lint's tests and the demo use, so that the
// lint builds and runs before the full reference is written. Delete this file
// when TagReference.cpp arrives.
#include "interpreter/TagReference.h"

#include <vector>

namespace quorvel {

namespace {

using Names = std::vector<const char*>;

// Builds an entry that carries only names. Summary, family and example stay default-constructed.
// An attribute is required when its name is also in `required`. For example, Entry("sestop",
// {"id", "time"}, {"id"}) gives a required `id` and an optional `time`. A name listed only in
// `required` adds no attribute. `open` is copied to openAttributes.
STagEntry Entry(const char* name, const Names& attributes, const Names& required = {}, bool open = false)
{
    STagEntry entry;
    entry.name = name;
    entry.openAttributes = open;
    for (const char* a : attributes) {
        STagAttribute attribute;
        attribute.name = a;
        // ORs over the whole `required` list, so a name repeated in it changes nothing. Once an
        // attribute is marked required, a later mismatch cannot clear the mark.
        for (const char* r : required)
            attribute.required = attribute.required || attribute.name == r;
        entry.attributes.push_back(attribute);
    }
    return entry;
}

// Takes `names` by value, so the shared constants such as kDisplay are never changed. A name
// present in both lists appears twice, and FindTagAttribute then returns the first.
Names With(Names names, const Names& more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// The display attributes every image layer tag reads.
const Names kDisplay = {"left",     "top",      "alpha",    "anchorx", "anchory", "xscale",    "yscale",
                        "rotate",   "reversex", "reversey", "visible", "clip",    "layermode", "clickablethreshold",
                        "draggable"};

// The attribute names of `font`. `stack` is last, which is also where AddTextTags appends it after
// FontAttributes.
const Names kFont = {"left",         "top",         "width",        "height",       "entireanchorx", "entireanchory",
                     "anchorcenter", "entirealpha", "entirexscale", "entireyscale", "entirerotate",  "layermode",
                     "visible",      "alpha",       "xscale",       "yscale",       "rotate",        "face",
                     "rubyface",     "size",        "rubysize",     "spacetop",     "spacemiddle",   "spacebottom",
                     "color",        "shadowcolor", "outlinecolor", "align",        "style",         "vertical",
                     "hung",         "rendered",    "stack"};

// The table is a function-local static built by a lambda on the first call. The language makes
// that one-time initialisation thread-safe. The returned reference, and pointers into it, stay
// valid until the program ends.
const std::vector<STagEntry>& Table()
{
    static const std::vector<STagEntry> table = [] {
        std::vector<STagEntry> t = {
            Entry("jump", {"file", "label"}),
            Entry("call", {"file", "label"}),
            Entry("return", {}),
            Entry("exit", {}),
            Entry("stop", {}),
            Entry("wait", {"time", "input", "scenario"}),
            Entry("if", {"estimate"}, {"estimate"}),
            Entry("elseif", {"estimate"}, {"estimate"}),
            Entry("else", {}),
            Entry("/if", {}),
            Entry("loop", {"estimate"}, {"estimate"}),
            Entry("/loop", {}),
            Entry("macroadd", {"file"}, {"file"}),
            Entry("macrodel", {"file"}, {"file"}),
            Entry("lyc", With({"id", "file", "mask"}, kDisplay), {"id", "file"}),
            Entry("lyprop", With({"id"}, kDisplay), {"id"}),
            Entry("lydel", {"id"}, {"id"}),
            Entry("anime", With({"id", "mode", "file", "mask", "time"}, kDisplay), {"id", "mode"}),
            Entry("lytween", {"id", "param", "from", "to", "msec", "delay", "ease", "repeat", "yoyo", "sync", "delete"},
                  {"id", "from", "to", "msec", "param"}),
            Entry("trans", {"type", "time", "rule", "vague", "input"}, {"type"}),
            Entry("splay", {"file", "time", "loop"}, {"file"}),
            Entry("sstop", {"time"}),
            Entry("sxfade", {"file", "time", "loop"}, {"file", "time"}),
            Entry("seplay", {"id", "file", "time", "loop", "skippable"}, {"id", "file"}),
            Entry("sestop", {"id", "time"}, {"id"}),
            Entry("voice", {"id", "file", "time", "loop", "skippable"}, {"id", "file"}),
            Entry("/voice", {}),
            Entry("video", With({"file", "id", "loop"}, kDisplay), {"file"}),
            Entry("font", kFont),
            Entry("/font", {}),
            Entry("ruby", {"text"}, {"text"}),
            Entry("/ruby", {}),
            Entry("link", {"file", "label", "call", "handler"}),
            Entry("/link", {}),
            Entry("rt", {}),
            Entry("rp", {}),
            Entry("chgmsg", {"id", "stack"}),
            Entry("/chgmsg", {}),
            Entry("scetween", {"mode", "type", "param", "diff", "msec", "delay", "ease"}, {"mode", "type"}),
            Entry("glyph", {"layer", "left", "top", "rplayer", "rpleft", "rptop", "homing"}),
            Entry("print", {"data"}),
            Entry("lua", {}),
            Entry("calllua", {"function"}, {"function"}, true),
            Entry("var", {"name", "data", "system"}, {"name"}, true),
            Entry("rclick", {"allow", "file"}, {"allow"}),
            Entry("slider",
                  {"x", "y", "width", "height", "background_path", "controller_path", "var_min", "var_max", "var_name",
                   "id"},
                  {"x", "y", "background_path", "controller_path", "var_min", "var_max", "var_name", "id"}),
            Entry("debug", {"mode", "level"}, {"mode"}),
        };
        // The five handler tags share one attribute list, so they are appended in a loop after the
        // initializer list instead of being written out five times.
        for (const char* name : {"setonclick", "setonrollover", "setonrollout", "setonautomodein", "setonpush"})
            t.push_back(Entry(name, {"id", "file", "label", "call", "handler", "key"}));
        return t;
    }();
    return table;
}

} // namespace

// Every caller sees the same single table, built on the first call of Table().
const std::vector<STagEntry>& TagReference()
{
    return Table();
}

// A linear search by exact, case-sensitive name that returns the first match. An unknown name,
// including an empty one, gives nullptr. The pointer refers into the static table, so it never
// dangles.
const STagEntry* FindTagEntry(const std::string& name)
{
    for (const STagEntry& entry : Table())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Checks attributes in table order, so with duplicate names the first one wins. A name ending in
// '*' is a prefix pattern, and any other name must match exactly. Unknown names give nullptr.
const STagAttribute* FindTagAttribute(const STagEntry& entry, const std::string& name)
{
    for (const STagAttribute& attribute : entry.attributes) {
        const std::string& pattern = attribute.name;
        // The emptiness test guards back(), which on an empty string would be undefined. An
        // attribute with an empty name matches only an empty `name`, through the exact branch.
        if (!pattern.empty() && pattern.back() == '*') {
            // Compares the first size-1 characters of `name` with the pattern without its '*'. For
            // a pattern "ab*" (size 3), "abc" and "ab" match, while "a" gives a shorter substring
            // and fails. A pattern of just "*" has a zero-length prefix, so it matches every name.
            // No name in this table ends in '*', so here only exact matches happen.
            if (name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0)
                return &attribute;
        } else if (pattern == name) {
            return &attribute;
        }
    }
    return nullptr;
}

} // namespace quorvel
