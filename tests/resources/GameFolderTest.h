// A test fixture whose game folder is a fresh temporary folder: it is the disk
// layer's current directory during the test, its root.pfs is the main archive, the
// archive cache and the recent log lines start empty, and everything goes again
// when the test ends.
#pragma once

#include "base/ScriptLog.h"
#include "resources/Disk.h"
#include "resources/PackArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quorvel::test {

class CGameFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path()
                / ("quorvel-game-" + std::to_string(::getpid()) + "-"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        CDisk::SetCurrentDirectory(CDisk::FromNative(m_dir.string()));
        CPackArchive::Instance().Clear();
        CPackArchive::Instance().SetMainArchivePath(Engine("root.pfs"));
        CScriptLog::Instance().ClearRecent();
    }
    void TearDown() override
    {
        CPackArchive::Instance().Clear();
        CPackArchive::Instance().SetMainArchivePath("root.pfs");
        std::filesystem::remove_all(m_dir);
    }

    // The engine path of a name in the game folder.
    std::string Engine(const std::string& rel) const { return CDisk::FromNative((m_dir / rel).string()); }

    // Writes bytes to a file of the game folder, creating its folders.
    void Put(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories((m_dir / rel).parent_path());
        std::ofstream(m_dir / rel, std::ios::binary) << bytes;
    }

    std::filesystem::path m_dir;
};

} // namespace quorvel::test
