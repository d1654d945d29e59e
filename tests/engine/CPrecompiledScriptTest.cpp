// The precompiled scenario form, including forged and truncated files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/CPrecompiledScript.h"

namespace orvinta {

namespace {

// The four bytes are written little-endian, lowest byte first.
void PutInt(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
// A string is stored as its length, its bytes and then a terminating zero byte.
void PutString(std::string& out, const std::string& s) {
    PutInt(out, static_cast<int32_t>(s.size()));
    out += s;
    out.push_back('\0');
}
CPrecompiledScript::CResult ReadBytes(const std::string& bytes) {
    return CPrecompiledScript::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
// The header is the four-byte magic, a zero fifth byte and then the record count.
std::string Header(int32_t count) {
    std::string out("OSB\x07", 4);
    out.push_back('\0');
    PutInt(out, count);
    return out;
}

} // namespace

// Record type 1 is a label holding the index of the next block, and type 0 is a block (name, line,
// pair count, then the pairs). "end" is therefore 1, since one block precedes it.
TEST(CPrecompiledScript, ReadsBlocksLabelsAndSkipsOtherRecordTypes) {
    std::string osb = Header(4);
    PutInt(osb, 1);
    PutString(osb, "start");
    PutInt(osb, 9); // unknown type: only its text is skipped
    PutString(osb, "ignored");
    PutInt(osb, 0);
    PutString(osb, "var");
    PutInt(osb, 12);
    PutInt(osb, 2);
    PutString(osb, "name");
    PutString(osb, "t.a");
    PutString(osb, "data");
    // A string's text ends at its first zero byte even when the stored length is longer.
    PutInt(osb, 5);
    osb += std::string("ab\0cd\0", 6);
    PutInt(osb, 1);
    PutString(osb, "end");

    CPrecompiledScript::CResult result = ReadBytes(osb);
    EXPECT_TRUE(result.m_complete);
    ASSERT_EQ(result.m_blocks.size(), 1u);
    EXPECT_EQ(result.m_blocks[0].GetName(), "var");
    EXPECT_EQ(result.m_blocks[0].GetLine(), 12);
    EXPECT_EQ(result.m_blocks[0].GetParameter("name"), "t.a");
    EXPECT_EQ(result.m_blocks[0].GetParameter("data"), "ab");
    EXPECT_EQ(result.m_labels.at("start"), 0);
    EXPECT_EQ(result.m_labels.at("end"), 1);
}

TEST(CPrecompiledScript, WriterOutputReadsBack) {
    std::vector<CScriptBlock> blocks = {CScriptBlock("a", {{"k", "v"}}, 1), CScriptBlock("b", {}, -3)};
    std::string osb = CPrecompiledScript::Write(blocks, {{"top", 0}, {"tail", 2}});
    EXPECT_TRUE(CPrecompiledScript::IsPrecompiled(reinterpret_cast<const uint8_t*>(osb.data()), osb.size()));
    CPrecompiledScript::CResult result = ReadBytes(osb);
    EXPECT_TRUE(result.m_complete);
    EXPECT_EQ(result.m_blocks, blocks);
    EXPECT_EQ(result.m_labels.at("top"), 0);
    EXPECT_EQ(result.m_labels.at("tail"), 2);
}

TEST(CPrecompiledScript, ForgedCountsAndLengthsStopAtTheEndOfTheData) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t blocks;
    };
    // The count claims INT32_MAX records, but the data holds one complete block, so the reader
    // keeps that block and reports itself incomplete.
    std::string oneBlock = Header(INT32_MAX);
    PutInt(oneBlock, 0);
    PutString(oneBlock, "x");
    PutInt(oneBlock, 1);
    PutInt(oneBlock, 0);
    std::string hugeString = Header(1);
    PutInt(hugeString, 0);
    PutInt(hugeString, INT32_MAX);
    std::string negativeString = Header(1);
    PutInt(negativeString, 0);
    PutInt(negativeString, -1);
    std::string hugePairs = Header(1);
    PutInt(hugePairs, 0);
    PutString(hugePairs, "x");
    PutInt(hugePairs, 1);
    PutInt(hugePairs, INT32_MAX);
    const Case cases[] = {
        {"count far beyond the records", oneBlock, 1}, {"string length beyond the data", hugeString, 0},
        {"negative string length", negativeString, 0}, {"parameter count beyond the data", hugePairs, 0},
        {"header only", std::string("OSB\0\0", 5), 0}, {"count cut short", std::string("OSB\0\0\1\0", 7), 0},
    };
    for (const Case& c : cases) {
        CPrecompiledScript::CResult result = ReadBytes(c.bytes);
        EXPECT_FALSE(result.m_complete) << c.what;
        EXPECT_EQ(result.m_blocks.size(), c.blocks) << c.what;
    }
}

TEST(CPrecompiledScript, MagicNeedsTheZeroFifthByte) {
    // The fourth byte may be anything, but the fifth must be zero. Three bytes are too short to
    // check at all.
    const std::string yes("OSB\x99\0", 5), no("OSB\x01\x01", 5), text("OSB", 3);
    auto is = [](const std::string& s) {
        return CPrecompiledScript::IsPrecompiled(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    EXPECT_TRUE(is(yes));
    EXPECT_FALSE(is(no));
    EXPECT_FALSE(is(text));
}

} // namespace orvinta
