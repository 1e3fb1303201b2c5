/*
 * Implements the serializer's numbered-field table, nested object blocks and the process-wide
 * extension registry. Writes append bytes to m_stream and record each numbered field's start in
 * m_fields. FinishTable sorts those entries and puts the table in front of the values, with
 * positions shifted by the table's own length. Load reads the table back, so BeginRead can seek
 * straight to a field. Every nested object goes through one reused child serializer; GetObject
 * first copies the block into m_nestedBuffer, because the child's Load wraps that memory without
 * copying it.
 */
#include "resources/Serializer.h"

#include <algorithm>

namespace quorvel {

namespace {

// Stands in for a null object pointer: written as a block without fields, so the
// stream keeps its shape and a reader gets a default object.
class CEmptyObject : public ISerializable {
public:
    void Serialize(CSerializer&) const override {}
    void Deserialize(CSerializer&) override {}
};

} // namespace

CSerializer::CSerializer(bool numbered) : m_numbered(numbered) {}

CSerializer::~CSerializer() = default;

void CSerializer::SortFields()
{
    // Fields are mostly written in ascending order, each once; otherwise the
    // later of equal numbers stays.
    auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Fast path: when no neighbour pair is out of order or equal (for example 1, 2, 5), the table
    // is already sorted with one entry per number. For 1, 3, 3 the stable sort keeps write order
    // among equals, and the loop below keeps the later entry.
    if (std::adjacent_find(m_fields.begin(), m_fields.end(),
                           [](const auto& a, const auto& b) { return a.first >= b.first; })
        == m_fields.end())
        return;
    std::stable_sort(m_fields.begin(), m_fields.end(), less);
    std::vector<std::pair<int32_t, uint32_t>> unique;
    unique.reserve(m_fields.size());
    for (const auto& entry : m_fields) {
        if (!unique.empty() && unique.back().first == entry.first)
            unique.back() = entry;
        else
            unique.push_back(entry);
    }
    m_fields.swap(unique);
}

std::vector<std::pair<int32_t, uint32_t>>::const_iterator CSerializer::FindField(int32_t field) const
{
    // lower_bound relies on m_fields being sorted, which SortFields ensures after Load and
    // FinishTable.
    auto it = std::lower_bound(m_fields.begin(), m_fields.end(), field,
                               [](const auto& entry, int32_t key) { return entry.first < key; });
    return it != m_fields.end() && it->first == field ? it : m_fields.end();
}

const ISerializable& CSerializer::EmptyObject()
{
    // One shared instance serves every null pointer; it has no state to change.
    static const CEmptyObject empty;
    return empty;
}

std::vector<std::shared_ptr<ISerializerExtension>>& CSerializer::Extensions()
{
    // A function-local static, so the registry exists at its first use from any caller.
    static std::vector<std::shared_ptr<ISerializerExtension>> registry;
    return registry;
}

void CSerializer::RegisterExtension(std::shared_ptr<ISerializerExtension> extension)
{
    // A null extension is ignored, so the loops over the registry never call through null.
    if (extension)
        Extensions().push_back(std::move(extension));
}

void CSerializer::UnregisterExtension(const std::shared_ptr<ISerializerExtension>& extension)
{
    auto& list = Extensions();
    // Removes every copy of this pointer, so an extension registered twice is gone after one call.
    list.erase(std::remove(list.begin(), list.end(), extension), list.end());
}

void CSerializer::ClearExtensions()
{
    Extensions().clear();
}

// m_nested is kept, so Nested() can reuse it without another allocation.
void CSerializer::Reset()
{
    m_stream.Reset();
    m_fields.clear();
    m_finished = false;
    m_shortReads = 0;
    m_nestedBuffer.clear();
}

CSerializer& CSerializer::Nested()
{
    // Nested blocks are always numbered streams; one serializer is reused for all
    // of them, so a nested object is finished before the next one starts.
    if (!m_nested)
        m_nested = std::make_unique<CSerializer>(true);
    else
        m_nested->Reset();
    return *m_nested;
}

void CSerializer::BeginWrite(int32_t field)
{
    // The recorded position is where the value's first byte, or its length prefix, will go.
    if (m_numbered && field != 0)
        m_fields.emplace_back(field, m_stream.GetPosition());
}

bool CSerializer::BeginRead(int32_t field)
{
    if (!m_numbered || field == 0)
        return true;
    auto it = FindField(field);
    if (it == m_fields.end())
        return false;
    // The following Get reads from here; field 0 reads at the current position.
    m_stream.SetPosition(it->second);
    return true;
}

void CSerializer::FinishTable()
{
    if (!m_numbered || m_finished)
        return;
    m_finished = true;
    SortFields();
    // The table is a 4-byte count plus 8 bytes per entry. With 3 fields that is 28 bytes, so a
    // value written at position 0 is recorded as 28. m_finished stops a second table from being
    // added.
    const uint32_t shift = static_cast<uint32_t>(m_fields.size() * 8 + 4);
    CSerializer table(false);
    table.PutCount(m_fields.size());
    for (const auto& [field, position] : m_fields) {
        table.PutRaw(&field, 4);
        uint32_t shifted = position + shift;
        table.PutRaw(&shifted, 4);
    }
    m_stream.Append(table.m_stream, true);
}

const CBinaryStream::CMemoryInfo& CSerializer::Finish()
{
    // Already finished, or unnumbered: hand back the flattened bytes, flattening only once.
    if (m_finished || !m_numbered) {
        if (!m_stream.GetReadBuffer().data)
            m_stream.Flatten();
        m_finished = true;
        return m_stream.GetReadBuffer();
    }
    FinishTable();
    return m_stream.Flatten();
}

void CSerializer::FinishTo(std::string& out)
{
    // A stream that already has flat bytes gives exactly those, with no second table.
    if (m_stream.GetReadBuffer().data) {
        const CBinaryStream::CMemoryInfo& done = m_stream.GetReadBuffer();
        out.append(reinterpret_cast<const char*>(done.data), done.size);
        return;
    }
    FinishTable();
    m_finished = true;
    m_stream.AppendTo(out);
}

void CSerializer::Load(const void* data, size_t size)
{
    Reset();
    m_stream.Load(data, size);
    if (!m_numbered)
        return;
    // A table cut short keeps the complete pairs read so far. Stored positions already include the
    // table's length, so BeginRead can seek to them directly.
    uint32_t count = GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t field = 0;
        uint32_t position = 0;
        if (GetRaw(&field, 4).Failed() || GetRaw(&position, 4).Failed())
            break;
        m_fields.emplace_back(field, position);
    }
    SortFields();
}

