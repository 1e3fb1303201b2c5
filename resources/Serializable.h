// The two interfaces of saveable objects. Every class whose state goes into a save
// file implements ISerializable and lists its fields in a fixed order, each with
// its own field number (or 0); new fields get new numbers, so old data still
// loads. Polymorphic values the serializer cannot construct by itself (tweens, for
// instance) are written and restored by registered ISerializerExtension objects.
#pragma once

#include <any>

namespace quorvel {

class CSerializer;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    // Writes the object's fields into s (a nested serializer of its own).
    virtual void Serialize(CSerializer& s) const = 0;
    // Reads them back; fields the data does not hold keep their current values.
    virtual void Deserialize(CSerializer& s) = 0;
};

class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    // value holds the value to save (for example a std::shared_ptr of an interface).
    // Returns true when this extension recognised the value and wrote it into s.
    virtual bool Save(CSerializer& s, const std::any& value) = 0;
    // target holds a pointer to the variable to restore into (for example a
    // std::shared_ptr<ITween>*). Returns true when this extension handled it.
    virtual bool Restore(CSerializer& s, const std::any& target) = 0;
};

} // namespace quorvel
