// An install as a package build makes one: `cmake --install` of the build folder
// with a prefix, staged below DESTDIR, then the uninstall script over the manifest
// that install wrote. The installed files are checked by the programs a desktop and
// a reader would use on them.
#include "common/EngineRunTest.h"
#include "common/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvel::test::CEngineRunTest;
using quorvel::test::RunCommand;

const std::string kBuild = QUORVEL_BINARY_DIR;
const std::string kManifest = kBuild + "/install_manifest.txt";

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The cmake that configured the build folder, from its cache.
std::string BuildCmake()
{
    const std::string key = "CMAKE_COMMAND:INTERNAL=";
    std::ifstream in(kBuild + "/CMakeCache.txt");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "cmake";
}

// Text as roff writes it, each '-' a minus sign.
std::string RoffMinus(std::string text)
{
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2)
        text.insert(at, "\\");
    return text;
}

bool Installed(const char* program)
{
    return RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

// The engine and every tool the build made: the programs named quorvel and quorvel-*.
std::vector<std::string> BuiltPrograms()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(kBuild)) {
        const std::string name = e.path().filename().string();
        if ((name == "quorvel" || name.rfind("quorvel-", 0) == 0) && e.is_regular_file()
            && ::access(e.path().c_str(), X_OK) == 0)
            names.push_back(name);
    }
    return names;
}

class InstallTest : public CEngineRunTest {
protected:
    // The install writes its manifest into the build folder; one a developer's own
    // install left there is put back, so `make uninstall` still removes that install.
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        if (fs::exists(kManifest))
            m_keptManifest = FileText(kManifest);
    }
    void TearDown() override
    {
        if (m_keptManifest)
            std::ofstream(kManifest, std::ios::binary) << *m_keptManifest;
        else
            fs::remove(kManifest);
        CEngineRunTest::TearDown();
    }
    std::optional<std::string> m_keptManifest;
};

} // namespace

TEST_F(InstallTest, StagedInstallAndUninstall)
{
    const std::string stage = tmp + "/stage";
    const std::string usr = stage + "/usr";
    const std::string cmake = "'" + BuildCmake() + "'";
    std::string out;
    ASSERT_EQ(RunCommand("DESTDIR='" + stage + "' " + cmake + " --install '" + kBuild + "' --prefix /usr 2>&1", &out),
              0)
        << out;

    // Programs and their man pages, every one.
    const std::vector<std::string> programs = BuiltPrograms();
    EXPECT_GE(programs.size(), 4u);
    for (const std::string& program : programs) {
        EXPECT_EQ(::access((usr + "/bin/" + program).c_str(), X_OK), 0) << program;
        const std::string page = usr + "/share/man/man1/" + program + ".1";
        const std::string roff = FileText(page);
        const std::string sections[] = {".TH \"", ".SH NAME\n" + RoffMinus(program) + " \\- ", ".SH SYNOPSIS\n",
                                        ".SH DESCRIPTION\n", ".SH \"EXIT STATUS\"\n0 "};
        for (const std::string& section : sections)
            EXPECT_NE(roff.find(section), std::string::npos) << program << ": no " << section << "\n" << roff;
        if (Installed("groff")) {
            // Rendered without a single warning (-ww turns them all on).
            EXPECT_EQ(RunCommand("groff -man -Tascii -ww -z '" + page + "' 2>&1", &out), 0) << program;
            EXPECT_EQ(out, "") << program;
        }
    }
    if (Installed("groff")) {
        // The usage's own characters come through: a backslash, options with their dashes.
        RunCommand("groff -man -Tascii -P-cbou '" + usr + "/share/man/man1/quorvel-pack.1' 2>&1", &out);
        EXPECT_NE(out.find("'\\'."), std::string::npos) << out; // "Entry names use '\'.", filled
        RunCommand("groff -man -Tascii -P-cbou '" + usr + "/share/man/man1/quorvel.1' 2>&1", &out);
        EXPECT_NE(out.find("-headless"), std::string::npos) << out;
    } else {
        std::printf("groff is not installed: the man pages were checked for their sections only\n");
    }

    // The documentation keeps its links: README.md beside docs/ and tools/.
    for (const char* doc : {"README.md", "docs/architecture.md", "docs/demo.png", "tools/pack/README.md"})
        EXPECT_TRUE(fs::is_regular_file(usr + "/share/doc/quorvel/" + doc)) << doc;

    // The desktop entry opens a game folder with the engine, under its icon.
    const std::string desktop = usr + "/share/applications/quorvel.desktop";
    EXPECT_NE(FileText(desktop).find("\nExec=quorvel %f\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(usr + "/share/icons/hicolor/scalable/apps/quorvel.svg"));
    if (Installed("desktop-file-validate")) {
        EXPECT_EQ(RunCommand("desktop-file-validate '" + desktop + "' 2>&1", &out), 0) << out;
        EXPECT_EQ(out, "");
    } else {
        std::printf("desktop-file-validate is not installed (package desktop-file-utils): the entry is unchecked\n");
    }

    // The installed engine runs from where it was put.
    EXPECT_EQ(RunCommand("'" + usr + "/bin/quorvel' --version", &out), 0);
    EXPECT_EQ(out, std::string("quorvel ") + QUORVEL_VERSION + "\n");

    // Uninstalling removes every file and the project's own folders, and leaves
    // the shared ones.
    ASSERT_EQ(RunCommand("DESTDIR='" + stage + "' " + cmake + " -DMANIFEST='" + kManifest + "' -P '"
                             + QUORVEL_SOURCE_DIR + "/cmake/Uninstall.cmake' 2>&1",
                         &out),
              0)
        << out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(stage))
        EXPECT_TRUE(e.is_directory()) << e.path() << " is left";
    EXPECT_FALSE(fs::exists(usr + "/share/doc/quorvel"));
    EXPECT_TRUE(fs::is_directory(usr + "/bin"));
}
