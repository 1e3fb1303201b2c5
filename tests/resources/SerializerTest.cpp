/*
 * Checks byte-exact layouts and round trips for CBinaryStream and CSerializer. CBinaryStream is a
 * chunked byte buffer: writes and appends only grow it, and Flatten joins the chunks. A numbered
 * CSerializer prefixes its output with a field table, a count followed by ascending (number,
 * offset) pairs. Each offset counts from the start of the whole output, table included, and nested
 * objects become length-prefixed blocks with their own table. A plain serializer (constructed with
 * false) writes bare values with no table. Extensions are registered on the class, not on an
 * instance, so the test that registers them clears them again.
 */
#include "resources/Serializer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the finished bytes into a vector the test owns, so the comparison does not depend on the
// serializer's own buffer.
Bytes Finished(CSerializer& s)
{
    const auto& info = s.Finish();
    return Bytes(info.data, info.data + info.size);
}

// Little-endian helpers for building expected layouts.
void U32(Bytes& b, uint32_t v)
{
    // Least significant byte first, the order the serializer is expected to use for every 32-bit
    // value.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Str(Bytes& b, const std::string& s)
{
    U32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Non-consecutive values show that an enum is stored as its 4-byte numeric value.
enum EColour {
    COLOUR_RED = 1,
    COLOUR_BLUE = 7
};

// A saved class in two versions: version 2 gained field 3.
struct CPointV1 : ISerializable {
    int32_t x = 0, y = 0;
    void Serialize(CSerializer& s) const override
    {
        s.Write(x, 1);
        s.Write(y, 2);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(x, 1);
        s.Read(y, 2);
    }
};
// Version 2 adds field 3 and reads its fields in reverse order, which shows that numbered reads
// look fields up by number, not by position.
struct CPointV2 : ISerializable {
    int32_t x = 0, y = 0;
    std::string label = "unset";
    void Serialize(CSerializer& s) const override
    {
        s.Write(x, 1);
        s.Write(y, 2);
        s.Write(label, 3);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(label, 3);
        s.Read(y, 2);
        s.Read(x, 1);
    }
};

// Nests an object and a vector of shared pointers, so blocks end up inside blocks.
struct CHolder : ISerializable {
    CPointV2 point;
    std::vector<std::shared_ptr<CPointV1>> list;
    void Serialize(CSerializer& s) const override
    {
        s.Write(point, 4);
        s.Write(list, 9);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(point, 4);
        s.Read(list, 9);
    }
};

} // namespace

TEST(BinaryStream, ChunksJoinInOrderAndAppendMovesThem)
{
    CBinaryStream a;
    Bytes expected;
    for (int i = 0; i < 300; ++i) { // crosses the first 256-byte chunk
        uint8_t b = static_cast<uint8_t>(i);
        ASSERT_FALSE(a.Write(&b, 1).Failed());
        expected.push_back(b);
    }
    Bytes big(1000, 0xAB); // larger than the free space: fills it, then a new chunk
    ASSERT_FALSE(a.Write(big.data(), big.size()).Failed());
    expected.insert(expected.end(), big.begin(), big.end());
    // 300 single bytes plus the 1000-byte block.
    EXPECT_EQ(a.GetPosition(), 1300u);

    CBinaryStream front, back;
    ASSERT_FALSE(front.Write("FR", 2).Failed());
    ASSERT_FALSE(back.Write("BK", 2).Failed());
    // The true flag puts front's bytes before a's existing data, where back is added after it. The
    // source stream is emptied, as front's zero position shows.
    a.Append(front, true);
    a.Append(back);
    ASSERT_FALSE(a.Write("Z", 1).Failed()); // after an append the stream keeps growing at its end
    expected.insert(expected.begin(), {'F', 'R'});
    expected.insert(expected.end(), {'B', 'K', 'Z'});
    EXPECT_EQ(front.GetPosition(), 0u);
    EXPECT_EQ(a.GetPosition(), expected.size());
    const auto& flat = a.Flatten();
    ASSERT_EQ(flat.size, expected.size());
    EXPECT_EQ(Bytes(flat.data, flat.data + flat.size), expected);

    CBinaryStream empty;
    EXPECT_EQ(empty.Flatten().size, 0u);
    // An empty stream flattens to a null pointer, not to a zero-length buffer.
    EXPECT_EQ(empty.Flatten().data, nullptr);
}

// Three bytes cannot satisfy a 4-byte read. The target keeps its value and the position stays at
// 0, so the next 1-byte read still gets the first byte.
TEST(BinaryStream, ShortReadDeliversNothing)
{
    const uint8_t data[3] = {1, 2, 3};
    CBinaryStream s;
    s.Load(data, sizeof data);
    uint32_t v = 0xDEADBEEF;
    EXPECT_TRUE(s.Read(&v, 4).Failed());
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_EQ(s.GetPosition(), 0u);
    uint8_t b = 0;
    EXPECT_FALSE(s.Read(&b, 1).Failed());
    EXPECT_EQ(b, 1);
}

// With no fields, the numbered output is just a table count of zero; plain mode writes nothing at
// all.
TEST(Serializer, EmptyNumberedStreamIsFourZeroBytes)
{
    CSerializer s;
    EXPECT_EQ(Finished(s), Bytes(4, 0));
    CSerializer plain(false);
    EXPECT_TRUE(Finished(plain).empty());
}

// Two entries make a 4 + 2×8 = 20-byte table, so the first int lands at offset 20 and the second
// at 24.
TEST(Serializer, FieldTableIsShiftedPastItself)
{
    CSerializer s;
    s.Write(int32_t(0x11), 1);
    s.Write(int32_t(0x22), 2);
    Bytes expected;
    U32(expected, 2);
    U32(expected, 1);
    U32(expected, 20);
    U32(expected, 2);
    U32(expected, 24);
    U32(expected, 0x11);
    U32(expected, 0x22);
    EXPECT_EQ(Finished(s), expected);
}

// Values sit at offsets 20, 24, 28 and 32. Number -3 sorts before 5 as a signed value. Number 5
// was written at 20 and again at 28, and the table keeps only 28. The unnumbered value at 32 gets
// no table entry.
TEST(Serializer, TableIsAscendingAndARepeatedNumberKeepsTheLaterPosition)
{
    CSerializer s;
    s.Write(int32_t(1), 5);
    s.Write(int32_t(2), -3);
    s.Write(int32_t(3), 5);
    s.Write(int32_t(4)); // unnumbered values still take their place
    Bytes expected;
    U32(expected, 2);
    U32(expected, static_cast<uint32_t>(-3));
    U32(expected, 20 + 4);
    U32(expected, 5);
    U32(expected, 20 + 8);
    for (uint32_t v : {1u, 2u, 3u, 4u})
        U32(expected, v);
    EXPECT_EQ(Finished(s), expected);
}

// Expected encodings: ints and enums as 4 bytes, float as its IEEE bits (1.0f is 0x3F800000), bool
// and uint8 as 1 byte. Strings and const char* become a length plus bytes, and containers a count
// plus elements. Map and set elements appear in sorted order whatever the insertion order.
TEST(Serializer, ValueEncodings)
{
    CSerializer s(false);
    s.Write(int32_t(-2), 7); // field numbers are ignored without numbering
    s.Write(uint32_t(0x01020304));
    s.Write(1.0f);
    s.Write(true);
    s.Write(uint8_t(0xFE));
    s.Write(COLOUR_BLUE);
    s.Write(std::string());
    s.Write("ab");
    s.Write(std::make_pair(int32_t(5), false));
    s.Write(std::vector<int32_t>{9, 8});
    s.Write(std::map<std::string, int32_t>{{"b", 2}, {"a", 1}});
    s.Write(std::set<uint8_t>{3, 1});
    s.Write(std::list<bool>{true});
    s.Write(std::deque<std::string>{"x"});

    Bytes e;
    U32(e, 0xFFFFFFFE);
    U32(e, 0x01020304);
    U32(e, 0x3F800000);
    e.push_back(1);
    e.push_back(0xFE);
    U32(e, 7);
    U32(e, 0);
    Str(e, "ab");
    U32(e, 5);
    e.push_back(0);
    U32(e, 2);
    U32(e, 9);
    U32(e, 8);
    U32(e, 2);
    Str(e, "a");
    U32(e, 1);
    Str(e, "b");
    U32(e, 2);
    U32(e, 2);
    e.push_back(1);
    e.push_back(3);
    U32(e, 1);
    e.push_back(1);
    U32(e, 1);
    Str(e, "x");
    Bytes got = Finished(s);
    EXPECT_EQ(got, e);

    CSerializer r(false);
    r.Load(got.data(), got.size());
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    bool b = false;
    uint8_t byte = 0;
    EColour colour = COLOUR_RED;
    std::string empty = "x", ab;
    std::pair<int32_t, bool> pair;
    std::vector<int32_t> vec;
    std::map<std::string, int32_t> map;
    std::set<uint8_t> set;
    std::list<bool> list;
    std::deque<std::string> deque;
    // Without numbering, the 7 is ignored and the read takes the next value in sequence.
    EXPECT_TRUE(r.Read(i, 7));
    r.Read(u);
    r.Read(f);
    r.Read(b);
    r.Read(byte);
    r.Read(colour);
    r.Read(empty);
    r.Read(ab);
    r.Read(pair);
    r.Read(vec);
    r.Read(map);
    r.Read(set);
    r.Read(list);
    r.Read(deque);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(b);
    EXPECT_EQ(byte, 0xFE);
    EXPECT_EQ(colour, COLOUR_BLUE);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(ab, "ab");
    EXPECT_EQ(pair, std::make_pair(int32_t(5), false));
    EXPECT_EQ(vec, (std::vector<int32_t>{9, 8}));
    EXPECT_EQ(map, (std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(set, (std::set<uint8_t>{1, 3}));
    EXPECT_EQ(list, std::list<bool>{true});
    EXPECT_EQ(deque, std::deque<std::string>{"x"});
    EXPECT_FALSE(r.HadShortRead());
}

TEST(Serializer, NestedBlockLayout)
{
    CPointV1 p;
    p.x = 3;
    p.y = 4;
    CSerializer s;
    s.Write(p, 6);
    Bytes block;
    U32(block, 2);
    U32(block, 1);
    U32(block, 20);
    U32(block, 2);
    U32(block, 24);
    U32(block, 3);
    U32(block, 4);
    Bytes e;
    U32(e, 1);
    U32(e, 6);
    // The outer table has one entry, field 6 at offset 12 (a 4-byte count plus one 8-byte pair).
    // At that offset the block's length comes first, then the block with its own table.
    U32(e, 12);
    U32(e, static_cast<uint32_t>(block.size()));
    e.insert(e.end(), block.begin(), block.end());
    EXPECT_EQ(Finished(s), e);
}

TEST(Serializer, OldDataLeavesNewFieldsAndReadOrderIsFree)
{
    CPointV1 old;
    old.x = 10;
    old.y = -20;
    CSerializer w;
    w.Write(old, 1);
    Bytes data = Finished(w);

    CSerializer r;
    r.Load(data.data(), data.size());
    CPointV2 now;
    // The old block has no field 3, so label keeps its default; the read still succeeds.
    EXPECT_TRUE(r.Read(now, 1));
    EXPECT_EQ(now.x, 10); // CPointV2 reads its fields in reverse order
    EXPECT_EQ(now.y, -20);
    EXPECT_EQ(now.label, "unset");

    CPointV2 full;
    full.x = 1;
    full.y = 2;
    full.label = "new";
    CSerializer w2;
    w2.Write(full, 1);
    Bytes data2 = Finished(w2);
    CSerializer r2;
    r2.Load(data2.data(), data2.size());
    CPointV2 back;
    r2.Read(back, 1);
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(back.y, 2);
    EXPECT_EQ(back.label, "new");

    int32_t untouched = 99;
    // Number 2 was never written at top level, so the read reports false and leaves the target
    // unchanged.
    EXPECT_FALSE(r2.Read(untouched, 2));
    EXPECT_EQ(untouched, 99);
}

TEST(Serializer, UnnumberedValuesFollowANumberedField)
{
    CSerializer w;
    w.Write(int32_t(1));
    w.Write(std::string("two"), 2);
    w.Write(int32_t(3));
    Bytes data = Finished(w);
    CSerializer r;
    r.Load(data.data(), data.size());
    std::string two;
    int32_t three = 0;
    r.Read(two, 2);
    // An unnumbered read continues from where field 2 ended, so it gets the value written after
    // "two".
    r.Read(three);
    EXPECT_EQ(two, "two");
    EXPECT_EQ(three, 3);
}

TEST(Serializer, NestedObjectsInsideNestedObjectsAndPointers)
{
    CHolder h;
    h.point.x = 5;
    h.point.label = "in";
    h.list.push_back(std::make_shared<CPointV1>());
    h.list.back()->y = 8;
    h.list.push_back(nullptr); // written as an object without fields
    CSerializer w;
    w.Write(h, 1);
    Bytes data = Finished(w);

    CSerializer r;
    r.Load(data.data(), data.size());
    CHolder back;
    r.Read(back, 1);
    EXPECT_EQ(back.point.x, 5);
    EXPECT_EQ(back.point.label, "in");
    ASSERT_EQ(back.list.size(), 2u);
    EXPECT_EQ(back.list[0]->y, 8);
    // The null pointer comes back as a default-constructed object, not as null.
    ASSERT_TRUE(back.list[1]);
    EXPECT_EQ(back.list[1]->x, 0);
}

TEST(Serializer, StringsAreCutAtZeroAndMapsKeepTheFirstOfEqualKeys)
{
    Bytes d;
    // Declared length 5 with an embedded zero; reading keeps only the bytes before the zero.
    Str(d, std::string("ab\0cd", 5));
    // Two map entries with the same key "k"; only the first value, 1, survives.
    U32(d, 2);
    Str(d, "k");
    U32(d, 1);
    Str(d, "k");
    U32(d, 2);
    CSerializer r(false);
    r.Load(d.data(), d.size());
    std::string s;
    std::map<std::string, int32_t> m;
    r.Read(s);
    r.Read(m);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(m, (std::map<std::string, int32_t>{{"k", 1}}));
}

TEST(Serializer, TruncatedDataYieldsDefaultsAndEmptyValues)
{
    CHolder h;
    h.point.x = 77;
    h.point.label = "label";
    // Three copies of one shared pointer, so the same object is written three times.
    h.list.assign(3, std::make_shared<CPointV1>());
    CSerializer w;
    w.Write(h, 1);
    w.Write(std::string("tail"), 2);
    w.Write(std::vector<int32_t>(50, 1), 3);
    Bytes full = Finished(w);

    // Every prefix is read into a fresh buffer of exactly its size, so the
    // sanitizer build sees any read past the end.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
        std::memcpy(cut.get(), full.data(), n);
        CSerializer r;
        r.Load(cut.get(), n);
        CHolder back;
        std::string tail = "old";
        std::vector<int32_t> vec{5};
        r.Read(back, 1);
        r.Read(tail, 2);
        r.Read(vec, 3);
        // For every prefix, a count read from cut data must never yield more elements than were
        // written.
        ASSERT_LE(vec.size(), 50u);
        // Only the complete data is checked for values; the shorter prefixes only have to be read
        // without overrunning.
        if (n == full.size()) {
            EXPECT_EQ(back.point.x, 77);
            EXPECT_EQ(tail, "tail");
            EXPECT_EQ(vec.size(), 50u);
            EXPECT_FALSE(r.HadShortRead());
        }
    }

    // Lengths and counts beyond the data: empty string, no endless element loop.
    Bytes lies;
    // A string length far beyond the data: the read gives an empty string and flags a short read.
    U32(lies, 0xFFFFFFF0);
    // A vector count of 0xFFFFFFFF with no elements after it; r2 loads only this word and must
    // finish with an empty vector.
    U32(lies, 0xFFFFFFFF);
    CSerializer r(false);
    r.Load(lies.data(), lies.size());
    std::string s = "x";
    r.Read(s);
    EXPECT_EQ(s, "");
    EXPECT_TRUE(r.HadShortRead());
    CSerializer r2(false);
    r2.Load(lies.data() + 4, 4);
    std::vector<std::string> v{"old"};
    r2.Read(v);
    EXPECT_TRUE(v.empty());
}

namespace {

// A polymorphic base the serializer cannot handle by itself; only an extension can save it.
struct IShape {
    virtual ~IShape() = default;
    virtual int Kind() const = 0;
};
struct CCircle : IShape {
    int32_t radius = 0;
    int Kind() const override { return 1; }
};

class CCircleExtension : public ISerializerExtension {
public:
    // Declines anything that is not a non-null shared_ptr<IShape> of kind 1. Otherwise it writes
    // the kind as field 1 and the radius as field 2 inside the value's block.
    bool Save(CSerializer& s, const std::any& value) override
    {
        auto* shape = std::any_cast<std::shared_ptr<IShape>>(&value);
        if (!shape || !*shape || (*shape)->Kind() != 1)
            return false;
        s.Write(int32_t(1), 1);
        s.Write(static_cast<CCircle&>(**shape).radius, 2);
        return true;
    }
    bool Restore(CSerializer& s, const std::any& target) override
    {
        // The target holds a pointer to the caller's shared_ptr, so a new circle can be stored
        // through it.
        auto* slot = std::any_cast<std::shared_ptr<IShape>*>(&target);
        int32_t kind = 0;
        if (!slot || !s.Read(kind, 1) || kind != 1)
            return false;
        auto circle = std::make_shared<CCircle>();
        s.Read(circle->radius, 2);
        **slot = circle;
        return true;
    }
};

// Counts how often it is offered a value and always declines.
class CDecliningExtension : public ISerializerExtension {
public:
    int offered = 0;
    bool Save(CSerializer& s, const std::any&) override
    {
        ++offered;
        s.Write(int32_t(666), 1); // must not end up in the block
        return false;
    }
    bool Restore(CSerializer&, const std::any&) override
    {
        ++offered;
        return false;
    }
};

} // namespace

TEST(Serializer, ExtensionsSaveAndRestorePolymorphicValues)
{
    auto declining = std::make_shared<CDecliningExtension>();
    // Registered first, so it is offered each value before the circle extension.
    CSerializer::RegisterExtension(declining);
    CSerializer::RegisterExtension(std::make_shared<CCircleExtension>());
    auto circle = std::make_shared<CCircle>();
    circle->radius = 12;
    std::shared_ptr<IShape> shape = circle;
    CSerializer w;
    w.WriteExtended(shape, 3);
    w.WriteExtended(std::string("nobody handles this"), 4);
    Bytes data = Finished(w);

    CSerializer r;
    r.Load(data.data(), data.size());
    std::shared_ptr<IShape> back;
    // The circle extension restores it after the declining one passes.
    EXPECT_TRUE(r.ReadExtended(&back, 3));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<CCircle&>(*back).radius, 12);
    std::shared_ptr<IShape> none;
    // Returns true although no extension restored the value, and none stays null.
    EXPECT_TRUE(r.ReadExtended(&none, 4));
    EXPECT_FALSE(none);
    EXPECT_FALSE(r.ReadExtended(&none, 5));
    // Two saves and two restores; field 5 does not exist, so no extension was offered it.
    EXPECT_EQ(declining->offered, 4);
    // The registry belongs to the class, so later tests would otherwise still see these
    // extensions.
    CSerializer::ClearExtensions();

    // The unhandled value became an empty block: length 4, table count 0.
    Bytes tail(data.end() - 8, data.end());
    // The string was the last value written, so its block is the last 8 bytes; the declining
    // extension's 666 is absent.
    Bytes expected;
    U32(expected, 4);
    U32(expected, 0);
    EXPECT_EQ(tail, expected);
}
