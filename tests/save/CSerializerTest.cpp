#include "save/CSerializer.h"
#include "save/CBinaryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {
namespace {

std::vector<uint8_t> Bytes(const CMemory& m) {
    return {m.GetData(), m.GetData() + m.GetSize()};
}
CMemory Block(const std::vector<uint8_t>& v) {
    return CMemory::Copy(v.data(), v.size());
}

void Put(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(CBinaryStream, ShortReadCopiesNothingAndKeepsThePosition) {
    CBinaryStream stream;
    stream.Attach(Block({1, 2, 3, 4, 5, 6, 7, 8}));
    uint8_t buf[8] = {};
    ASSERT_EQ(stream.Read(buf, 3), 3u);
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(stream.Read(buf, 8), 0u);
    EXPECT_EQ(stream.GetPosition(), 3u);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(stream.Read(buf, 5), 5u);
    EXPECT_EQ(buf[0], 4);
    stream.SetPosition(1000);
    EXPECT_EQ(stream.Read(buf, 1), 0u);
}

TEST(CBinaryStream, WritesAcrossChunksJoinInOrder) {
    // Pieces of random sizes cross many chunk boundaries (including writes larger than a whole chunk).
    std::mt19937 rng(7);
    CBinaryStream stream(16);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        std::string piece(rng() % (i % 50 == 0 ? 5000 : 40), '\0');
        for (auto& c : piece)
            c = static_cast<char>(rng());
        stream.Write(piece.data(), piece.size());
        expected += piece;
    }
    EXPECT_EQ(stream.GetSize(), expected.size());
    const CMemory& data = stream.GetData();
    ASSERT_EQ(data.GetSize(), expected.size());
    EXPECT_EQ(std::memcmp(data.GetData(), expected.data(), expected.size()), 0);
    // Writing after the join appends to the joined data.
    stream.Write("xy", 2);
    EXPECT_EQ(stream.GetData().GetSize(), expected.size() + 2);
    EXPECT_EQ(stream.GetData().GetData()[expected.size() + 1], 'y');
}

TEST(CBinaryStream, EmptyWritesAppendNothing) {
    // A fresh stream has no chunk yet; an empty write before, between and after real ones changes nothing.
    CBinaryStream stream;
    stream.Write(nullptr, 0);
    EXPECT_EQ(stream.GetSize(), 0u);
    stream.Write("ab", 2);
    stream.Write("", 0);
    stream.Write("c", 1);
    EXPECT_EQ(Bytes(stream.GetData()), (std::vector<uint8_t>{'a', 'b', 'c'}));
    stream.Write("", 0);
    EXPECT_EQ(stream.GetData().GetSize(), 3u);

    CSerializer out;
    out.WriteBytes("", 0);
    CSerializer in;
    EXPECT_FALSE(in.Open(out.GetData()));
}

struct CLeaf : ISerializable {
    CLeaf() = default;
    CLeaf(int32_t a_, std::string b_) : a(a_), b(std::move(b_)) {}
    int32_t a = 0;
    std::string b;
    void Serialize(CSerializer& out) const override {
        out.WriteInt(1, a);
        out.WriteString(2, b);
    }
    void Deserialize(CSerializer& in) override {
        in.ReadInt(1, a);
        in.ReadString(2, b);
    }
    bool operator==(const CLeaf& o) const { return a == o.a && b == o.b; }
};

TEST(CSerializer, KeyedLayoutPutsNestedFramesFirstAndTheTablePositionLast) {
    CSerializer out;
    out.WriteInt(5, -2);
    out.Mark(7, true);
    out.WriteByte(3, 0xAB);
    out.EndObject();
    std::vector<uint8_t> expected;
    Put(expected, static_cast<uint32_t>(-2)); // 0: id 5
    expected.push_back(0xAB);                 // 4: id 7 (object), id 3 inside it
    Put(expected, 2);                         // 5: frame table: two frames
    Put(expected, 4);                         //    nested frame starts at 4, one id: 3 -> 4
    Put(expected, 1);
    Put(expected, 3);
    Put(expected, 4);
    Put(expected, 0); //    root frame at 0, ids 5 -> 0 and 7 -> 4
    Put(expected, 2);
    Put(expected, 5);
    Put(expected, 0);
    Put(expected, 7);
    Put(expected, 4);
    Put(expected, 5); // table position
    EXPECT_EQ(Bytes(out.GetData()), expected);
}

struct CEverything : ISerializable {
    int32_t i = 0;
    uint32_t u = 0;
    uint8_t byte = 0;
    bool flag = false;
    std::string text;
    std::map<std::string, std::string> strings;
    CLeaf leaf;
    std::deque<CLeaf> list;
    std::map<std::string, CLeaf> byName;
    void Serialize(CSerializer& out) const override {
        out.WriteInt(1, i);
        out.WriteUInt(2, u);
        out.WriteByte(3, byte);
        out.WriteBool(4, flag);
        out.WriteString(5, text);
        out.WriteStringMap(6, strings);
        out.WriteObject(7, leaf);
        out.WriteObjectList(8, list);
        out.WriteObjectMap(9, byName);
    }
    void Deserialize(CSerializer& in) override {
        in.ReadInt(1, i);
        in.ReadUInt(2, u);
        in.ReadByte(3, byte);
        in.ReadBool(4, flag);
        in.ReadString(5, text);
        in.ReadStringMap(6, strings);
        in.ReadObject(7, leaf);
        in.ReadObjectList(8, list);
        byName.clear();
        in.ReadObjectMap(9, [this](const std::string& key, CSerializer& s) { byName[key].Deserialize(s); });
    }
    bool operator==(const CEverything& o) const {
        return i == o.i && u == o.u && byte == o.byte && flag == o.flag && text == o.text && strings == o.strings &&
               leaf == o.leaf && list == o.list && byName == o.byName;
    }
};

CEverything Sample() {
    CEverything e;
    e.i = -123456;
    e.u = 0xFEDCBA98;
    e.byte = 0x7F;
    e.flag = true;
    e.text = std::string("bytes \x82\xA0 and \0 zero", 18);
    e.strings = {{"k1", "v1"}, {"", "empty key"}, {"k3", ""}};
    e.leaf = {9, "nine"};
    e.list = {{1, "one"}, {2, ""}, {3, "three"}};
    e.byName = {{"x", {10, "ten"}}, {"y", {20, "twenty"}}};
    return e;
}

TEST(CSerializer, RoundTripsEveryValueKindInKeyedAndPlainModes) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "keyed");
        const CEverything original = Sample();
        CSerializer out;
        out.SetPlain(plain);
        out.WriteObject(1, original);
        CSerializer in;
        in.SetPlain(plain);
        ASSERT_FALSE(in.Open(out.GetData()));
        CEverything read;
        EXPECT_FALSE(in.ReadObject(1, read));
        EXPECT_EQ(read, original);
        EXPECT_FALSE(in.HasFailed());
    }
}

