#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/tree/LayerId.h"

namespace orvinta {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> ids) {
    std::map<std::string, int, CLayerIdLess> m;
    for (const std::string& id : ids)
        m.emplace(id, 0);
    std::vector<std::string> out;
    for (const auto& [id, v] : m)
        out.push_back(id);
    return out;
}

TEST(LayerIdOrder, IntegersByValueOthersByBytes) {
    struct TCase {
        std::vector<std::string> ids;
        std::vector<std::string> order;
    } cases[] = {
        {{"10", "2", "-1"}, {"-1", "2", "10"}},
        {{"b", "a10", "a2"}, {"a10", "a2", "b"}},
        {{"chara", "bg"}, {"bg", "chara"}},
        {{"-10", "-9", "0", ""}, {"-10", "-9", "", "0"}},
        // Values beyond 64 bits still compare by value.
        {{"99999999999999999999999", "100", "-99999999999999999999999"},
         {"-99999999999999999999999", "100", "99999999999999999999999"}},
        // Equal values written differently stay distinct ids.
        {{"00", "0", "-0", "007", "7"}, {"-0", "0", "00", "007", "7"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Sorted(c.ids), c.order);
}

// Integers compared by value and mixed pairs compared by bytes would form the cycle 9 < 10 < "5a" < 9, which breaks
// the child map. Every triple over a small alphabet must be consistent.
TEST(LayerIdOrder, IsAStrictWeakOrderingOverMixedIds) {
    std::vector<std::string> ids{""};
    const std::string alphabet = "-019a.";
    for (size_t len = 1; len <= 3; ++len) {
        std::vector<std::string> next;
        for (const std::string& id : ids) {
            if (id.size() == len - 1) {
                for (char ch : alphabet)
                    next.push_back(id + ch);
            }
        }
        ids.insert(ids.end(), next.begin(), next.end());
    }
    CLayerIdLess less;
    for (const std::string& a : ids) {
        ASSERT_FALSE(less(a, a)) << a;
        for (const std::string& b : ids) {
            if (!less(a, b))
                continue;
            ASSERT_FALSE(less(b, a)) << a << " " << b;
            for (const std::string& c : ids) {
                if (less(b, c)) {
                    ASSERT_TRUE(less(a, c)) << a << " < " << b << " < " << c;
                }
            }
        }
    }
    std::map<std::string, int, CLayerIdLess> m{{"9", 1}, {"10", 2}, {"5a", 3}};
    EXPECT_EQ(m.count("9"), 1u);
    EXPECT_EQ(m.count("10"), 1u);
    EXPECT_EQ(m.count("5a"), 1u);
}

TEST(LayerIdPath, SplitsAtTheFirstDotOutsideMultiByteCharacters) {
    struct TCase {
        ETextMode mode;
        std::string path;
        std::string head;
        std::string rest;
        bool hasDot;
    } cases[] = {
        {Sjis, "a.b.c", "a", "b.c", true},
        {Sjis, "abc", "abc", "", false},
        {Sjis, ".x", "", "x", true},
        // Shift_JIS trail bytes may be 0x2E; such a character is not split.
        {Sjis, "\x81\x2E.x", "\x81\x2E", "x", true},
        {Sjis, "\xE0\x2E\x82\x2E", "\xE0\x2E\x82\x2E", "", false},
        {EucJp, "\x8E.x.y", "\x8E.x", "y", true},
        {EucJp, "\x81.z", "\x81", "z", true},
        {Utf8, "\xE3\x81\x82.b", "\xE3\x81\x82", "b", true},
        // A truncated character at the end swallows what is left rather than reading past the end.
        {Utf8, "a\xF0.", "a\xF0.", "", false},
        {Sjis, "a\x81", "a\x81", "", false},
    };
    for (const TCase& c : cases) {
        TLayerPathSplit s = SplitLayerPath(c.path, c.mode);
        EXPECT_EQ(std::string(s.head), c.head) << c.path;
        EXPECT_EQ(std::string(s.rest), c.rest) << c.path;
        EXPECT_EQ(s.hasDot, c.hasDot) << c.path;
    }
}

} // namespace
} // namespace orvinta
