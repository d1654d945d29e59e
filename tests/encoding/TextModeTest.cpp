#include "encoding/TextMode.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(TextMode, CharacterLengthsAndCodes) {
    const struct {
        ETextMode mode;
        std::string_view text;
        size_t length;
        uint16_t code;
    } cases[] = {
        {Sjis, "\x82\xA0", 2, 0x82A0},
        {Sjis, "\xE0\x40", 2, 0xE040},
        {Sjis, "\xA0x", 1, 0xA0},
        {Sjis, "\xB1", 1, 0xB1},
        {Sjis, "\xFD", 1, 0xFD},
        {Sjis, "\x82", 1, 0x82}, // cut off
        {EucJp, "\xA4\xA2", 2, 0xA4A2},
        {EucJp, "\x8E\xB1", 2, 0x8EB1},
        {EucJp, "\xF5\xA1", 1, 0xF5},
        {Utf8, "a", 1, 'a'},
        {Utf8, "\xE3\x81\x82", 3, 0x3042},
        {Utf8, "\xC2\xA9", 2, 0xA9},
        {Utf8, "\xF0\x9F\x98\x80", 4, 0xD83D},
        {Utf8, "\xE3\x81", 2, 0x03 << 6 | 0x01}, // cut off: never past the end
        {Utf8, "\x80", 1, 0x80},
        {Utf8, "\xFF\x80", 2, 0x00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharLengthAt(c.mode, c.text, 0), c.length) << c.mode << " " << testing::PrintToString(c.text);
        EXPECT_EQ(CharCodeAt(c.mode, c.text, 0), c.code) << c.mode << " " << testing::PrintToString(c.text);
    }
    EXPECT_EQ(CharLengthAt(Utf8, "ab", 2), 0u);
}

// A line feed (or carriage return) is never part of a multi-byte character: a broken lead byte before it is a
// character of its own (or with the bytes up to the line end), so every walker built on these helpers keeps the line
// break.
TEST(TextMode, LineFeedEndsABrokenCharacter) {
    const struct {
        ETextMode mode;
        std::string_view text;
        size_t length;
    } cases[] = {
        {Sjis, "\x83\nx", 1},     {EucJp, "\xA4\nx", 1},     {EucJp, "\x8E\nx", 1},
        {Utf8, "\xE3\nxy", 1},    {Utf8, "\xE3\x81\nx", 2}, {Utf8, "\xF0\x9F\x98\n", 3},
        {Utf8, "\xE3\r\nx", 1},  {Sjis, "\x83\x5Cx", 2},    {Utf8, "\xE3\x81\x82\n", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharLengthAt(c.mode, c.text, 0), c.length) << c.mode << " " << testing::PrintToString(c.text);
        EXPECT_EQ(CharLengthIn(c.mode, c.text.data(), c.text.data() + c.text.size()), c.length) << c.mode;
    }
    // Walking a text character by character visits every line feed.
    for (ETextMode mode : {Sjis, EucJp, Utf8}) {
        const std::string_view text = "a\x83\n\xA4\n\xE3\n\xF0\x9F\n\xFC\n";
        int lineFeeds = 0;
        for (size_t pos = 0; pos < text.size(); pos += CharLengthAt(mode, text, pos))
            lineFeeds += text[pos] == '\n';
        EXPECT_EQ(lineFeeds, 5) << mode;
    }
}

TEST(TextMode, ProcessWideModeRoundTrips) {
    const ETextMode before = GetTextMode();
    SetTextMode(EucJp);
    EXPECT_EQ(GetTextMode(), EucJp);
    SetTextMode(before);
}

} // namespace
} // namespace orvinta
