#include "encoding/Encoding.h"
#include "encoding/EncodingEngines.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <sstream>

namespace orvinta {
namespace {

using test::Bytes;

std::string FromHex(const std::string& hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

TEST(Utf8Decode, MatchesPythonReplacementOnRandomBytes) {
    // Python replaces the longest valid beginning of a broken sequence by one U+FFFD, as the decoder does with
    // "?". Each sample ends in 'Z', so a cut-off sequence is broken rather than pending; '?' never occurs.
    const std::string listing = test::Python(R"(
import random, sys
random.seed(11)
pool = [b for b in range(256) if b != 0x3F]
lead = [0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF]
for _ in range(3000):
    data = bytes(random.choice(pool) if random.random() < .4 else random.choice(
        lead + [0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF]) for _ in range(random.randint(0, 12))) + b'Z'
    text = data.decode('utf-8', 'replace').replace('\ufffd', '?')
    sys.stdout.write(data.hex() + ' ' + text.encode('utf-16-le', 'surrogatepass').hex() + '\n')
)");
    std::istringstream lines(listing);
    std::string in, out;
    int compared = 0;
    while (lines >> in >> out) {
        ASSERT_EQ(TranslateEncoding(FromHex(in), EncodingUtf8, EncodingUtf16Le), FromHex(out)) << in;
        ++compared;
    }
    EXPECT_EQ(compared, 3000);
}

TEST(Utf8Decode, SurrogatePairsAndBrokenSequences) {
    const struct {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"\xC0\xAF", u"??"}, // overlong '/': refused, so it cannot sneak past a path check
        {"\xE0\x80\xAF", u"???"},
        {"\xED\xA0\x80", u"???"}, // an encoded surrogate
        {"\xF8\x88\x80\x80\x80", u"?????"},
        {"\xE3\x81"
         "A",
         u"?A"},             // a broken sequence does not swallow the ASCII byte after it
        {"\xE3\x81", u"??"}, // cut off at the end: one "?" per pending byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_to_unicode_engine().Convert(c.utf8), c.units) << c.utf8;
}

TEST(Utf16, BothByteOrdersMatchPythonCodecs) {
    const std::string text = "日本語 text 😀 ｶﾅ";
    for (const auto& [code, codec] :
         {std::pair{EncodingUtf16Be, "utf-16-be"}, std::pair{EncodingUtf16Le, "utf-16-le"}}) {
        const std::string expected = FromHex(test::Python(std::string("import sys\nsys.stdout.write('''") + text +
                                                          "'''.encode('" + codec + "').hex())"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(TranslateEncoding(text, EncodingUtf8, code), expected) << codec;
        EXPECT_EQ(TranslateEncoding(expected, code, EncodingUtf8), text) << codec;
    }
    // A lone surrogate cannot be written as UTF-8; an odd trailing byte is pending and becomes "?".
    EXPECT_EQ(TranslateEncoding(Bytes({0x00, 0xD8, 0x41, 0x00}), EncodingUtf16Le, EncodingUtf8), "?A");
    EXPECT_EQ(TranslateEncoding(Bytes({0x00, 0x41, 0x00}), EncodingUtf16Be, EncodingUtf8), "A?");
}

TEST(Ansi, HighBytesAndCharactersBecomeReplacement) {
    EXPECT_EQ(TranslateEncoding("a\xE3\x81\x82"
                                "b",
                                EncodingUtf8, EncodingAnsi),
              "a?b");
    EXPECT_EQ(TranslateEncoding("a\x82\xA0", EncodingSjis, EncodingAnsi), "a?");
    EXPECT_EQ(TranslateEncoding("a\x80", EncodingAnsi, EncodingUtf16Be), Bytes({0, 'a', 0, '?'}));
    EXPECT_EQ(TranslateEncoding("a\x80", EncodingAnsi, EncodingUtf8), "a\x80");        // copies the bytes
    EXPECT_EQ(TranslateEncoding("\xF0\x9F\x98\x80", EncodingUtf8, EncodingAnsi), "?"); // one per character
}

} // namespace
} // namespace orvinta
