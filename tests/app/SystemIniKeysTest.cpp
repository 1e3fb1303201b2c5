// The system.ini table (app/SystemIniKeys.h) is what start-up reads: every key
// reaches its setting from its own section, the override section replaces
// exactly the keys the table lets it, and docs/system-ini.md is what the
// generator writes from the table now. The reading rules themselves are in
// IniTest.cpp.
#include "app/Ini.h"
#include "app/SystemIniKeys.h"
#include "app/SystemIniMarkdown.h"
#include "base/DynamicVariables.h"
#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace quorvel;

namespace {

// A value of the key's type that differs from its default; `other` gives a
// second one (for booleans the default itself, the only other value).
std::string ValueFor(const SSystemIniKey& key, bool other)
{
    switch (key.type) {
    case INI_TYPE_STRING:
        return key.defaultValue + (other ? "-windows" : "-set");
    case INI_TYPE_INTEGER:
        return std::to_string(CIni::ToInt(key.defaultValue) + (other ? 9 : 7));
    case INI_TYPE_BOOLEAN:
        return (CIni::ToInt(key.defaultValue) != 0) == other ? "1" : "0";
    }
    return std::string();
}

// The stored setting in the file's text form.
std::string Stored(const SSystemIniKey& key)
{
    CDynamicVariables& v = CDynamicVariables::Instance();
    switch (key.type) {
    case INI_TYPE_STRING:
        return v.GetString(key.setting);
    case INI_TYPE_INTEGER:
        return std::to_string(v.GetInt(key.setting));
    case INI_TYPE_BOOLEAN:
        return v.GetBool(key.setting) ? "1" : "0";
    }
    return std::string();
}

class SystemIniKeysTest : public ::testing::Test {
protected:
    void TearDown() override { CDynamicVariables::Destroy(); }
};

} // namespace

TEST_F(SystemIniKeysTest, EveryKeyReachesItsSettingAndOnlyOverridableOnesAreOverridden)
{
    std::map<std::string, std::string> sections;
    for (const SSystemIniKey& key : SystemIniKeys()) {
        sections[key.section] += key.key + "=" + ValueFor(key, false) + "\n";
        sections[kSystemIniOverrideSection] += key.key + "=" + ValueFor(key, true) + "\n";
    }
    std::string text;
    for (const auto& [name, body] : sections)
        text += "[" + name + "]\n" + body;
    CIni ini;
    ini.Parse(text);
    StoreIniSettings(ini);

    std::set<std::string> settings;
    std::set<int> orders;
    for (const SSystemIniKey& key : SystemIniKeys()) {
        EXPECT_TRUE(settings.insert(key.setting).second) << key.setting << " is set by two keys";
        EXPECT_TRUE(key.overrideOrder == 0 || orders.insert(key.overrideOrder).second) << key.key;
        EXPECT_EQ(Stored(key), ValueFor(key, key.overrideOrder > 0)) << key.section << " " << key.key;
    }

    // Without a file every setting is its default.
    CDynamicVariables::Destroy();
    StoreIniSettings(CIni());
    for (const SSystemIniKey& key : SystemIniKeys())
        EXPECT_EQ(Stored(key),
                  key.type == INI_TYPE_STRING ? key.defaultValue : std::to_string(CIni::ToInt(key.defaultValue)))
            << key.key;
}

TEST_F(SystemIniKeysTest, CommittedDocumentIsTheGeneratedOne)
{
    std::ostringstream generated;
    WriteSystemIniMarkdown(generated);
    const std::string committed = test::ReadBytes(std::filesystem::path(QUORVEL_SOURCE_DIR) / "docs" / "system-ini.md");
    EXPECT_TRUE(committed == generated.str())
        << "docs/system-ini.md is not what app/SystemIniKeys.cpp says now; regenerate it with `make docs` (or "
           "build/quorvel-reference --ini-markdown > docs/system-ini.md) and commit it";
}
