#include "encoding/Encoding.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <fstream>
#include <sstream>

using namespace std::string_literals;

namespace orvinta {
namespace {

std::string ReadSample() {
    std::ifstream in(ORVINTA_SOURCE_DIR "/tests/encoding/inputs/japanese.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(DetectEncoding, RealTextInEveryEncodingWrittenByIconv) {
    const std::string utf8 = ReadSample();
    ASSERT_GT(utf8.size(), 300u);
    const struct {
        const char* charset;
        CDetectedEncoding expected;
    } cases[] = {
        {"CP932", {EncodingSjis, EncodingSjis}},        {"EUC-JP-MS", {EncodingEucJp, EncodingEucJp}},
        {"UTF-8", {EncodingUtf8, EncodingUtf8}},        {"ISO-2022-JP", {EncodingJis, EncodingJis}},
        {"UTF-16LE", {EncodingUtf16Le, EncodingGuess}}, {"UTF-16BE", {EncodingUtf16Be, EncodingGuess}},
        {"UTF-32LE", {EncodingUtf32Le, EncodingGuess}}, {"UTF-32BE", {EncodingUtf32Be, EncodingGuess}},
    };
    for (const auto& c : cases) {
        const auto text = test::Iconv("UTF-8", c.charset, utf8);
        ASSERT_TRUE(text) << c.charset;
        EXPECT_EQ(DetectEncoding(*text, 8192), c.expected) << c.charset;
        // Every line on its own is enough for the three eight-bit encodings.
        std::istringstream lines(utf8);
        std::string line;
        while (std::getline(lines, line)) {
            const auto encoded = test::Iconv("UTF-8", c.charset, line);
            if (c.expected.encoding == EncodingSjis || c.expected.encoding == EncodingEucJp ||
                c.expected.encoding == EncodingUtf8) {
                EXPECT_EQ(DetectEncoding(*encoded, 8192).encoding, c.expected.encoding) << c.charset << ": " << line;
            }
        }
    }
}

TEST(DetectEncoding, MarksAndShortCuts) {
    const struct {
        std::string text;
        CDetectedEncoding expected;
    } cases[] = {
        {"", {EncodingEmpty, EncodingGuess}},
        {"\xEF\xBB\xBF\x82\xA0\x82\xA2", {EncodingUtf8, EncodingUtf8}}, // the mark wins whatever follows
        {"\0\0\xFE\xFF"s, {EncodingUtf32Be, EncodingUtf32Be}},
        {"\xFF\xFE\0\0"s, {EncodingUtf32Le, EncodingUtf32Le}},
        {"\xFE\xFF\0a"s, {EncodingUtf16Be, EncodingUtf16Be}},
        {"\xFF\xFE"
         "a\0"s,
         {EncodingUtf16Le, EncodingUtf16Le}},
        {"abcd\0\0\0e"s, {EncodingUtf32Be, EncodingGuess}},   // two zero bytes at a multiple of four
        {"ab\0\0\0c\0\0"s, {EncodingUtf32Le, EncodingGuess}}, // ... at two past one
        {"plain ASCII text\r\n", {EncodingAnsi, EncodingAnsi}},
        {"ASCII \x1B$B\x24\x22\x1B(B", {EncodingJis, EncodingJis}},
        {"\x1B(I\x31", {EncodingJis, EncodingJis}},
        {"a\x0E\x31\x0F", {EncodingJis, EncodingJis}}, // SI and no eight-bit byte
        {"a\x1B"
         "b",
         {EncodingAnsi, EncodingAnsi}},
        {"\0a\0b"s, {EncodingUtf16Be, EncodingGuess}},
        {"a\0b\0"s, {EncodingUtf16Le, EncodingGuess}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectEncoding(c.text, 8192), c.expected) << testing::PrintToString(c.text);
}

TEST(DetectEncoding, IndistinguishableTextIsDecidedByNamesOrLineBreaks) {
    // E0 80 80 is a valid but weightless character for all three decoders, so their scores tie.
    const std::string tie = "\xE0\x80\x80";
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {tie, EncodingSjis},
        {tie + " charset=EUC-JP", EncodingEucJp},
        {tie + " UTF-8 or sjis", EncodingUtf8},
        {tie + " Shift-JIS, not euc", EncodingSjis},
        {tie + "\r\nline", EncodingSjis},
        {tie + "\nline\n", EncodingEucJp},
        {tie + "\n\rline UTF-8", EncodingSjis}, // names only count on a single line
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectEncoding(c.text, 8192).encoding, c.expected) << c.text;
}

TEST(DetectEncoding, LooksOnlyAtTheAllowedBytes) {
    const std::string sjis = *test::Iconv("UTF-8", "CP932", ReadSample());
    const std::string euc = *test::Iconv("UTF-8", "EUC-JP-MS", ReadSample());
    // Bytes past the 256-byte window change nothing.
    const std::string head = sjis.substr(0, 256);
    EXPECT_EQ(DetectEncoding(head + euc, 8192), DetectEncoding(head, 8192));
    // maxBytes bounds the window: the Japanese after 40 ASCII bytes is out of sight.
    const std::string late = std::string(40, 'a') + sjis;
    EXPECT_EQ(DetectEncoding(late, 32), (CDetectedEncoding{EncodingAnsi, EncodingAnsi}));
    EXPECT_EQ(DetectEncoding(late, 8192).encoding, EncodingSjis);
    // Mostly invalid bytes make a guess.
    EXPECT_EQ(DetectEncoding("\xFE\x41", 8192), (CDetectedEncoding{EncodingSjis, EncodingGuess}));
}

} // namespace
} // namespace orvinta
