// The keys of system.ini the engine reads, in one table: start-up stores the
// settings from it (StoreIniSettings) and docs/system-ini.md is generated from it
// (WriteSystemIniMarkdown), so what the engine reads and what authors are told
// cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class CIni;

enum ESystemIniType {
    INI_TYPE_STRING,  // the text as written (trimmed); a present empty value stays empty
    INI_TYPE_INTEGER, // the decimal prefix (CIni::ToInt); absent or empty: the default
    INI_TYPE_BOOLEAN, // true when the integer is not 0; absent or empty: the default
};

struct SSystemIniKey {
    std::string section;
    std::string key;
    ESystemIniType type = INI_TYPE_STRING;
    // The value of an absent key, in the file's own text form: integers and
    // booleans in decimal ("0" is false, "1" true).
    std::string defaultValue;
    std::string setting; // the settings store key the value goes to ("ini.Width")
    // The place of the key in the override pass over kSystemIniOverrideSection
    // (1 is read first); 0 when that section cannot override it.
    int overrideOrder = 0;
    std::string meaning; // one line, for authors
};

// The section read after all others, with the values read so far as defaults: a
// key there replaces the value of its own section.
extern const char* const kSystemIniOverrideSection;

// Every key, in the order start-up reads them.
const std::vector<SSystemIniKey>& SystemIniKeys();
// The keys the override section may set, in the order it is read.
std::vector<const SSystemIniKey*> OverriddenSystemIniKeys();

// Stores every key of the table into the settings store (CDynamicVariables), in
// the table's order, then reads the override section in its own order.
void StoreIniSettings(const CIni& ini);

} // namespace quorvel
