#pragma once
// Objects that persist write their fields into a CSerializer, each under a small numeric id, and read them back by
// id. A field the stored data lacks keeps the value the object had before reading, so older data loads into newer
// objects and newer data into older ones.

namespace orvinta {

class CSerializer;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void Serialize(CSerializer& out) const = 0;
    virtual void Deserialize(CSerializer& in) = 0;
};

} // namespace orvinta
