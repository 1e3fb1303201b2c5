// CArchiveWriter / CArchiveReader: the two directions of one field list. A
// record lists its fields once, in a template function that takes either
// archive (and the record as const when writing):
//
//   template <class Archive, class Self> static void Sync(Archive& a, Self& self)
//   {
//       a.Field(1, self.name);
//       if (self.hasMusic) // a condition on a field already synced
//           a.Field(2, self.music);
//   }
//
// The writer writes each value with its field number, the reader reads it back
// with the rules of CSerializer (an absent field leaves its target unchanged),
// so the order, the numbers and the presence rules of writing and reading are
// the same by construction.
#pragma once

#include "resources/Serializable.h"
#include "resources/Serializer.h"

#include <cstdint>

namespace quorvel {

class CArchiveWriter {
public:
    explicit CArchiveWriter(CSerializer& s) : m_s(s) {}

    template <class T> void Field(int32_t field, const T& value) { m_s.Write(value, field); }
    // A value with an encoding of its own: Codec::Write(s, value, field) and
    // Codec::Read(s, value, field).
    template <class Codec, class T> void Coded(int32_t field, const T& value, Codec)
    {
        Codec::Write(m_s, value, field);
    }
    // A value a record may refer to instead of holding: when live is set it is
    // written in place of value (both must have one encoding); reading always
    // fills value.
    template <class T, class L> void Field(int32_t field, const T& value, const L* live)
    {
        if (live)
            m_s.Write(*live, field);
        else
            m_s.Write(value, field);
    }
    // A field written only when present is set; reading sets present to whether
    // the field was there.
    template <class T, class L> void Optional(int32_t field, const bool& present, const T& value, const L* live)
    {
        if (present)
            Field(field, value, live);
    }

private:
    CSerializer& m_s;
};

class CArchiveReader {
public:
    explicit CArchiveReader(CSerializer& s) : m_s(s) {}

    template <class T> void Field(int32_t field, T& value) { (void)m_s.Read(value, field); }
    template <class Codec, class T> void Coded(int32_t field, T& value, Codec) { (void)Codec::Read(m_s, value, field); }
    template <class T, class L> void Field(int32_t field, T& value, const L*) { (void)m_s.Read(value, field); }
    template <class T, class L> void Optional(int32_t field, bool& present, T& value, const L*)
    {
        present = m_s.Read(value, field);
    }

private:
    CSerializer& m_s;
};

// A serializable record whose field list is its static Sync: Serialize and
// Deserialize run that one list in each direction.
template <class Record> class CArchived : public ISerializable {
public:
    void Serialize(CSerializer& s) const override
    {
        CArchiveWriter a(s);
        Record::Sync(a, static_cast<const Record&>(*this));
    }
    void Deserialize(CSerializer& s) override
    {
        CArchiveReader a(s);
        Record::Sync(a, static_cast<Record&>(*this));
    }
};

} // namespace quorvel
