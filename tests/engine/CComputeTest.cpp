#include "engine/CCompute.h"

#include <gtest/gtest.h>

#include <string>

namespace orvinta {
namespace {

// Integer expressions whose value the C++ compiler computes for us: precedence, associativity, truncating
// division and the 1/0 results of comparisons and logic match.
// The table spells the expressions without the parentheses the compiler would like to see.
#define ORACLE(expr)                                                                                                   \
    { #expr, static_cast < int32_t>(expr) }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"

TEST(CCompute, IntegerExpressionsMatchTheCompiler) {
    const std::pair<const char*, int32_t> cases[] = {
        ORACLE(1 + 2 * 3),
        ORACLE((1 + 2) * 3),
        ORACLE(-3 * 2),
        ORACLE(1 - -3),
        ORACLE(10 - 2 - 3),
        ORACLE(7 / 2),
        ORACLE(-7 / 2),
        ORACLE(-7 % 3),
        ORACLE(7 % -3),
        ORACLE(2 * 3 % 4),
        ORACLE(100 / 10 / 5),
        ORACLE(1 < 2 && 3 > 2),
        ORACLE(0 || 0),
        ORACLE(0 || 5 && 0),
        ORACLE(1 + 2 == 3),
        ORACLE(5 >= 5 == 1),
        ORACLE(4 <= 3 != 0),
        ORACLE(0x10 + 1),
        ORACLE(((((1)))) * (2 + (3 - 1))),
        ORACLE(2 - +3),
        ORACLE(+4),
        ORACLE(1 < 2 < 3),
    };
#pragma GCC diagnostic pop
    CCompute compute;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const CVariant* result = compute.Evaluate(text);
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->IsString());
        EXPECT_EQ(result->GetInt(), expected);
    }
}

TEST(CCompute, StringsConcatenateUnlessBothSidesAreNumeric) {
    const std::pair<const char*, const char*> cases[] = {
        {"'ab' + 'cd'", "abcd"},
        {"'1' + '2'", "3"},
        {"'1' + 'x'", "1x"},
        {"'0x10' + 1", "17"},
        {"'-' + 1", "1"}, // "-" alone counts as numeric and reads as 0
        {"'a\\'b' + ''", "a'b"},
        {"'ab' == 'ab'", "1"},
        {"'ab' != 'ab'", "0"},
        {"'10' == 10", "1"},
        {"'010' == 10", "0"},
        {"'010' - 0 == 10", "1"},
        {"2 * 3 + 'x'", "6x"},
        {"1) + 2", "1"}, // a ')' that closes nothing ends the expression
        {"2147483647 + 1", "-2147483648"},
        {"-2147483648 / -1", "-2147483648"},
        {"-2147483648 % -1", "0"},
        {"65536 * 65536", "0"},
    };
    CCompute compute;
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(compute.EvaluateToString(text), expected) << text;
}

TEST(CCompute, MalformedExpressionsHaveNoValue) {
    const std::string deep =
        std::string(CCompute::s_maxDepth + 1, '(') + "1" + std::string(CCompute::s_maxDepth + 1, ')');
    const std::string deepName = "a" + std::string(CCompute::s_maxDepth + 1, '(') + "1";
    const std::string cases[] = {
        "",       "  ",   "7 / 0", "1 % 0",  "1 +",  "* 2",      "1 2",   "1 + * 2", "a b", "-x",     "a = 1",
        "a += 1", "x'y'", "()",    "1 + ()", "'abc", "1 + 'abc", "a & b", "(1 +) 2", deep,  deepName,
    };
    CCompute compute;
    for (const std::string& text : cases) {
        EXPECT_EQ(compute.Evaluate(text), nullptr) << text;
        EXPECT_EQ(compute.EvaluateToString(text), "") << text;
    }
    const std::string allowed(CCompute::s_maxDepth, '(');
    EXPECT_EQ(compute.EvaluateToString(allowed + "1" + std::string(CCompute::s_maxDepth, ')')), "1");
}

TEST(CCompute, TextVariablesCompareAsTextAndIntegerVariablesAsNumbers) {
    CCompute compute;
    compute.SetString("t.a", "05");
    compute.SetInt("s.status.automode", 1);
    compute.SetString("g.x", "1");
    const std::pair<const char*, const char*> cases[] = {
        {"t.a == 5", "0"},
        {"5 == t.a", "0"},
        {"t.a + 0 == 5", "1"},
        {"t.a", "05"},
        {"s.status.automode == 1", "1"},
        {"s.status.automode == '01'", "0"},
        {"g.x == 1", "1"},
        {"g.x+1", "2"},
        {"t.a<6&&g.x==1", "1"},
        {"x - 3", "-3"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(compute.EvaluateToString(text), expected) << text;
}

TEST(CCompute, NamesSpliceParenthesisedValuesAndUnknownNamesAreCreated) {
    CCompute compute;
    compute.SetInt("t.i", 3);
    compute.SetInt("flag3", 7);
    compute.SetString("a.2", "two");
    compute.SetInt("b.3", 2);
    EXPECT_EQ(compute.EvaluateToString("flag(t.i)"), "7");
    EXPECT_EQ(compute.EvaluateToString("a.(t.i - 1)"), "two");
    EXPECT_EQ(compute.EvaluateToString("a.(b.(t.i))+'!'"), "two!");
    EXPECT_EQ(compute.EvaluateToString("f(t.i)x + 1"), "1");
    const CVariant* created = compute.Find("f3x");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetString(), "0");
    EXPECT_EQ(compute.Find("t.z"), nullptr);
    EXPECT_EQ(compute.EvaluateToString("t.z + 1"), "1");
    ASSERT_NE(compute.Find("t.z"), nullptr);
    EXPECT_EQ(compute.GetInt("t.z"), 0);
    // The result of a plain name is the variable itself.
    EXPECT_EQ(compute.Evaluate("flag3"), compute.Find("flag3"));
}

TEST(CCompute, LiteralsStepOverMultiByteCharactersOfTheTextMode) {
    // Shift_JIS 0x95 0x5C has a backslash as its trail byte; in UTF-8 mode 0x95 is a single byte and the
    // backslash escapes the closing quote, leaving the literal unclosed (dropped, so nothing is left).
    const std::string expression = "'\x95\x5C' + 'x'";
    const ETextMode saved = GetTextMode();
    SetTextMode(Sjis);
    CCompute sjis;
    SetTextMode(Utf8);
    CCompute utf8;
    SetTextMode(saved);
    EXPECT_EQ(sjis.EvaluateToString(expression), "\x95\x5Cx");
    EXPECT_EQ(utf8.Evaluate("'\x95\x5C'"), nullptr);
    // A UTF-8 character whose bytes include a quote-like continuation is copied whole, as is a name.
    EXPECT_EQ(utf8.EvaluateToString("'\xE3\x81\x82'"), "\xE3\x81\x82");
    sjis.SetInt("\x95\x5C.n", 4);
    EXPECT_EQ(sjis.EvaluateToString("\x95\x5C.n * 2"), "8");
}

} // namespace
} // namespace orvinta
