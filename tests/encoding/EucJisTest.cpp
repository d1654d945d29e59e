#include "encoding/Encoding.h"
#include "encoding/EncodingEngines.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <map>
#include <set>

namespace orvinta {
namespace {

using test::Bytes;
using test::Iconv;
using test::Utf8Of;

std::string EucToUtf8(std::string_view euc) {
    return TranslateEncoding(euc, EncodingEucJp, EncodingUtf8);
}

int SjisCodeOfJisRow(int row, int cell) {
    const int lead = (row + 0x21) / 2 + (row <= 62 ? 0x70 : 0xB0);
    const int trail = row % 2 ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E;
    return lead << 8 | trail;
}

TEST(EucDecode, EveryCodeMatchesGlibc) {
    const std::set<int> undecodable = {0xADF0, 0xADF1, 0xADF2, 0xADF5, 0xADF6, 0xADF7, 0xADFA, 0xADFB, 0xADFC, 0xFCFB};
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1) {
        for (int c2 = 0xA1; c2 <= 0xFE; ++c2) {
            const int code = c1 << 8 | c2;
            const std::string in = Bytes({c1, c2});
            if (undecodable.count(code)) {
                EXPECT_EQ(EucToUtf8(in), "?") << "duplicate of a JIS X 0208 symbol: " << std::hex << code;
            } else if (c1 >= 0xF5) {
                // glibc puts the user-defined area here; this decoder reads every row through the code page 932
                // table, where rows 0xF9-0xFC are the NEC-selected IBM extensions.
                const int sjis = SjisCodeOfJisRow(c1 - 0xA0, c2 - 0xA0);
                EXPECT_EQ(EucToUtf8(in), SjisToUtf8(Bytes({sjis >> 8, sjis & 0xFF}))) << std::hex << code;
            } else {
                EXPECT_EQ(EucToUtf8(in), Iconv("EUC-JP-MS", "UTF-8", in).value_or("?")) << std::hex << code;
            }
            // JIS X 0212 follows the standard EUC-JP mapping.
            const std::string x0212 = Bytes({0x8F, c1, c2});
            EXPECT_EQ(EucToUtf8(x0212), Iconv("EUC-JP", "UTF-8", x0212).value_or("?")) << std::hex << code;
        }
    }
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const std::string kana = Bytes({0x8E, b});
        EXPECT_EQ(EucToUtf8(kana), *Iconv("EUC-JP", "UTF-8", kana));
    }
}

TEST(EucEncode, EveryCharacterGetsItsLowestCode) {
    // Decode every code, keep the lowest code per character (two-byte codes before 0x8F codes), and expect the
    // encoder to choose exactly that; every other character must become "?".
    std::map<std::string, std::string> lowest;
    auto note = [&](const std::string& code) {
        const std::string text = EucToUtf8(code);
        if (text != "?")
            lowest.emplace(text, code);
    };
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1)
        for (int c2 = 0xA1; c2 <= 0xFE; ++c2)
            note(Bytes({c1, c2}));
    for (int b = 0xA1; b <= 0xDF; ++b)
        note(Bytes({0x8E, b}));
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1)
        for (int c2 = 0xA1; c2 <= 0xFE; ++c2)
            note(Bytes({0x8F, c1, c2}));
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string utf8 = Utf8Of(cp);
        const auto it = lowest.find(utf8);
        ASSERT_EQ(TranslateEncoding(utf8, EncodingUtf8, EncodingEucJp), it == lowest.end() ? "?" : it->second)
            << std::hex << cp;
    }
    EXPECT_EQ(TranslateEncoding(Utf8Of(0x301C), EncodingUtf8, EncodingEucJp), "?"); // no extra characters here
}

TEST(EucDecode, MalformedInput) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xA4 ", "? "}, // bad trail byte is examined again
        {"\xA4\x7F", "?\x7F"},
        {"\xA4\x50", "?"},  // well-formed but unmapped pair
        {"\x90\xA1", "?"},  // 0x90-0x9F lead bytes never map
        {"\x8E\xE0", "?"},  // not a half-width katakana
        {"\x8F\xA1", "??"}, // cut-off JIS X 0212 character: one "?" per pending byte
        {"\x8F"
         "A",
         "?A"},
        {"\xA4", "?"},
        {"\x80\xA0\xFF", "\xC2\x80\xC2\xA0\xC3\xBF"}, // other single bytes are the code units of the same value
    };
    for (const auto& c : cases)
        EXPECT_EQ(EucToUtf8(c.in), c.out) << c.in;
}

TEST(SjisEucDirect, EveryShiftJisCharacterSurvivesTheTripThroughEuc) {
    // The direct engines write a character with several codes by its canonical code, so nothing decodes to "?"
    // on the other side (NEC row 13 duplicates, IBM extensions, 0xEEF9).
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string sjis = Bytes({lead, trail});
            const std::string text = SjisToUtf8(sjis);
            if (text == "?" || trail == 0x7F)
                continue;
            const std::string euc = TranslateEncoding(sjis, EncodingSjis, EncodingEucJp);
            const std::string jis = TranslateEncoding(sjis, EncodingSjis, EncodingJis);
            ASSERT_EQ(EucToUtf8(euc), text) << std::hex << (lead << 8 | trail);
            ASSERT_EQ(TranslateEncoding(jis, EncodingJis, EncodingUtf8), text) << std::hex << (lead << 8 | trail);
            ASSERT_EQ(SjisToUtf8(TranslateEncoding(euc, EncodingEucJp, EncodingSjis)), text);
        }
    }
}

