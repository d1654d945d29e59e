// links: save fs
// Reads an arbitrary byte string as a serializer stream. The first byte picks the mode (keyed, inline or plain);
// the reader then walks a nested object shape that exercises every typed read and both container forms.
#include "save/CSerializer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace {

using orvinta::CSerializer;

struct CNode : orvinta::ISerializable {
    int depth = 0;
    int32_t number = 0;
    std::string text;
    std::map<std::string, std::string> strings;
    std::deque<CNode> children;
    std::map<std::string, CNode> named;

    void Serialize(CSerializer& out) const override {
        out.WriteInt(1, number);
        out.WriteString(2, text);
        out.WriteStringMap(3, strings);
        out.WriteObjectList(4, children);
        out.WriteObjectMap(5, named);
    }
    void Deserialize(CSerializer& in) override {
        uint8_t byte = 0;
        bool flag = false;
        in.ReadInt(1, number);
        in.ReadString(2, text);
        in.ReadStringMap(3, strings);
        in.ReadByte(6, byte);
        in.ReadBool(7, flag);
        if (depth >= 4)
            return;
        in.ReadObjects(4, [this](CSerializer& s) {
            CNode& child = children.emplace_back();
            child.depth = depth + 1;
            child.Deserialize(s);
        });
        in.ReadObjectMap(5, [this](const std::string& key, CSerializer& s) {
            CNode& child = named[key];
            child.depth = depth + 1;
            child.Deserialize(s);
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    CSerializer in;
    const uint8_t mode = data[0] % 3;
    in.SetPlain(mode == 2);
    const bool unreadable =
        in.Open(orvinta::CMemory::Copy(data + 1, size - 1), mode == 1 ? CSerializer::Inline : CSerializer::Keyed);
    CNode root;
    // A stream that does not open reads every field as absent.
    if (!in.ReadObject(9, root) && unreadable)
        __builtin_trap();
    root.Deserialize(in);
    return 0;
}
