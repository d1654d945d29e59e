/*
 * These tests check how a variant holding text reads as a number and when that text counts as
 * numeric. They also check that switching between int and string drops the cached form of the
 * other kind.
 */
#include "engine/CVariant.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(CVariant, TextReadsAsNumberByTheParseRules) {
    struct Case {
        const char* text;
        int32_t number;
        bool numeric;
    };
    // "12abc" reads as 12 but is not numeric. "-" and "0x" are numeric zeros. Values beyond 32
    // bits come back as the listed numbers, for example "4294967295" gives -1 and "2147483648"
    // gives INT32_MIN.
    const Case cases[] = {
        {"", 0, false},
        {"0", 0, true},
        {"-", 0, true},
        {"0x", 0, true},
        {"0x1F", 31, true},
        {"0XfF", 255, true},
        {"-12", -12, true},
        {"12abc", 12, false},
        {"abc", 0, false},
        {" 5", 0, false},
        {"-0x10", -16, false},
        {"0xFFFFFFFF", -1, true},
        {"4294967295", -1, true},
        {"99999999999", -1, true},
        {"2147483648", INT32_MIN, true},
        {"--1", 0, false},
        {"1-", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVariant v{std::string(c.text)};
        EXPECT_TRUE(v.IsString());
        EXPECT_EQ(v.GetInt(), c.number);
        EXPECT_EQ(v.IsNumeric(), c.numeric);
        EXPECT_EQ(v.EqualsInt(c.number), c.numeric);
        EXPECT_EQ(v.GetString(), c.text);
    }
}

// After each Set, the other kind's form is rebuilt from the new value, for example "0x20" then
// reads as 32.
TEST(CVariant, SettingEitherKindDropsTheStaleCache) {
    CVariant v(-5);
    EXPECT_FALSE(v.IsString());
    EXPECT_EQ(v.GetString(), "-5");
    v.SetInt(INT32_MIN);
    EXPECT_EQ(v.GetString(), "-2147483648");
    v.SetString("0x20");
    EXPECT_EQ(v.GetInt(), 32);
    v.SetString("7");
    EXPECT_EQ(v.GetInt(), 7);
    v.SetInt(8);
    EXPECT_EQ(v.GetString(), "8");
    EXPECT_TRUE(v.IsNumeric());
}

} // namespace
} // namespace orvinta