// The same object in three versions: v2 dropped field 2 (a nested object) and added field 4.
struct CVersion1 : ISerializable {
    void Serialize(CSerializer& out) const override {
        out.WriteInt(1, 11);
        out.WriteObject(2, CLeaf(5, "old"));
        out.WriteString(3, "kept");
        out.WriteObject(5, CLeaf(6, "later"));
    }
    void Deserialize(CSerializer&) override {}
};
struct CVersion2 : ISerializable {
    int32_t one = -1;
    std::string three = "default";
    int32_t four = 44;
    CLeaf five;
    void Serialize(CSerializer&) const override {}
    void Deserialize(CSerializer& in) override {
        // Read out of writing order on purpose.
        in.ReadObject(5, five);
        in.ReadInt(4, four);
        in.ReadString(3, three);
        in.ReadInt(1, one);
    }
};

TEST(CSerializer, OldFieldsAreSkippedAndNewFieldsKeepTheirDefaults) {
    CSerializer out;
    out.WriteObject(9, CVersion1{});
    out.WriteInt(10, 77);
    CSerializer in;
    ASSERT_FALSE(in.Open(out.GetData()));
    CVersion2 v2;
    ASSERT_FALSE(in.ReadObject(9, v2));
    EXPECT_EQ(v2.one, 11);
    EXPECT_EQ(v2.three, "kept");
    EXPECT_EQ(v2.four, 44);
    EXPECT_EQ(v2.five, (CLeaf(6, "later")));
    int32_t after = 0;
    EXPECT_FALSE(in.ReadInt(10, after));
    EXPECT_EQ(after, 77);
    int32_t absent = 3;
    EXPECT_TRUE(in.ReadInt(11, absent));
    EXPECT_EQ(absent, 3);
}

