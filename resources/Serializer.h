// CSerializer: typed values on a CBinaryStream, the format of save files and of the
// pf1/pf2 archive indexes. Encodings are fixed: 32-bit integers, floats and
// enumerations take 4 little-endian bytes, booleans and bytes 1, a byte string is a
// 32-bit length and its bytes, a container a 32-bit count and its elements (maps
// in key order, key then value), an ISerializable object a nested block (32-bit
// length, then a complete numbered stream of its own).
//
// Numbered fields: a value written with a field number n != 0 is recorded in a
// table (number -> position) that Finish puts in front of the values:
//   count n, then n pairs (field number, position), ascending, then the values,
// with positions counted from the stream's first byte. A reader asking for a
// number the table lacks leaves its target unchanged, which is how old save files
// keep loading after a class gains fields. A serializer made without numbering
// ignores field numbers and writes no table.
//
// Reads never go past the end of the data: a read that needs more bytes than
// remain delivers nothing, leaving scalars unchanged and strings and containers
// empty (their lengths count as 0 until read).
#pragma once

#include "resources/BinaryStream.h"
#include "resources/Serializable.h"

#include <any>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel {

namespace serializer_detail {
template <class T> struct IsVectorLike : std::false_type {
};
template <class T, class A> struct IsVectorLike<std::vector<T, A>> : std::true_type {
};
template <class T, class A> struct IsVectorLike<std::deque<T, A>> : std::true_type {
};
template <class T, class A> struct IsVectorLike<std::list<T, A>> : std::true_type {
};
template <class T> struct IsSet : std::false_type {
};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {
};
template <class T> struct IsMap : std::false_type {
};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {
};
template <class T> struct IsPair : std::false_type {
};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {
};
template <class T> struct IsSharedPtr : std::false_type {
};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
};

template <class T>
inline constexpr bool kIsByte =
    std::is_same_v<
        T, bool> || std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;
template <class T>
inline constexpr bool
    kIsWord = std::is_enum_v<T> || std::is_same_v<T, float> || (std::is_integral_v<T> && sizeof(T) == 4);
template <class T> inline constexpr bool kAlwaysFalse = false;
} // namespace serializer_detail

class CSerializer {
public:
    explicit CSerializer(bool numbered = true);
    ~CSerializer();
    CSerializer(const CSerializer&) = delete;
    CSerializer& operator=(const CSerializer&) = delete;

    bool IsNumbered() const { return m_numbered; }

    // --- Writing -----------------------------------------------------------------
    // Writes value; a non-zero field number records where it starts (a number used
    // twice keeps the later position).
    template <class T> void Write(const T& value, int32_t field = 0)
    {
        BeginWrite(field);
        Put(value);
    }
    void Write(const char* text, int32_t field = 0) { Write(std::string(text ? text : ""), field); }
    // Writes two strings one after the other, as a map of strings holds each
    // entry (field 0), in one step when the stream has the room.
    void WriteStringPair(std::string_view first, std::string_view second)
    {
        const size_t total = 8 + first.size() + second.size();
        if (uint8_t* at = m_stream.Claim(total)) {
            const uint32_t n1 = static_cast<uint32_t>(first.size()), n2 = static_cast<uint32_t>(second.size());
            std::memcpy(at, &n1, 4);
            std::memcpy(at + 4, first.data(), n1);
            std::memcpy(at + 4 + n1, &n2, 4);
            std::memcpy(at + 8 + n1, second.data(), n2);
            return;
        }
        Put(first);
        Put(second);
    }
    // Writes a container's count only; its elements follow as plain writes. For
    // writers that make the elements as they go instead of holding a container.
    void WriteCount(size_t count, int32_t field = 0)
    {
        BeginWrite(field);
        PutCount(count);
    }
    // Writes a polymorphic value as a nested block filled by the first registered
    // extension that accepts it (an empty block when none does).
    void WriteExtended(const std::any& value, int32_t field = 0);
    // Puts the field table in front of the values and returns the finished bytes
    // (empty for an unnumbered serializer that wrote nothing). Call once, after
    // the last write; later calls return the same bytes.
    const CBinaryStream::CMemoryInfo& Finish();
    // As Finish, appending the bytes to out instead (for a writer that puts
    // something in front of them and would otherwise copy them twice).
    void FinishTo(std::string& out);

