// The block value: its two text forms, its serialized form and the conversion of old text blocks.
#include "save/CSerializer.h"
#include "script/CScriptBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvinta::test {
namespace {

TEST(ScriptBlock, TextForms) {
    struct SCase {
        CScriptBlock block;
        std::string tag;
        std::string list;
    } cases[] = {
        {CScriptBlock("r"), "[r]", "r"},
        // Parameters in ascending byte order; quotes are not escaped in the tag form, commas are in the list form.
        {CScriptBlock("lyc", {{"id", "bg"}, {"file", "a,b"}, {"\x0Bindex", "3"}, {"Z", "say \"hi\""}}),
         "[lyc \x0Bindex=\"3\" Z=\"say \"hi\"\" file=\"a,b\" id=\"bg\"]", "lyc,\x0Bindex,3,Z,say \"hi\",file,a\\,b,id,bg"},
        // Bytes above 0x7F sort after ASCII (unsigned order).
        {CScriptBlock("t", {{"\xE3\x81\x82", "1"}, {"z", ""}}), "[t z=\"\" \xE3\x81\x82=\"1\"]", "t,z,,\xE3\x81\x82,1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.block.GetTagText(), c.tag);
        EXPECT_EQ(c.block.GetListText(), c.list);
    }
}

TEST(ScriptBlock, ParametersReadAsEmptyWhenAbsent) {
    CScriptBlock block("wait", {{"time", "500"}});
    EXPECT_EQ(block.GetParameter("time"), "500");
    EXPECT_EQ(block.GetParameter("none"), "");
    block.SetParameter("time", "1");
    block.RemoveParameter("time");
    EXPECT_FALSE(block.HasParameter("time"));
}

std::string Bytes(const CMemory& m) { return std::string(reinterpret_cast<const char*>(m.GetData()), m.GetSize()); }

TEST(ScriptBlock, SerializedFormAndRoundTrip) {
    CScriptBlock block("wait", {{"time", "5"}, {"a", "b"}}, 12, "first.iet");
    CSerializer writer;
    block.Serialize(writer);
    const CMemory stored = writer.GetData();
    const std::string data = Bytes(stored);
    // Values from position 0: line, name, parameter count and the pairs in map order (little-endian lengths).
    const std::string values("\x0C\0\0\0"
                             "\x04\0\0\0wait"
                             "\x02\0\0\0"
                             "\x01\0\0\0a\x01\0\0\0b"
                             "\x04\0\0\0time\x01\0\0\0" "5",
                             39);
    ASSERT_GE(data.size(), values.size());
    EXPECT_EQ(data.substr(0, values.size()), values);

    CSerializer reader;
    ASSERT_FALSE(reader.Open(stored));
    CScriptBlock read("old", {{"stale", "x"}}, 0, "kept.iet");
    read.Deserialize(reader);
    EXPECT_EQ(read.GetName(), "wait");
    EXPECT_EQ(read.GetLine(), 12);
    EXPECT_EQ(read.GetParameters(), block.GetParameters()); // cleared first: "stale" is gone
    EXPECT_EQ(read.GetFile(), "kept.iet");                  // the file is not stored
}

TEST(ScriptBlock, OldTextBlockBecomesAPrintBlock) {
    struct SCase {
        int32_t type;
        std::string name;
        std::string data;
    } cases[] = {{0, "print", "Hello"}, {1, "Hello", ""}};
    for (const auto& c : cases) {
        CSerializer writer;
        writer.WriteInt(1, c.type);
        writer.WriteInt(2, 7);
        writer.WriteString(3, "Hello");
        writer.WriteUInt(4, 0);
        CSerializer reader;
        ASSERT_FALSE(reader.Open(writer.GetData()));
        CScriptBlock block;
        block.Deserialize(reader);
        EXPECT_EQ(block.GetName(), c.name);
        EXPECT_EQ(block.GetParameter("data"), c.data);
        EXPECT_EQ(block.GetLine(), 7);
    }
}

} // namespace
} // namespace orvinta::test