// Container elements written by a newer version carry a trailing nested object and a string that this reader
// does not know; the following elements must still be found.
struct CWideElement : ISerializable {
    int32_t a = 0;
    void Serialize(CSerializer& out) const override {
        out.WriteInt(1, a);
        out.WriteObject(3, CLeaf(a * 100, "skipped"));
        out.WriteString(4, "unknown tail");
    }
    void Deserialize(CSerializer&) override {}
};

TEST(CSerializer, ContainersSurviveElementsWithUnreadTrailingFields) {
    std::vector<CWideElement> list(3);
    std::map<std::string, CWideElement> map;
    for (int i = 0; i < 3; ++i) {
        list[i].a = i + 1;
        map["key" + std::to_string(i)].a = i + 10;
    }
    CSerializer out;
    out.WriteObjectList(1, list);
    out.WriteObjectMap(2, map);
    CSerializer in;
    ASSERT_FALSE(in.Open(out.GetData()));
    std::vector<int32_t> listRead;
    in.ReadObjects(1, [&](CSerializer& s) {
        int32_t a = 0;
        s.ReadInt(1, a);
        listRead.push_back(a);
    });
    EXPECT_EQ(listRead, (std::vector<int32_t>{1, 2, 3}));
    std::map<std::string, int32_t> mapRead;
    in.ReadObjectMap(2, [&](const std::string& key, CSerializer& s) { s.ReadInt(1, mapRead[key]); });
    EXPECT_EQ(mapRead, (std::map<std::string, int32_t>{{"key0", 10}, {"key1", 11}, {"key2", 12}}));
}

TEST(CSerializer, ReadsTheInlineLayout) {
    // Root map (positions from 0): id 1 -> 20, id 2 -> 24. The nested object at 24: end 22 and its id 3 -> 16, both
    // counted from 28 (the byte after the end field); four bytes of padding precede its string.
    std::vector<uint8_t> data;
    Put(data, 2);
    Put(data, 1);
    Put(data, 20);
    Put(data, 2);
    Put(data, 24);
    Put(data, 0xDEAD); // 20: id 1
    Put(data, 22);     // 24: nested end
    Put(data, 1);      // 28: one id
    Put(data, 3);
    Put(data, 16);
    Put(data, 0); // 40: padding an inline reader must not read as the string
    Put(data, 2); // 44: "hi"
    data.push_back('h');
    data.push_back('i');
    Put(data, 99); // 50: a value after the object, read in sequence
    CSerializer in;
    ASSERT_FALSE(in.Open(Block(data), CSerializer::Inline));
    int32_t one = 0;
    EXPECT_FALSE(in.ReadInt(1, one));
    EXPECT_EQ(one, 0xDEAD);
    ASSERT_FALSE(in.Seek(2, true));
    std::string text;
    EXPECT_FALSE(in.ReadString(3, text));
    EXPECT_EQ(text, "hi");
    EXPECT_TRUE(in.ReadString(4, text));
    in.EndObject();
    int32_t after = 0;
    EXPECT_FALSE(in.ReadInt(0, after));
    EXPECT_EQ(after, 99);
}