// A sample of everyday Japanese whose characters map the same way in every table involved.
const char kSample[] = "日本語のテキスト、カタカナとひらがな。ABC 123 漢字「引用」\n二行目です";

TEST(JisDecode, ReadsWhatGlibcWrites) {
    const struct {
        const char* charset;
        std::string utf8;
    } cases[] = {
        {"ISO-2022-JP", kSample},
        {"ISO-2022-JP-3", "ｱｲｳｴｵ半角ｶﾅ and ASCII"}, // ESC ( I
        {"ISO-2022-JP-2", "丂丄丅 are JIS X 0212 and 漢字 is not"},
    };
    for (const auto& c : cases) {
        const auto jis = Iconv("UTF-8", c.charset, c.utf8);
        ASSERT_TRUE(jis) << c.charset;
        EXPECT_EQ(TranslateEncoding(*jis, EncodingJis, EncodingUtf8), c.utf8) << c.charset;
        EXPECT_EQ(Iconv(c.charset, "UTF-8", TranslateEncoding(c.utf8, EncodingUtf8, EncodingJis)), c.utf8) << c.charset;
    }
}

TEST(JisDecode, ShiftsAndEscapes) {
    const struct {
        std::string jis;
        std::string utf8;
    } cases[] = {
        {"a\x0E\x31\x32\x0F"
         "b",
         "a\xEF\xBD\xB1\xEF\xBD\xB2"
         "b"},                                                      // SO ... SI half-width katakana
        {"\x1B$B\x24\x22\x1B(Jx", "\xE3\x81\x82x"},                 // JIS-Roman back to ASCII
        {"\x1B$B\x24", "?"},                                        // half a kanji at the end
        {"\x1B$", "??"},                                            // cut-off escape
        {"\x1B$@x", "\x1B$@x"},                                     // unknown escapes pass through
        {"\x1B$B\x24\x22\n\x24\x24", "\xE3\x81\x82\n\xE3\x81\x84"}, // controls inside kanji mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateEncoding(c.jis, EncodingJis, EncodingUtf8), c.utf8) << c.jis;
}

TEST(JisEncode, ReturnsToAsciiAtTheFlush) {
    sjis_to_jis_engine engine;
    engine.Append("\x82\xA0");
    engine.Translate();
    EXPECT_EQ(engine.Output(), "\x1B$B\x24\x22");
    engine.Append("\x82"); // stays pending until the flush
    engine.Flush();
    EXPECT_EQ(engine.TakeOutput(), "\x1B$B\x24\x22\x1B(B?");
    EXPECT_EQ(TranslateEncoding("\x8E\xB1"
                                "a\x8F\xB0\xA1",
                                EncodingEucJp, EncodingJis),
              std::string("\x1B(I\x31\x1B(Ba\x1B$(D\x30\x21\x1B(B"));
}

TEST(Iso2022Jp, FoldsHalfWidthKatakanaLikePythonNfkc) {
    // Python: NFKC composes voiced forms; the iso2022_jp codec writes only ESC $ B and ESC ( B.
    const char* const texts[] = {"ｶﾞｷﾞｸﾞｹﾞｺﾞ ｻﾞｼﾞｽﾞｾﾞｿﾞ ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ ﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳﾞ",
                                 "ｱｲｳｴｵ｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰﾝ 漢字 ｱ", "ﾎﾟｹｯﾄ\nﾓﾝｽﾀｰ"};
    for (const char* text : texts) {
        const std::string expected = test::Python(std::string("import sys, unicodedata\nsys.stdout.buffer.write("
                                                              "unicodedata.normalize('NFKC', '''") +
                                                  text + "''').encode('iso2022_jp'))");
        for (int from : {EncodingUtf8, EncodingSjis, EncodingEucJp, EncodingJis}) {
            const std::string source = TranslateEncoding(text, EncodingUtf8, from);
            EXPECT_EQ(TranslateEncoding(source, from, EncodingIso2022Jp), expected) << text << " from " << from;
        }
    }
    // Marks that combine with nothing become the full-width marks; ﾜﾞ has no voiced form in JIS X 0208.
    EXPECT_EQ(TranslateEncoding("ﾞﾟﾜﾞ", EncodingUtf8, EncodingIso2022Jp),
              "\x1B$B\x21\x2B\x21\x2C\x25\x6F\x21\x2B\x1B(B");
    EXPECT_EQ(TranslateEncoding("丂", EncodingUtf8, EncodingIso2022Jp), "?"); // JIS X 0212 has no place there
}

TEST(Iso2022Jp, SoundMarkArrivingInALaterAppendStillCombines) {
    jis_to_iso2022jp_engine engine;
    engine.Append("\x1B(I\x36");
    engine.Translate();
    engine.Append("\x5E");
    engine.Flush();
    EXPECT_EQ(engine.TakeOutput(), "\x1B$B\x25\x2C\x1B(B"); // ガ
}

} // namespace
} // namespace orvinta
