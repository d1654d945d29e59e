// The block value: its two text forms, its serialized form and the conversion of old text blocks.
#include "save/CSerializer.h"
#include "script/CScriptBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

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

// The parameter set is a sorted array standing in for std::map<std::string, std::string>: the same sequence of
// operations must leave both with the same entries in the same order. Names include the empty one, prefixes of each
// other and bytes above 0x7F, where signed and unsigned ordering differ.
TEST(ScriptBlock, ParameterSetBehavesLikeAnOrderedMap) {
    const std::vector<std::string> names = {"", "a", "ab", "b", "Z", "0", "10", "2", "\x0Bindex", "\xE3\x81\x82", "\x80"};
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        CScriptBlock::TParameters set;
        std::map<std::string, std::string> oracle;
        for (int step = 0; step < 40; ++step) {
            const std::string& name = names[random() % names.size()];
            const std::string value = std::to_string(step) + std::string(random() % 2 ? 20 : 0, 'v');
            switch (random() % 4) {
            case 0:
                EXPECT_EQ(set.insert_or_assign(name, value).second, oracle.insert_or_assign(name, value).second);
                break;
            case 1:
                EXPECT_EQ(set.emplace(name, value).second, oracle.emplace(name, value).second);
                break;
            case 2:
                EXPECT_EQ(set.erase(name), oracle.erase(name));
                break;
            default:
                set[name] += "+";
                oracle[name] += "+";
            }
            ASSERT_TRUE(std::equal(set.begin(), set.end(), oracle.begin(), oracle.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
                << "round " << round << " step " << step;
            for (const std::string& probe : names)
                EXPECT_EQ(set.contains(probe), oracle.count(probe) == 1);
        }
        // Handing the entries out keeps them and their order and empties the source.
        const CScriptBlock::TParameters before = set;
        CScriptBlock::TParameters taken = set.TakeCompact();
        EXPECT_EQ(taken, before);
        EXPECT_TRUE(set.empty());
    }
    // A braced list keeps the first of repeated names, as std::map's does.
    const CScriptBlock::TParameters listed = {{"b", "1"}, {"a", "2"}, {"b", "3"}};
    const std::map<std::string, std::string> mapped = {{"b", "1"}, {"a", "2"}, {"b", "3"}};
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), mapped.begin(), mapped.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
}

// A tag's parameters are gathered in source order and sorted once: the set must hold what successive assignments
// would leave in a std::map (the last of repeated names wins), with exactly the asked spare room. Counts past 32
// take the stable-sort path; long values live on the heap and must move intact.
TEST(ScriptBlock, SetFromSourceOrderMatchesSuccessiveAssignments) {
    using TSet = CScriptBlock::TParameters;
    const std::vector<std::string> names = {"",  "a",         "ab",           "b",   "Z", "0", "10",
                                            "2", "\x0Bindex", "\xE3\x81\x82", "\x80"};
    std::mt19937 random(11);
    TSet::CPool pool;
    for (int round = 0; round < 200; ++round) {
        const size_t count = round < 40 ? static_cast<size_t>(round) : random() % 70;
        const size_t spare = random() % 2;
        std::vector<TSet::value_type> entries;
        std::map<std::string, std::string> oracle;
        for (size_t i = 0; i < count; ++i) {
            const std::string& name = names[random() % names.size()];
            const std::string value = std::to_string(i) + std::string(random() % 2 ? 20 : 0, 'v');
            entries.emplace_back(name, value);
            oracle.insert_or_assign(name, value);
        }
        const TSet set = TSet::FromUnsorted(entries.data(), count, spare, round % 2 ? &pool : nullptr);
        ASSERT_TRUE(std::equal(set.begin(), set.end(), oracle.begin(), oracle.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
            << "round " << round;
        EXPECT_EQ(set.capacity(), set.size() + spare);
    }
}

// Sets placed in pool chunks outlive the pool, and may then grow out of their chunk, be copied, moved and destroyed
// in any order; with the address sanitizer this catches a chunk freed while a set still lives in it.
TEST(ScriptBlock, PooledSetsOutliveThePoolAndGrowOutOfIt) {
    using TSet = CScriptBlock::TParameters;
    auto expected = [](size_t i) {
        std::map<std::string, std::string> out = {{"k", std::to_string(i)}};
        if (i % 2)
            out["long"] = std::string(i % 3 * 20, 'x');
        return out;
    };
    std::vector<TSet> sets;
    {
        TSet::CPool pool;
        for (size_t i = 0; i < 5000; ++i) { // several chunks
            TSet::value_type entries[] = {{"k", std::to_string(i)}, {"long", std::string(i % 3 * 20, 'x')}};
            sets.push_back(TSet::FromUnsorted(entries, 1 + i % 2, i % 3 == 0 ? 1 : 0, &pool));
        }
        // More than a chunk should hold gets storage of its own.
        std::vector<TSet::value_type> many;
        for (int i = 0; i < 300; ++i)
            many.emplace_back(std::to_string(i), "v");
        TSet large = TSet::FromUnsorted(many.data(), many.size(), 0, &pool);
        EXPECT_EQ(large.size(), 300u);
    }
    // A second pool takes chunks from those no longer in use: none of them may be one the sets above still use.
    std::vector<TSet> others;
    {
        TSet::CPool pool;
        for (size_t i = 0; i < 5000; ++i) {
            TSet::value_type entries[] = {{"k", "other"}, {"long", std::string(40, 'o')}};
            others.push_back(TSet::FromUnsorted(entries, 2, 0, &pool));
        }
    }
    std::vector<std::map<std::string, std::string>> oracle;
    for (size_t i = 0; i < sets.size(); ++i)
        oracle.push_back(expected(i));
    std::vector<TSet> copies;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (i % 3 == 1) { // grows out of its chunk
            sets[i].insert_or_assign("new", "n");
            oracle[i]["new"] = "n";
        }
        if (i % 5 == 0)
            copies.push_back(sets[i]);
        if (i % 7 == 0)
            sets[i].erase("k"), oracle[i].erase("k");
    }
    for (size_t i = 0; i < sets.size(); i += 2)
        sets[i] = TSet();
    for (size_t i = 1; i < sets.size(); i += 2)
        ASSERT_TRUE(std::equal(sets[i].begin(), sets[i].end(), oracle[i].begin(), oracle[i].end(),
                               [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
            << i;
    for (size_t n = 0; n < copies.size(); ++n)
        EXPECT_EQ(copies[n].find("k")->second, std::to_string(n * 5)) << n;
}

// Name and file are shared between copies; changing one copy leaves the other as it was.
TEST(ScriptBlock, CopiesKeepTheirOwnNameAndFile) {
    CScriptBlock original("lyc", {{"id", "bg"}}, 3, "first.iet");
    CScriptBlock copy = original;
    EXPECT_EQ(copy, original);
    copy.SetName("\x0Bgoto");
    copy.SetFile("");
    copy.SetParameter("id", "fg");
    EXPECT_EQ(original.GetName(), "lyc");
    EXPECT_EQ(original.GetFile(), "first.iet");
    EXPECT_EQ(original.GetParameter("id"), "bg");
    EXPECT_TRUE(copy.IsInternal());
    EXPECT_FALSE(original.IsInternal());
    CScriptBlock moved = std::move(copy);
    EXPECT_EQ(moved.GetName(), "\x0Bgoto");
    EXPECT_EQ(moved.GetFile(), "");
    const CScriptBlock empty;
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_FALSE(empty.IsInternal());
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
