/*
 * Checks the generated encoding tables. Each character must carry the same weight in the Unicode,
 * Shift_JIS and EUC-JP frequency tables, with its code given by the library's own encoders. The
 * frequency tables must also be sorted by code. Separately, the mapping part of the committed
 * table source must equal what the generator script prints when run now.
 */
#include "encoding/Encoding.h"
#include "encoding/EncodingTables.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orvinta {
namespace {

using namespace encoding_tables;

// Linear search; a code missing from the table gives weight 0, which fails the equality checks
// that use it.
template <size_t N> uint32_t WeightOf(const CFrequency (&table)[N], uint32_t code) {
    for (const CFrequency& f : table)
        if (f.code == code)
            return f.weight;
    return 0;
}

// Packs the bytes big-endian into one number, e.g. 0x82 0xA0 gives 0x82A0; an empty string gives
// 0.
uint32_t CodeOf(const std::string& bytes) {
    uint32_t code = 0;
    for (char c : bytes)
        code = code << 8 | static_cast<uint8_t>(c);
    return code;
}

TEST(FrequencyTables, SameWeightsUnderEveryKeyAndTheQuotedRows) {
    const std::pair<uint32_t, uint32_t> quoted[] = {{0x3000, 395578}, {0x306E, 150324}, {0x30FC, 122124},
                                                    {0x3044, 109859}, {0x3057, 102815}, {0x3002, 91442},
                                                    {0x3067, 90858},  {0x3001, 84908}};
    for (const auto& [cp, weight] : quoted)
        EXPECT_EQ(WeightOf(kFrequencyUnicode, cp), weight) << std::hex << cp;
    for (const CFrequency& f : kFrequencyUnicode) {
        ASSERT_GE(f.weight, 100u);
        ASSERT_LE(f.weight, 395578u);
        const std::string utf8 = test::Utf8Of(f.code);
        // The Shift_JIS and EUC-JP keys come from the library's own encoders, so these tables are
        // checked against those encoders rather than an outside codec.
        const uint32_t sjis = CodeOf(Utf8ToSjis(utf8));
        const uint32_t euc = CodeOf(TranslateEncoding(utf8, EncodingUtf8, EncodingEucJp));
        ASSERT_EQ(WeightOf(kFrequencySjis, sjis), f.weight) << std::hex << f.code;
        ASSERT_EQ(WeightOf(kFrequencyEuc, euc), f.weight) << std::hex << f.code;
    }
    for (const auto* table : {kFrequencyUnicode, kFrequencyEuc})
        EXPECT_TRUE(std::is_sorted(table, table + 1691, [](auto& a, auto& b) { return a.code < b.code; }));
    EXPECT_TRUE(std::is_sorted(std::begin(kFrequencySjis), std::end(kFrequencySjis),
                               [](auto& a, auto& b) { return a.code < b.code; }));
}

TEST(GeneratedTables, MatchWhatTheGeneratorWritesToday) {
    // The mapping tables come from glibc's iconv data; the frequency part depends on the message catalogs
    // installed, so only the mappings are compared.
    const std::string generated =
        test::Python("import runpy, sys\nsys.argv = ['gen']\nrunpy.run_path('" ORVINTA_SOURCE_DIR
                     "/tools/gen_encoding_tables.py', run_name='__main__')\n");
    std::ifstream in(ORVINTA_SOURCE_DIR "/src/encoding/EncodingTables.cpp");
    std::stringstream committed;
    committed << in.rdbuf();
    // Keeps only the text before the first frequency table declaration; if that marker is absent,
    // find returns npos and the whole text is kept.
    auto mappings = [](const std::string& s) { return s.substr(0, s.find("const CFrequency")); };
    // Without this, a failed Python run would give empty output and could compare equal to nothing
    // useful.
    ASSERT_NE(generated.find("kSjisToUnicode"), std::string::npos);
    EXPECT_TRUE(mappings(generated) == mappings(committed.str()))
        << "regenerate: /usr/bin/python3 tools/gen_encoding_tables.py > src/encoding/EncodingTables.cpp";
}

} // namespace
} // namespace orvinta
