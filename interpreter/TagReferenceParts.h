// The pieces the tag reference is assembled from (interpreter/TagReference.cpp):
// each family file adds its entries, and the attribute groups several tags share
// are made once here. Only the reference's own files include this.
#pragma once

#include "interpreter/TagReference.h"

#include <string>
#include <vector>

namespace quorvel {

// The family names, as the entries and TagFamilies() spell them.
extern const char* const kFamilyControl;
extern const char* const kFamilyModes;
extern const char* const kFamilyLayers;
extern const char* const kFamilyTweens;
extern const char* const kFamilyTransitions;
extern const char* const kFamilyEvents;
extern const char* const kFamilyText;
extern const char* const kFamilyBacklog;
extern const char* const kFamilyTextEntry;
extern const char* const kFamilySound;
extern const char* const kFamilyVideo;
extern const char* const kFamilyWidgets;
extern const char* const kFamilyVariables;
extern const char* const kFamilyLua;
extern const char* const kFamilySaving;
extern const char* const kFamilyDiagnostics;

inline STagAttribute Required(std::string name, std::string meaning)
{
    return {std::move(name), std::string(), true, std::move(meaning)};
}

inline STagAttribute Optional(std::string name, std::string defaultValue, std::string meaning)
{
    return {std::move(name), std::move(defaultValue), false, std::move(meaning)};
}

// The attributes of a handler block (seton…, link): where the handler goes and
// what it runs there. `fileDefault` says what an absent file means.
std::vector<STagAttribute> HandlerAttributes(const std::string& fileDefault);
// The message layer properties font (and a voice shown in the backlog) applies.
std::vector<STagAttribute> FontAttributes();

void AddControlTags(std::vector<STagEntry>& entries);
void AddModeTags(std::vector<STagEntry>& entries);
void AddLayerTags(std::vector<STagEntry>& entries);
void AddTweenTags(std::vector<STagEntry>& entries);
void AddTransitionTags(std::vector<STagEntry>& entries);
void AddEventTags(std::vector<STagEntry>& entries);
void AddTextTags(std::vector<STagEntry>& entries);
void AddBacklogTags(std::vector<STagEntry>& entries);
void AddTextEntryTags(std::vector<STagEntry>& entries);
void AddSoundTags(std::vector<STagEntry>& entries);
void AddVideoTags(std::vector<STagEntry>& entries);
void AddWidgetTags(std::vector<STagEntry>& entries);
void AddVariableTags(std::vector<STagEntry>& entries);
void AddLuaTags(std::vector<STagEntry>& entries);
void AddSavingTags(std::vector<STagEntry>& entries);
void AddDiagnosticTags(std::vector<STagEntry>& entries);

// The var system functions (interpreter/TagReferenceVariables.cpp).
std::vector<SVarFunctionEntry> MakeVarFunctionReference();

} // namespace quorvel
