// The reference of the tag language: every tag the interpreter runs, with its
// attributes, their defaults, which are required, what it does and a one-line
// example. It is data the engine keeps beside its tag registry (a test holds
// the two together), from which docs/tags.md is generated and against which the
// lint checks scripts. Attribute names ending in '*' stand for a numbered or named
// family ("header*" matches header1, header2, ...).
//
// Defaults are written as the value the tag takes for an absent attribute ("0",
// "linear"); a default in parentheses describes it instead ("(the current file)").
// The data lives in interpreter/TagReference<Family>.cpp; the var tag's system
// functions have a table of their own (VarFunctionReference).
#pragma once

#include <string>
#include <vector>

namespace quorvel {

struct STagAttribute {
    std::string name;
    std::string defaultValue; // as the tag reads an absent attribute; empty: none
    bool required = false;    // the tag does nothing useful (or reports an error) without it
    std::string meaning;      // one line
};

struct STagEntry {
    std::string name;
    std::string family;  // the section of the reference it is listed in ("Layers", "Sound", ...)
    std::string summary; // one or two sentences
    std::vector<STagAttribute> attributes;
    std::string example; // one line of script
    // Tags that take any attribute (the var functions' own, a macro's): the lint
    // reports no unknown attribute for them.
    bool openAttributes = false;
};

// A section of the reference: the tags whose `family` is its name, in the order of
// TagReference().
struct STagFamily {
    std::string name;
    std::string introduction; // a few sentences before its tags
};

// One system function of the var tag: `[var name=N system=NAME ...]`. Its result
// goes to the variable (or array) named by the tag's `name`.
struct SVarFunctionEntry {
    std::string name; // the value of `system`
    std::string summary;
    std::vector<STagAttribute> attributes; // besides name and system
    std::string example;
};

// Every entry, in the order of the reference.
const std::vector<STagEntry>& TagReference();
// The families in the order of the reference.
const std::vector<STagFamily>& TagFamilies();
// Every var system function, in the order of the reference.
const std::vector<SVarFunctionEntry>& VarFunctionReference();
const SVarFunctionEntry* FindVarFunctionEntry(const std::string& name);
// The entry of a tag, or null.
const STagEntry* FindTagEntry(const std::string& name);
// The attribute of an entry by name (patterns included), or null.
const STagAttribute* FindTagAttribute(const STagEntry& entry, const std::string& name);

} // namespace quorvel
