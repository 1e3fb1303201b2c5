// Fuzz entry point for the serializer's reading side: any bytes, loaded as a
// numbered stream, are read into a save-like object graph (scalars, strings,
// containers, nested objects, pointers, an extension value). Nothing may be read
// outside the data, and what was read must write and read back to the same bytes.
#include "resources/Serializer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quorvel;

namespace {

struct CLeaf : ISerializable {
    int32_t a = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    void Serialize(CSerializer& s) const override
    {
        s.Write(a, 1);
        s.Write(text, 2);
        s.Write(bytes, 3);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(text, 2);
        s.Read(a, 1);
        s.Read(bytes, 3);
    }
};

struct CNode : ISerializable {
    bool flag = false;
    float f = 0;
    std::map<std::string, std::pair<int32_t, bool>> table;
    std::vector<std::shared_ptr<CLeaf>> leaves;
    std::set<uint32_t> ids;
    std::deque<std::string> lines;
    std::list<CLeaf> more;
    CLeaf single;
    uint8_t byte = 0;
    void Serialize(CSerializer& s) const override
    {
        s.Write(flag, 1);
        s.Write(f);
        s.Write(table, 3);
        s.Write(leaves, 4);
        s.Write(ids, -5);
        s.Write(lines, 6);
        s.Write(more, 7);
        s.Write(single, 8);
        s.Write(byte);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(lines, 6);
        s.Read(flag, 1);
        s.Read(f);
        s.Read(table, 3);
        s.Read(leaves, 4);
        s.Read(ids, -5);
        s.Read(more, 7);
        s.Read(single, 8);
        s.Read(byte);
    }
};

struct CTop : ISerializable {
    CNode node;
    std::shared_ptr<CNode> child = std::make_shared<CNode>(); // null would write an empty block
    std::map<int32_t, std::vector<std::string>> groups;
    int32_t tail = 0;
    void Serialize(CSerializer& s) const override
    {
        s.Write(node, 1);
        s.Write(child, 2);
        s.Write(groups, 3);
        s.Write(tail);
    }
    void Deserialize(CSerializer& s) override
    {
        s.Read(child, 2);
        s.Read(node, 1);
        s.Read(groups, 3);
        s.Read(tail);
    }
};

std::vector<uint8_t> Write(const CTop& top)
{
    CSerializer w;
    w.Write(top, 1);
    const auto& out = w.Finish();
    return std::vector<uint8_t>(out.data, out.data + out.size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exactly sized copy, so any read past the end is seen by the sanitizers.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    CSerializer r;
    r.Load(copy.get(), size);
    CTop top;
    r.Read(top, 1);
    std::string loose;
    r.Read(loose, 2);

    CSerializer plain(false);
    plain.Load(copy.get(), size);
    std::vector<std::map<std::string, int32_t>> v;
    plain.Read(v);

    std::vector<uint8_t> once = Write(top);
    CSerializer again;
    again.Load(once.data(), once.size());
    CTop back;
    again.Read(back, 1);
    if (again.HadShortRead() || Write(back) != once)
        std::abort();
    return 0;
}