void CSerializer::PutString(const std::string& text)
{
    PutCount(text.size());
    PutRaw(text.data(), text.size());
}

void CSerializer::GetString(std::string& text)
{
    uint32_t length = GetCount();
    text.clear();
    if (length == 0)
        return;
    // An overlong length counts as a short read, leaves text empty and does not move the position.
    if (length > m_stream.GetRemaining()) {
        ++m_shortReads;
        return;
    }
    const uint8_t* at = m_stream.GetReadBuffer().data + m_stream.GetPosition();
    // A zero byte ends the text as it would end a C string.
    const void* zero = std::memchr(at, 0, length);
    size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - at) : length;
    text.assign(reinterpret_cast<const char*>(at), used);
    // The position skips the whole length even past a zero byte, so the next value lines up. For
    // length 5 and bytes "ab\0cd", text is "ab" and the position moves 5.
    m_stream.SetPosition(m_stream.GetPosition() + length);
}

void CSerializer::PutObject(const ISerializable& object)
{
    CSerializer& nested = Nested();
    object.Serialize(nested);
    nested.FinishTable();
    PutCount(nested.m_stream.GetPosition());
    m_stream.Append(nested.m_stream);
}

void CSerializer::GetObject(ISerializable* object)
{
    uint32_t length = GetCount();
    m_nestedBuffer.clear();
    if (length > m_stream.GetRemaining()) {
        // A block longer than the data is read as an empty block.
        ++m_shortReads;
    } else if (length > 0) {
        const uint8_t* at = m_stream.GetReadBuffer().data + m_stream.GetPosition();
        m_nestedBuffer.assign(at, at + length);
        m_stream.SetPosition(m_stream.GetPosition() + length);
    }
    CSerializer& nested = Nested();
    nested.Load(m_nestedBuffer.data(), m_nestedBuffer.size());
    // With a null object the block is still consumed, so the outer stream stays aligned.
    if (object)
        object->Deserialize(nested);
    // A block cut short inside is a short read of the whole, so a caller checking
    // the outer stream learns of it.
    m_shortReads += nested.m_shortReads;
}

void CSerializer::WriteExtended(const std::any& value, int32_t field)
{
    // The field is recorded before the length prefix, so reading it starts at the block's length.
    BeginWrite(field);
    CSerializer& nested = Nested();
    // Extensions are tried in registration order, and the first to accept wins. When none accepts,
    // the block holds only an empty table.
    for (const auto& extension : Extensions()) {
        if (extension->Save(nested, value))
            break;
        // A declining extension must not leave half a value behind.
        nested.Reset();
    }
    nested.FinishTable();
    PutCount(nested.m_stream.GetPosition());
    m_stream.Append(nested.m_stream);
}

bool CSerializer::ReadExtended(const std::any& target, int32_t field)
{
    if (!BeginRead(field))
        return false;
    // This reads the block into m_nestedBuffer and loads m_nested without deserializing anything
    // into an object.
    GetObject(nullptr);
    CSerializer& nested = *m_nested;
    for (const auto& extension : Extensions()) {
        if (extension->Restore(nested, target)) {
            m_shortReads += nested.m_shortReads;
            break;
        }
        // Reloading from the buffer lets the next extension start at the block's beginning.
        nested.Load(m_nestedBuffer.data(), m_nestedBuffer.size());
    }
    // This is true even when no extension restored the target; the target is then unchanged.
    return true;
}

} // namespace quorvel
