/*
 * Answers two questions about tag names: whether a tag sets a handler, that is link or "seton"
 * followed by one of a fixed list of event names, and whether a built-in tag may be the one a
 * handler names.
 */
#include "diag/LintContext.h"

#include <cstring>

namespace quorvel {

bool IsHandlerSetter(const std::string& tag)
{
    // The event names of the seton family (interpreter/MainScriptEventTags.cpp).
    static const char* const kEvents[] = {
        "click",          "rollover",   "rollout",     "dragin",        "drag",           "dragout",
        "push",           "automodein", "automodeout", "commandskipin", "commandskipout", "controlskipin",
        "controlskipout", "hidein",     "hideout",     "backlogin",     "backlogout",     "dirchg"};
    if (tag == "link")
        return true;
    // A name shorter than five characters fails this compare, so c_str() + 5 below stays inside
    // the string; "setonclick" matches through "click", while a bare "seton" matches no event.
    if (tag.compare(0, 5, "seton") != 0)
        return false;
    for (const char* event : kEvents)
        if (std::strcmp(tag.c_str() + 5, event) == 0)
            return true;
    return false;
}

bool IsHandlerTag(const std::string& tag)
{
    // CMainScript::IsHandlerTarget's list.
    for (const char* name : {"calllua", "exec", "automode", "skip", "hide", "call", "jump", "return"})
        if (tag == name)
            return true;
    return false;
}

} // namespace quorvel