    // --- Reading -----------------------------------------------------------------
    // Wraps data without copying (it must outlive the reading) and, when numbered,
    // reads the field table.
    void Load(const void* data, size_t size);
    // Reads into value. Returns true when the field is present (always for field 0
    // or an unnumbered serializer); an absent field leaves value unchanged.
    template <class T> bool Read(T& value, int32_t field = 0)
    {
        if (!BeginRead(field))
            return false;
        Get(value);
        return true;
    }
    // Reads a nested block and offers it to the registered extensions in order
    // until one restores target (an any holding a pointer to the variable).
    // Returns true when the field is present.
    bool ReadExtended(const std::any& target, int32_t field = 0);
    // For readers that take a container's elements one at a time instead of
    // holding the container: its count (false when the field is absent), then
    // each element with ReadElement, which fails once the data has run out
    // (before or inside the element). Every element takes at least one byte, so
    // GetRemaining bounds how many can follow whatever the count claims.
    bool ReadCount(uint32_t& count, int32_t field = 0)
    {
        if (!BeginRead(field))
            return false;
        count = GetCount();
        return true;
    }
    template <class T> CStatus ReadElement(T& element)
    {
        if (DataEnded())
            return CStatus::Fail();
        return GetElement(element);
    }
    uint32_t GetRemaining() const { return m_stream.GetRemaining(); }
    bool HasField(int32_t field) const { return FindField(field) != m_fields.end(); }
    // True once any read ran short of data since Load (for callers that check formats).
    bool HadShortRead() const { return m_shortReads != 0; }

    // Empties stream, field table and state; the serializer can then be reused.
    void Reset();
    CBinaryStream& GetStream() { return m_stream; }

    // The process-wide extension registry, tried in registration order.
    static void RegisterExtension(std::shared_ptr<ISerializerExtension> extension);
    static void UnregisterExtension(const std::shared_ptr<ISerializerExtension>& extension);
    static void ClearExtensions();

private:
    void BeginWrite(int32_t field);
    bool BeginRead(int32_t field);
    void FinishTable();
    void SortFields();
    std::vector<std::pair<int32_t, uint32_t>>::const_iterator FindField(int32_t field) const;
    CSerializer& Nested();
    static std::vector<std::shared_ptr<ISerializerExtension>>& Extensions();

    // The stream refuses bytes only past 4 GiB; the data is then cut short, which
    // its reader meets as short reads.
    void PutRaw(const void* data, size_t count) { m_stream.Write(data, count).Ignore(); }
    CStatus GetRaw(void* data, size_t count)
    {
        if (m_stream.Read(data, count).Failed()) {
            ++m_shortReads;
            return CStatus::Fail();
        }
        return CStatus::Ok();
    }
    void PutCount(size_t count)
    {
        uint32_t n = static_cast<uint32_t>(count);
        PutRaw(&n, 4);
    }
    uint32_t GetCount()
    {
        uint32_t n = 0;
        GetRaw(&n, 4).Ignore(); // a short read is counted and gives the count 0
        return n;
    }

    void PutObject(const ISerializable& object);
    void GetObject(ISerializable* object);
    void PutString(const std::string& text);
    void GetString(std::string& text);

    template <class T> void Put(const T& value)
    {
        using namespace serializer_detail;
        if constexpr (kIsByte<T>) {
            uint8_t b = static_cast<uint8_t>(value);
            PutRaw(&b, 1);
        } else if constexpr (std::is_enum_v<T>) {
            int32_t v = static_cast<int32_t>(value);
            PutRaw(&v, 4);
        } else if constexpr (kIsWord<T>) {
            static_assert(sizeof(T) == 4, "4-byte values only");
            PutRaw(&value, 4);
        } else if constexpr (std::is_same_v<T, std::string>) {
            PutString(value);
        } else if constexpr (std::is_same_v<T, std::string_view>) {
            // Written as a string; lets a writer send text it does not own as a copy.
            PutCount(value.size());
            PutRaw(value.data(), value.size());
        } else if constexpr (IsPair<T>::value) {
            Put(value.first);
            Put(value.second);
        } else if constexpr (IsVectorLike<T>::value || IsSet<T>::value || IsMap<T>::value) {
            PutCount(value.size());
            using E = typename T::value_type;
            if constexpr (kIsByte<E> && !std::is_same_v<E, bool> && std::is_same_v<T, std::vector<E>>) {
                // Byte vectors (the kept blocks of nested objects) go in one copy.
                PutRaw(value.data(), value.size());
            } else {
                for (const auto& element : value)
                    Put(element);
            }
        } else if constexpr (IsSharedPtr<T>::value) {
            static_assert(std::is_base_of_v<ISerializable, typename T::element_type>,
                          "shared pointers are written as nested objects");
            if (value)
                PutObject(*value);
            else
                PutObject(EmptyObject());
        } else if constexpr (std::is_base_of_v<ISerializable, T>) {
            PutObject(value);
        } else {
            static_assert(kAlwaysFalse<T>, "no encoding for this type");
        }
    }

