// The tag configuration reader (settings-file format).
#include "script/TagConfig.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Each case parses its text into a fresh config and checks one key. A repeated section replaces
// the earlier one, so "0" is gone once the second [bg] appears. A repeated key keeps its last
// value. A backslash escapes ']' and '='. A ';' starts a comment only at the start of a line. Keys
// before any section go under "". A line without '=' is a key with an empty value.
TEST(TagConfig, ParsingRules)
{
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
        bool present;
    };
    const Case cases[] = {
        {"[bg]\n0=file\n", "bg", "0", "file", true},
        {"[bg]\r\n 0 = file name \r\n", "bg", "0", "file name", true},
        {"[bg]\n0=a;b\n", "bg", "0", "a;b", true},
        {"; note\n[bg]\n0=a\n", "bg", "0", "a", true},
        {"top=1\n[bg]\n", "", "top", "1", true},
        {"[bg]\n0=first\n[bg]\n1=second\n", "bg", "0", "", false},
        {"[bg]\n0=first\n[bg]\n1=second\n", "bg", "1", "second", true},
        {"[bg]\n0=a\n0=b\n", "bg", "0", "b", true},
        {"[b\\]g]\n0=x\n", "b]g", "0", "x", true},
        {"[bg]\nk\\=ey=v\n", "bg", "k=ey", "v", true},
        {"[bg]\n0=last", "bg", "0", "last", true},
        {"[bg]\n0=", "bg", "0", "", true},
        {"[bg]\nlonely", "bg", "lonely", "", true},
        {"[bg]\n0=a\0\n1=b\n", "bg", "1", "", false},
        // A Shift_JIS trail byte ']' or '\' stays inside the section name.
        {"[\x83\x5D\x83\x5C]\n0=x\n", "\x83\x5D\x83\x5C", "0", "x", true},
        {"[tag", "tag", "0", "", false},
    };
    // The NUL case stops at the embedded NUL, because the literal is read as a `const char*`, so
    // "1=b" is never seen.
    for (const Case& c : cases) {
        CTagConfig config(0);
        config.Parse(c.text);
        EXPECT_EQ(config.Has(c.section, c.key), c.present) << c.text;
        // `Get` returns "" for a missing key, which is why absent cases expect an empty value.
        EXPECT_EQ(config.Get(c.section, c.key), c.value) << c.text;
    }
}
