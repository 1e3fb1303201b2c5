#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PathAuthority.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// ソフト in Shift_JIS: ソ is 83 5C, its trail byte is a backslash.
const std::string kSoftSjis = "\x83\x5C\x83\x74\x83\x67";
// ぁ in UTF-8 (E3 81 81): under the Shift_JIS rule alone it would swallow the
// separator after it.
const std::string kSmallAUtf8 = "\xE3\x81\x81";

struct SCase {
    std::string name;
    const char* normalised; // null: refused
};

const std::vector<SCase>& Cases()
{
    static const std::vector<SCase> cases = {
        {"bg\\a.png", "bg\\a.png"},
        {"bg/a.png", "bg\\a.png"},
        {"a\\.\\b\\..\\c", "a\\c"},
        {"a//b\\", "a\\b"},
        {"a\\..\\x", "x"},
        {kSoftSjis + "\\..\\x", "x"},
        {kSoftSjis + "..\\x", "\x83\x5C\x83\x74\x83\x67..\\x"}, // ト.. is one name
        {kSmallAUtf8 + "\\..\\x", "x"},
        {"/etc/passwd", nullptr},
        {"\\x", nullptr},
        {"..\\x", nullptr},
        {"../x", nullptr},
        {"a\\..\\..\\x", nullptr},
        {"a/b/../../../x", nullptr},
        {kSoftSjis + "\\..\\..\\x", nullptr},
        {kSoftSjis + "/../../x", nullptr},
        {kSmallAUtf8 + "\\..\\..\\x", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {std::string("x\0\\..\\..\\y", 10), nullptr},
        {std::string(2000, 'a'), nullptr},
        {"a\\" + std::string(1100, 'a'), nullptr},
        {"\x83/..\\x", nullptr}, // a lead byte hiding a '/' the kernel would split at
    };
    return cases;
}

TEST(PathAuthority, NormalisesOrRefuses)
{
    for (const SCase& c : Cases()) {
        std::string out;
        CStatus normalized = CPathAuthority::Normalize(c.name, out);
        EXPECT_EQ(normalized.Failed(), c.normalised == nullptr) << c.name << " -> " << out;
        if (c.normalised)
            EXPECT_EQ(out, c.normalised) << c.name;
        else
            EXPECT_FALSE(normalized.Reason().empty()) << c.name;
    }
}

TEST(PathAuthority, OneSplitterForEveryWalker)
{
    EXPECT_EQ(CPathAuthority::Split(kSoftSjis + "\\a", "\\"), (std::vector<std::string>{kSoftSjis, "a"}));
    EXPECT_EQ(CPathAuthority::Split("\\a\\\\b", "\\"), (std::vector<std::string>{"", "a", "", "b"}));
    // Native paths split where the kernel does, at every '/' byte.
    EXPECT_EQ(CPathAuthority::Split("\x83/a", "/", true), (std::vector<std::string>{"\x83", "a"}));
    EXPECT_EQ(CPathAuthority::ReplaceSeparators(kSoftSjis + "\\a", "\\", '/'), kSoftSjis + "/a");
    EXPECT_EQ(CPathAuthority::FindLast(kSoftSjis, "\\"), std::string::npos);
}

// A game folder with a Shift_JIS-named subfolder, a save folder and a file outside
// both; every hostile name is tried as a read, a write and a delete.
class PathAuthorityDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("quorvel-authority-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "game" / kSoftSjis);
        fs::create_directories(m_dir / "game" / "a" / "b");
        fs::create_directories(m_dir / "game" / kSmallAUtf8);
        fs::create_directories(m_dir / "save");
        std::ofstream(m_dir / "x") << "outside";
        std::ofstream(m_dir / "game" / "x") << "inside";
        CDisk::SetCurrentDirectory(CDisk::FromNative((m_dir / "game").string()));
        CDynamicVariables::Instance().SetString("SaveDataPath", CDisk::FromNative((m_dir / "save").string()));
        CPackArchive::Instance().Clear();
        CScriptLog::Instance().SetListener([this](int level, const std::string& text) {
            if (level == 1)
                m_errors.push_back(text);
        });
    }
    void TearDown() override
    {
        CScriptLog::Instance().SetListener(nullptr);
        CDynamicVariables::Destroy();
        CPackArchive::Instance().Clear();
        fs::remove_all(m_dir);
    }
    bool Logged(const std::string& name) const
    {
        for (const std::string& line : m_errors)
            if (line.find(name) != std::string::npos)
                return true;
        return false;
    }

    fs::path m_dir;
    std::vector<std::string> m_errors;
};

TEST_F(PathAuthorityDisk, HostileNamesReachNothingOutside)
{
    for (const SCase& c : Cases()) {
        if (c.normalised)
            continue;
        m_errors.clear();
        CQelPackFile read;
        EXPECT_TRUE(read.Open(c.name)) << c.name;
        std::string path;
        EXPECT_TRUE(
            CPathAuthority::Locate(c.name, CPathAuthority::ACCESS_WRITE, CPathAuthority::ROOT_SAVE, path).Failed())
            << c.name;
        EXPECT_TRUE(
            CPathAuthority::Locate(c.name, CPathAuthority::ACCESS_DELETE, CPathAuthority::ROOT_GAME, path).Failed())
            << c.name;
        EXPECT_TRUE(
            CPathAuthority::Locate(c.name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, path).Failed())
            << c.name;
        EXPECT_TRUE(path.empty());
        // Each refusal is a level-1 line naming the path.
        EXPECT_EQ(m_errors.size(), 4u) << c.name;
        EXPECT_TRUE(Logged(c.name.substr(0, 40))) << c.name;
    }
    EXPECT_TRUE(fs::exists(m_dir / "x"));
}

TEST_F(PathAuthorityDisk, NamesInsideResolveUnderTheirRoot)
{
    // The trail byte of ソ does not split, so one ".." leaves ソフト and stays inside.
    CQelPackFile read;
    ASSERT_FALSE(read.Open(kSoftSjis + "\\..\\x"));
    std::string text;
    ASSERT_FALSE(read.ReadAll(text).Failed());
    EXPECT_EQ(text, "inside");
    EXPECT_EQ(read.Name(), "x");

    std::string path;
    ASSERT_FALSE(
        CPathAuthority::Locate("shots/../shot.png", CPathAuthority::ACCESS_WRITE, CPathAuthority::ROOT_SAVE, path)
            .Failed());
    EXPECT_EQ(CDisk::ToNative(path), (m_dir / "save" / "shot.png").string());
    ASSERT_FALSE(
        CPathAuthority::Locate("a\\b\\..\\..\\x", CPathAuthority::ACCESS_DELETE, CPathAuthority::ROOT_GAME, path)
            .Failed());
    EXPECT_FALSE(CDisk::RemoveFile(path).Failed());
    EXPECT_FALSE(fs::exists(m_dir / "game" / "a" / "x"));
    EXPECT_FALSE(fs::exists(m_dir / "game" / "x"));
    EXPECT_TRUE(fs::exists(m_dir / "x"));
    EXPECT_TRUE(m_errors.empty());

    // Writes go only to the save folder; the folder itself is no file.
    EXPECT_TRUE(CPathAuthority::Locate("x", CPathAuthority::ACCESS_WRITE, CPathAuthority::ROOT_GAME, path).Failed());
    EXPECT_TRUE(
        CPathAuthority::Locate("a\\..", CPathAuthority::ACCESS_DELETE, CPathAuthority::ROOT_GAME, path).Failed());
    EXPECT_EQ(m_errors.size(), 2u);
}

} // namespace
