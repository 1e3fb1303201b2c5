#include "base/Multibyte.h"
#include "resources/FileName.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(PathUnit, Utf8FoldersAndShiftJisNames)
{
    struct Case {
        const char* bytes;
        size_t size;
        size_t unit;
    };
    const Case cases[] = {
        {"a", 1, 1},
        {"\xE3\x81\x81\\", 4, 3}, // ぁ in UTF-8: the separator after it stays one
        {"\x95\x5C\\", 3, 2},     // 表 in Shift_JIS: trail byte '\\'
        {"\xE0\x5C", 2, 2},       // Shift_JIS lead E0 with trail '\\' is not UTF-8
        {"\xC3\xA9", 2, 2},       // é
        {"\xF0\x9F\x98\x80", 4, 4},
        {"\xE3\x81", 2, 2}, // cut UTF-8: Shift_JIS rule, still within the text
        {"\x81", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathUnitLength(c.bytes, c.bytes + c.size), c.unit) << c.bytes;

    // A game folder named in UTF-8 keeps its separators when a Shift_JIS name joins it.
    CFileName name("\\tmp\\qv-\xE3\x81\x81\\save\\..\\\x95\x5C\\x.iet");
    EXPECT_EQ(name.GetFullPath(), "\\tmp\\qv-\xE3\x81\x81\\\x95\x5C\\x.iet");
    EXPECT_EQ(name.GetDirectory(), "\\tmp\\qv-\xE3\x81\x81\\\x95\x5C");
}
