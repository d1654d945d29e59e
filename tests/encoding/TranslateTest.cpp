/*
 * Checks TranslateEncoding and the name-based entry points against Python's codecs. A Japanese
 * sample is encoded by Python into each supported encoding, and every ordered pair must translate
 * byte for byte to Python's result. Other tests cover pairs that return the text unchanged,
 * conversion with an empty source name, a refused target name, and the names EncodingFromName
 * accepts.
 */
#include "encoding/Encoding.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <map>

using namespace std::string_literals;

namespace orvinta {
namespace {

// Reads pairs of hex digits and drops an odd final digit; an empty string, as from a failed Python
// run, gives an empty result.
std::string FromHex(const std::string& hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

const char kText[] = "吾輩は猫である。名前はまだ無い。\nどこで生れたかとんと見当がつかぬ。 ASCII 123 ー";

// The sample text in every encoding, written by Python's codecs.
std::map<int, std::string> Encodings() {
    const std::map<int, const char*> codecs = {{EncodingSjis, "cp932"},         {EncodingJis, "iso2022_jp"},
                                               {EncodingEucJp, "euc_jis_2004"}, {EncodingUtf8, "utf-8"},
                                               {EncodingUtf16Be, "utf-16-be"},  {EncodingUtf16Le, "utf-16-le"}};
    std::map<int, std::string> out;
    for (const auto& [code, codec] : codecs) {
        const std::string text = kText;
        // The text is pasted into a triple-quoted Python literal, which is why the real line feed
        // in kText needs no escaping.
        out[code] =
            FromHex(test::Python("import sys\nsys.stdout.write('''" + text + "'''.encode('" + codec + "').hex())"));
    }
    return out;
}

TEST(TranslateEncoding, EverySupportedPairMatchesPythonCodecs) {
    std::map<int, std::string> enc = Encodings();
    for (const auto& [code, bytes] : enc)
        ASSERT_FALSE(bytes.empty()) << code;
    for (const auto& [from, source] : enc) {
        for (const auto& [to, unused] : enc) {
            if (from == to)
                continue;
            const std::string expected = enc[to];
            EXPECT_EQ(TranslateEncoding(source, from, to), expected) << from << " -> " << to;
        }
        // EncodingIso2022Jp as a target must give the same bytes as EncodingJis; the reverse
        // direction reads the iso2022_jp bytes and skips the JIS source itself.
        EXPECT_EQ(TranslateEncoding(source, from, EncodingIso2022Jp), enc[EncodingJis]) << from << " -> 6";
        if (from != EncodingJis) {
            EXPECT_EQ(TranslateEncoding(enc[EncodingJis], EncodingIso2022Jp, from), enc[from]) << "6 -> " << from;
        }
    }
}

TEST(TranslateEncoding, UnsupportedPairsReturnTheTextUnchanged) {
    // The s suffix keeps the embedded NUL and the 'x' after it, so an unchanged result must
    // contain them too.
    const std::string text = "\x82\xA0\xE3\x81\x82\x1B$B\0x"s;
    const std::pair<int, int> pairs[] = {{7, 7}, {3, 3},  {6, 4},  {6, 2}, {6, 6}, {2, 3},  {2, 4}, {2, 5},
                                         {2, 6}, {10, 7}, {7, 11}, {0, 7}, {1, 3}, {12, 3}, {-1, 7}};
    for (const auto& [from, to] : pairs)
        EXPECT_EQ(TranslateEncoding(text, from, to), text) << from << " -> " << to;
}

TEST(ConvertEncodingByName, DetectsAMissingSourceAndRefusesAnUnknownTarget) {
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67"; // 日本語のテキスト
    const std::string utf8 = "日本語のテキスト";
    // With an empty source name the function works out the source encoding itself, here from
    // Shift_JIS bytes.
    EXPECT_EQ(ConvertEncodingByName(sjis, "", "utf8"), utf8);
    EXPECT_EQ(ConvertEncodingByName(sjis, "shift_jis", "utf8"), utf8);
    EXPECT_EQ(ConvertEncodingByName(utf8, "utf8", "sjis"), sjis);
    // "utf-8" is not an accepted name, so no conversion is done and nullopt is returned.
    EXPECT_EQ(ConvertEncodingByName(utf8, "utf8", "utf-8"), std::nullopt);
}

TEST(EncodingFromName, ScenarioNames) {
    EXPECT_EQ(EncodingFromName("sjis"), EncodingSjis);
    EXPECT_EQ(EncodingFromName("euc"), EncodingEucJp);
    EXPECT_EQ(EncodingFromName("jis"), EncodingJis);
    EXPECT_EQ(EncodingFromName("utf8"), EncodingUtf8);
    // Matching is case-sensitive: the upper-case spelling is unknown and gives -1, as does an
    // empty name.
    EXPECT_EQ(EncodingFromName("UTF8"), -1);
    EXPECT_EQ(EncodingFromName(""), -1);
}

} // namespace
} // namespace orvinta