    template <class T> void Get(T& value)
    {
        using namespace serializer_detail;
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            if (GetRaw(&b, 1).Succeeded())
                value = b != 0;
        } else if constexpr (kIsByte<T>) {
            GetRaw(&value, 1).Ignore(); // a short read is counted and leaves value as it was
        } else if constexpr (std::is_enum_v<T>) {
            int32_t v = 0;
            if (GetRaw(&v, 4).Succeeded())
                value = static_cast<T>(v);
        } else if constexpr (kIsWord<T>) {
            GetRaw(&value, 4).Ignore(); // a short read is counted and leaves value as it was
        } else if constexpr (std::is_same_v<T, std::string>) {
            GetString(value);
        } else if constexpr (IsPair<T>::value) {
            Get(value.first);
            Get(value.second);
        } else if constexpr (IsVectorLike<T>::value) {
            value.clear();
            uint32_t count = GetCount();
            using E = typename T::value_type;
            if constexpr (kIsByte<E> && !std::is_same_v<E, bool> && std::is_same_v<T, std::vector<E>>) {
                // Byte vectors are copied in one go when the data holds them whole.
                if (count <= m_stream.GetRemaining()) {
                    value.resize(count);
                    GetRaw(value.data(), count).Ignore(); // count fits in what remains
                    return;
                }
            }
            for (uint32_t i = 0; i < count && !DataEnded(); ++i) {
                E element{};
                if (GetElement(element).Failed())
                    break;
                value.push_back(std::move(element));
            }
        } else if constexpr (IsSet<T>::value) {
            value.clear();
            uint32_t count = GetCount();
            for (uint32_t i = 0; i < count && !DataEnded(); ++i) {
                typename T::value_type element{};
                if (GetElement(element).Failed())
                    break;
                value.insert(std::move(element));
            }
        } else if constexpr (IsMap<T>::value) {
            value.clear();
            uint32_t count = GetCount();
            for (uint32_t i = 0; i < count && !DataEnded(); ++i) {
                std::pair<typename T::key_type, typename T::mapped_type> element{};
                if (GetElement(element).Failed())
                    break;
                // Of equal keys the first one stays.
                value.emplace(std::move(element.first), std::move(element.second));
            }
        } else if constexpr (IsSharedPtr<T>::value) {
            using E = typename T::element_type;
            static_assert(std::is_base_of_v<ISerializable, E>, "shared pointers are read as nested objects");
            if constexpr (!std::is_abstract_v<E> && std::is_default_constructible_v<E>) {
                if (!value)
                    value = std::make_shared<E>();
            }
            GetObject(value.get());
        } else if constexpr (std::is_base_of_v<ISerializable, T>) {
            GetObject(&value);
        } else {
            static_assert(kAlwaysFalse<T>, "no decoding for this type");
        }
    }

    // Reads one container element; fails when the data ran out in the middle of
    // it, so a truncated count never turns into a long run of empty elements.
    template <class E> CStatus GetElement(E& element)
    {
        unsigned before = m_shortReads;
        Get(element);
        return CStatus::FromFailed(m_shortReads != before);
    }

    // True (and counted as a short read) when no byte is left for the next
    // container element: every element takes at least one byte, so a count
    // larger than the data always ends here.
    bool DataEnded()
    {
        if (m_stream.GetRemaining() > 0)
            return false;
        ++m_shortReads;
        return true;
    }

    static const ISerializable& EmptyObject();

    CBinaryStream m_stream;
    bool m_numbered;
    bool m_finished = false;
    unsigned m_shortReads = 0;
    std::unique_ptr<CSerializer> m_nested;
    std::vector<uint8_t> m_nestedBuffer;
    // (field number, position): appended while writing, sorted with one entry per
    // number once loaded or finished.
    std::vector<std::pair<int32_t, uint32_t>> m_fields;
};

} // namespace quorvel
