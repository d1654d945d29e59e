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

TEST(TextMode, ProcessWideModeRoundTrips) {
    const ETextMode before = GetTextMode();
    SetTextMode(EucJp);
    EXPECT_EQ(GetTextMode(), EucJp);
    SetTextMode(before);
}

} // namespace
} // namespace orvinta
