/*
 * Checks that CFileName resolves "." and ".." segments of backslash paths, dropping any ".." that
 * would climb above the start, keeps doubled and trailing separators, and splits a path into
 * folder, base name and extension.
 */
#include "resources/FileName.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(FileName, Normalisation)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // "\x95\x5C" is one segment, so the ".." after it removes both bytes and leaves an empty path.
    const Case cases[] =
        {
            {"a\\.\\b\\..\\c", "a\\c"},     {"..\\a", "a"},
            {"a\\b\\", "a\\b\\"},           {"\\root.pfs", "\\root.pfs"},
            {"save\\..\\data", "data"},     {"a\\\\b", "a\\\\b"},
            {"\x95\x5C\\x", "\x95\x5C\\x"}, // a trail byte equal to '\' never splits
            {"\x95\x5C\\..", ""},
        };
    for (const Case& c : cases)
        EXPECT_EQ(CFileName(c.in).GetFullPath(), c.out) << c.in;
}

TEST(FileName, Accessors)
{
    CFileName f("dir\\sub\\name.tar.gz");
    EXPECT_EQ(f.GetDirectory(), "dir\\sub");
    EXPECT_EQ(f.GetDirectoryWithSeparator(), "dir\\sub\\");
    // Only the last dot ends the base name, so "name.tar.gz" gives base "name.tar" and extension
    // "gz".
    EXPECT_EQ(f.GetBaseName(), "name.tar");
    EXPECT_EQ(f.GetExtension(), "gz");
    EXPECT_EQ(f.GetPathWithoutExtension(), "dir\\sub\\name.tar");

    CFileName plain("file");
    EXPECT_EQ(plain.GetDirectory(), "");
    EXPECT_EQ(plain.GetDirectoryWithSeparator(), "");
    EXPECT_EQ(plain.GetBaseName(), "file");
    EXPECT_EQ(plain.GetExtension(), "");
}