// An object that writes its leading objects first (at its own start, field id 0), then its value only when it has
// one: the shapes where frames share a start position.
struct SNode : ISerializable {
    std::optional<int32_t> value;
    std::vector<SNode> leading;
    void Serialize(CSerializer& out) const override {
        for (const SNode& node : leading)
            out.WriteObject(0, node);
        if (value)
            out.WriteInt(1, *value);
    }
    void Deserialize(CSerializer& in) override {
        for (SNode& node : leading)
            in.ReadObject(0, node);
        int32_t read = 0;
        if (!in.ReadInt(1, read))
            value = read;
    }
    // The same shape with every value absent: what a reader starts from.
    SNode Shape() const {
        SNode shape;
        for (const SNode& node : leading)
            shape.leading.push_back(node.Shape());
        return shape;
    }
    bool operator==(const SNode& o) const { return value == o.value && leading == o.leading; }
    friend void PrintTo(const SNode& node, std::ostream* os) {
        *os << '(';
        for (const SNode& inner : node.leading)
            PrintTo(inner, os);
        if (node.value)
            *os << *node.value;
        *os << ')';
    }
};

// "()(7)(9)": a list of three nodes, the first writing nothing. A node is '(' leading nodes, optional digits ')'.
std::vector<SNode> ParseNodes(std::string_view& text) {
    std::vector<SNode> nodes;
    while (!text.empty() && text.front() == '(') {
        text.remove_prefix(1);
        SNode node;
        node.leading = ParseNodes(text);
        if (!text.empty() && text.front() != ')') {
            node.value = std::stoi(std::string(text.substr(0, text.find(')'))));
            text.remove_prefix(text.find(')'));
        }
        text.remove_prefix(1);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::vector<SNode> ParseNodes(const char* text) {
    std::string_view view(text);
    return ParseNodes(view);
}

TEST(CSerializer, ObjectsThatWriteNothingKeepTheirPlaceInLists) {
    const char* cases[] = {
        "()(7)(9)",     "(7)()(9)",   "(7)(9)()",      "()()(7)",           "()",      "()()",
        "(()5)(3)",     "(()())(4)",  "(())(4)",       "((()))()(8)",       "((6)2)()((7))",
        "(()(1))()(2)", "((())3)(5)", "(()(()())6)()", "((()))((()))((1))", "()((()))",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::vector<SNode> list = ParseNodes(text);
        for (bool atRoot : {false, true}) {
            SCOPED_TRACE(atRoot ? "as the root's leading objects" : "as an object list");
            SNode root;
            root.leading = list;
            CSerializer out;
            if (atRoot)
                root.Serialize(out);
            else
                out.WriteObjectList(1, list);
            CSerializer in;
            ASSERT_FALSE(in.Open(out.GetData()));
            SNode read = root.Shape();
            if (atRoot) {
                read.Deserialize(in);
            } else {
                size_t k = 0;
                in.ReadObjects(1, [&](CSerializer& s) {
                    if (k < read.leading.size())
                        read.leading[k++].Deserialize(s);
                });
            }
            EXPECT_EQ(read.leading, list);
            EXPECT_FALSE(in.HasFailed());
        }
    }
}

TEST(CSerializer, ReadsEmptyListElementsOfStreamsWithoutFiller) {
    // [empty, 7, 9] as a writer that adds no filler byte stores it: the empty element's frame and the next one
    // both start at 4.
    std::vector<uint8_t> data;
    Put(data, 3); // 0: id 1, the count
    Put(data, 7); // 4: element 1, id 1
    Put(data, 9); // 8: element 2, id 1
    Put(data, 4); // 12: frame table: four frames
    Put(data, 4); // element 0: start 4, no ids
    Put(data, 0);
    Put(data, 4); // element 1: start 4, id 1 -> 4
    Put(data, 1);
    Put(data, 1);
    Put(data, 4);
    Put(data, 8); // element 2: start 8, id 1 -> 8
    Put(data, 1);
    Put(data, 1);
    Put(data, 8);
    Put(data, 0); // root: start 0, id 1 -> 0
    Put(data, 1);
    Put(data, 1);
    Put(data, 0);
    Put(data, 12);
    CSerializer in;
    ASSERT_FALSE(in.Open(Block(data)));
    std::vector<std::optional<int32_t>> read;
    in.ReadObjects(1, [&](CSerializer& s) {
        int32_t v = 0;
        read.push_back(s.ReadInt(1, v) ? std::nullopt : std::optional<int32_t>(v));
    });
    EXPECT_EQ(read, (std::vector<std::optional<int32_t>>{std::nullopt, 7, 9}));
}

TEST(CSerializer, MalformedStreamsReadAsAbsentWithoutHugeAllocations) {
    auto keyedWith = [](auto&& body) {
        CSerializer out;
        body(out);
        return Bytes(out.GetData());
    };
    std::vector<uint8_t> forgedString = keyedWith([](CSerializer& s) { s.WriteString(1, "abc"); });
    forgedString[3] = 0x7F; // length 0x7F000003
    std::vector<uint8_t> forgedCount = keyedWith([](CSerializer& s) {
        s.WriteObjectList(1, std::vector<CLeaf>(2));
        s.WriteStringMap(2, std::map<std::string, std::string>{{"a", "b"}});
    });
    forgedCount[3] = 0xFF; // list count 0xFF000002
    std::vector<uint8_t> tableOutside = keyedWith([](CSerializer& s) { s.WriteInt(1, 1); });
    tableOutside[tableOutside.size() - 1] = 0x40;
    std::vector<uint8_t> frameCountForged = keyedWith([](CSerializer& s) { s.WriteInt(1, 1); });
    frameCountForged[7] = 0x7F;

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool openFails;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"three bytes", {1, 2, 3}, true},
        {"table position outside", tableOutside, true},
        {"forged frame count", frameCountForged, true},
        {"forged string length", forgedString, false},
        {"forged list count", forgedCount, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSerializer in;
        EXPECT_EQ(in.Open(Block(c.data)), c.openFails);
        std::string text = "default";
        in.ReadString(1, text);
        EXPECT_TRUE(text == "default" || text == "abc");
        size_t elements = 0;
        in.ReadObjects(1, [&](CSerializer& s) {
            CLeaf leaf;
            leaf.Deserialize(s);
            ++elements;
        });
        EXPECT_LE(elements, 2u);
        in.ReadObject(3, *std::make_unique<CLeaf>());
    }
}

TEST(CSerializer, PlainListWithForgedCountStopsAtTheEnd) {
    // Elements that read nothing and a count of 4 billion: the loop must end at the end of the data.
    std::vector<uint8_t> data;
    Put(data, 0xFFFFFFFF);
    for (bool inlineLayout : {false, true}) {
        CSerializer in;
        in.SetPlain(!inlineLayout);
        std::vector<uint8_t> bytes = data;
        if (inlineLayout) { // root map with id 1 -> 4, then the count, then element headers pointing backwards
            bytes.clear();
            Put(bytes, 1);
            Put(bytes, 1);
            Put(bytes, 12);
            Put(bytes, 0xFFFFFFFF);
            for (int i = 0; i < 4; ++i) {
                Put(bytes, 0); // end 0: before the header itself
                Put(bytes, 0);
            }
        }
        EXPECT_FALSE(in.Open(Block(bytes), inlineLayout ? CSerializer::Inline : CSerializer::Keyed));
        size_t elements = 0;
        in.ReadObjects(inlineLayout ? 1 : 0, [&](CSerializer&) { ++elements; });
        EXPECT_LE(elements, 4u);
    }
}

} // namespace
} // namespace orvinta
