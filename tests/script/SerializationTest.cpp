// The numbered serialised forms of blocks and of the variable store.
#include "resources/Serializer.h"
#include "script/QelVariables.h"
#include "script/ScriptBlock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {

// Writes the object as field 1 of a fresh serializer and copies out the finished buffer. `Restore`
// reads field 1 back and returns whether `Read` succeeded.
template <class T> std::vector<uint8_t> Save(const T& object)
{
    CSerializer s;
    s.Write(object, 1);
    const CBinaryStream::CMemoryInfo& info = s.Finish();
    const uint8_t* p = static_cast<const uint8_t*>(info.data);
    return std::vector<uint8_t>(p, p + info.size);
}

template <class T> bool Restore(const std::vector<uint8_t>& bytes, T& object)
{
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    return s.Read(object, 1);
}

} // namespace

TEST(ScriptBlockSerialization, RoundTripAndFieldLayout)
{
    // The name holds non-ASCII bytes, which must survive the round trip byte for byte.
    CScriptBlock block(CScriptBlock::KIND_TEXT, 42, "\x83\x5C text");
    block.attributes = {{"b", "2"}, {"a", "1"}};
    std::vector<uint8_t> bytes = Save(block);
    CScriptBlock back;
    ASSERT_TRUE(Restore(bytes, back));
    EXPECT_EQ(back.kind, CScriptBlock::KIND_TEXT);
    EXPECT_EQ(back.line, 42);
    EXPECT_EQ(back.name, "\x83\x5C text");
    EXPECT_EQ(back.attributes, block.attributes);

    // The nested block: its own table with fields 1 to 4, then kind and line as
    // 32-bit integers.
    CSerializer plain;
    block.Serialize(plain);
    const CBinaryStream::CMemoryInfo& info = plain.Finish();
    const uint8_t* p = static_cast<const uint8_t*>(info.data);
    int32_t count = 0;
    std::memcpy(&count, p, 4);
    // The stream begins with the field count as a 32-bit integer, followed by a table of 8-byte
    // entries.
    EXPECT_EQ(count, 4);
    int32_t kind = -1;
    int32_t firstPos = 0;
    // Offset 8 is the second half of the first table entry, read here as that field's position.
    std::memcpy(&firstPos, p + 8, 4);
    std::memcpy(&kind, p + firstPos, 4);
    // 4 bytes of count plus four 8-byte entries make 36, so field 1's data starts right after the
    // table. It holds kind 0, `KIND_TEXT`.
    EXPECT_EQ(firstPos, 4 + 4 * 8);
    EXPECT_EQ(kind, 0);
}

TEST(ScriptBlockSerialization, MissingFieldsKeepDefaults)
{
    // A stream that only holds field 3 (the name).
    CSerializer s;
    s.Write(std::string("only name"), 3);
    const CBinaryStream::CMemoryInfo& info = s.Finish();
    CSerializer r;
    r.Load(info.data, info.size);
    CScriptBlock block;
    block.Deserialize(r);
    EXPECT_EQ(block.kind, CScriptBlock::KIND_TAG);
    EXPECT_EQ(block.line, 0);
    EXPECT_EQ(block.name, "only name");
    EXPECT_TRUE(block.attributes.empty());
}

TEST(QelVariablesSerialization, GameVariablesAndScopesRoundTrip)
{
    CQelVariables vars(0);
    vars.AddQuote('\'');
    vars.SetInt("f.count", 5);
    vars.SetString("f.name", "\x83\x5C");
    vars.SetInt("s.bgmvol", 1000);
    vars.SetInt("g.cleared", 1);
    vars.SetInt("t.tmp", 3);
    vars.PushScope();
    vars.TopScope()->SetString("arg", "x");
    // Both change flags are drained first; the checks at the end show that a restore raises
    // neither.
    vars.TakeGlobalChanged();
    vars.TakeSystemChanged();

    std::vector<uint8_t> bytes = Save(vars);

    CQelVariables back(0);
    // A game variable set before the restore, to show that restoring replaces the store rather
    // than merging into it.
    back.SetInt("f.stale", 1);
    ASSERT_TRUE(Restore(bytes, back));
    EXPECT_EQ(back.GetQuotes(), "'");
    // Restoring empties the store: only game variables come back, all as strings.
    EXPECT_EQ(back.Find("f.stale"), nullptr);
    EXPECT_EQ(back.Find("s.bgmvol"), nullptr);
    EXPECT_EQ(back.Find("g.cleared"), nullptr);
    EXPECT_EQ(back.Find("t.tmp"), nullptr);
    ASSERT_NE(back.Find("f.count"), nullptr);
    EXPECT_TRUE(back.Find("f.count")->IsString());
    EXPECT_EQ(back.GetString("f.name"), "\x83\x5C");
    // A restored 5 is the string "5": equal to 5 as text, still numeric for '+'.
    EXPECT_EQ(back.Evaluate("f.count == 5"), "1");
    EXPECT_EQ(back.Evaluate("f.count + 1"), "6");
    // The pushed scope returns as the only scope and still holds `arg`; popping it leaves `arg`
    // unset.
    ASSERT_EQ(back.ScopeCount(), 1u);
    EXPECT_EQ(back.GetString("arg"), "x");
    back.PopScope();
    EXPECT_EQ(back.GetString("arg"), "");
    EXPECT_FALSE(back.TakeGlobalChanged());
    EXPECT_FALSE(back.TakeSystemChanged());
}

TEST(QelVariablesSerialization, TruncatedAndNestedDataStaySafe)
{
    CQelVariables vars(0);
    vars.AddQuote('\'');
    for (int i = 0; i < 50; ++i)
        vars.SetInt("f.v" + std::to_string(i), i);
    vars.PushScope();
    vars.TopScope()->SetString("a", "b");
    std::vector<uint8_t> bytes = Save(vars);
    // Every seventh prefix length from 0 is restored, and `Restore`'s result is ignored: each cut
    // only has to be read without crashing or hanging.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        CQelVariables back(0);
        Restore(part, back);
    }

    // A scope that claims scopes of its own: they are not followed, so no save
    // file can nest restores deeper than one level.
    {
        CSerializer s;
        // The stream is built by hand in the layout `CQelVariables` uses: field 1 is the quote
        // set, field 2 the variable map and field 3 the list of scopes, here one scope that itself
        // has a pushed scope.
        s.Write(std::set<char>{'\''}, 1);
        s.Write(std::map<std::string, std::string>{}, 2);
        std::vector<std::shared_ptr<CQelVariables>> scopes;
        auto scope = std::make_shared<CQelVariables>(0);
        scope->PushScope();
        scope->TopScope()->SetString("deep", "1");
        scopes.push_back(scope);
        s.Write(scopes, 3);
        const CBinaryStream::CMemoryInfo& info = s.Finish();
        CSerializer r;
        r.Load(info.data, info.size);
        CQelVariables back(0);
        back.Deserialize(r);
        ASSERT_EQ(back.ScopeCount(), 1u);
        EXPECT_EQ(back.TopScope()->ScopeCount(), 0u);
    }
}
