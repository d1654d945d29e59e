/*
 * Checks the CP932 decoder and encoder against outside oracles. Every single byte and every
 * lead/trail pair is decoded and compared with glibc iconv. Every BMP character outside the
 * surrogates is encoded and compared with a listing printed by Python's cp932 codec. Further cases
 * pin the extra characters accepted beyond the vendor table, the '?' given for malformed input,
 * split input fed through the streaming engine, and agreement between the fast
 * SjisToUtf8/Utf8ToSjis functions and the engine chain on random bytes.
 */
#include "encoding/Encoding.h"
#include "encoding/EncodingEngines.h"

#include <gtest/gtest.h>

#include "encoding/OracleHelpers.h"

#include <map>
#include <random>
#include <sstream>

namespace orvinta {
namespace {

using test::Bytes;
using test::Iconv;
using test::Utf8Of;

// Bytes 0x81..0x9F and 0xE0..0xFC begin a two-byte code; the single-byte loop below skips them so
// each is decoded only together with a trail byte.
bool IsLead(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(SjisDecode, EveryCodeMatchesGlibcCp932) {
    for (int b = 0; b < 0x100; ++b) {
        if (IsLead(b))
            continue;
        const std::string in(1, static_cast<char>(b));
        const auto expected = Iconv("CP932", "UTF-8", in);
        // glibc's answer is not used for these bytes. The expected result is the byte value taken
        // as a code point, so 0xFD must decode to the UTF-8 of U+00FD, that is C3 BD.
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            // Outside the vendor table; such a byte stands for the code unit of the same value.
            EXPECT_EQ(SjisToUtf8(in), Utf8Of(static_cast<uint32_t>(b))) << std::hex << b;
            continue;
        }
        // Every other single byte must be accepted by iconv; ASSERT stops the test before an empty
        // optional would be dereferenced.
        ASSERT_TRUE(expected) << std::hex << b;
        EXPECT_EQ(SjisToUtf8(in), *expected) << std::hex << b;
    }
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead))
            continue;
        // Trail bytes run from 0x40 to 0xFC with 0x7F left out, so every lead is paired with 188
        // candidate trails.
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const int code = lead << 8 | trail;
            const std::string in = Bytes({lead, trail});
            const std::string ours = SjisToUtf8(in);
            // Codes F040..F9FC are expected to give '?' whatever iconv does, so they are neither
            // compared with glibc nor counted in mapped.
            if (code >= 0xF040 && code <= 0xF9FC) {
                EXPECT_EQ(ours, "?") << "user-defined area is undecodable: " << std::hex << code;
                continue;
            }
            const auto expected = Iconv("CP932", "UTF-8", in);
            // Where iconv rejects a pair, the decoder must give one '?' for both bytes.
            EXPECT_EQ(ours, expected.value_or("?")) << std::hex << code;
            // Only pairs iconv accepts are counted, so the fixed total below fails if the table
            // gains or loses a mapped code.
            mapped += expected.has_value();
        }
    }
    EXPECT_EQ(mapped, 7724);
}

TEST(SjisEncode, EveryBmpCharacterMatchesPythonCp932) {
    // Python's cp932 codec picks the lowest of several codes for one character, as the encoder must.
    const std::string listing = test::Python(R"(
import sys
out = []
for cp in range(0x10000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    try:
        out.append('%x %s' % (cp, chr(cp).encode('cp932').hex()))
    except UnicodeEncodeError:
        out.append('%x ?' % cp)
sys.stdout.write('\n'.join(out))
)");
    std::istringstream lines(listing);
    std::string cpText, codeText;
    int compared = 0;
    // Each listing line holds a hex code point and either the hex CP932 bytes or '?' for a
    // character the codec cannot encode.
    while (lines >> cpText >> codeText) {
        const uint32_t cp = std::stoul(cpText, nullptr, 16);
        std::string expected;
        if (codeText == "?") {
            expected = "?";
        } else {
            // Two hex digits per byte, e.g. "815c" becomes the bytes 0x81 0x5C.
            for (size_t i = 0; i < codeText.size(); i += 2)
                expected += static_cast<char>(std::stoi(codeText.substr(i, 2), nullptr, 16));
        }
        if (cp == 0x80 || (cp >= 0xF8F0 && cp <= 0xF8F3) || (cp >= 0xE000 && cp <= 0xE757))
            expected = "?"; // Python also maps stray single bytes and the user-defined area, which are not ours
        if (cp == 0x2014)
            expected = "\x81\x5C"; // one of the seven characters accepted beyond the vendor table
        // ASSERT stops at the first mismatch instead of reporting thousands of follow-on failures.
        ASSERT_EQ(Utf8ToSjis(Utf8Of(cp)), expected) << std::hex << cp;
        ++compared;
    }
    // 0x10000 code points minus the 0x800 surrogates D800..DFFF that the Python program skips
    // gives 63488 lines; a truncated listing or a missing interpreter fails here.
    EXPECT_EQ(compared, 0x10000 - 0x800);
}

// Pins single characters. Two code points can share one code (0x301C and 0xFF5E both give 81 60).
// 0x2170 encodes to the lower code EE EF, while FA 40 still decodes to it. A half-width character
// is one byte, and a character outside the BMP gives '?'.
TEST(SjisEncode, ExtraCharactersAndLowestCodeRule) {
    const std::map<uint32_t, std::string> cases = {
        {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00AC, "\x81\xCA"}, {0x2014, "\x81\x5C"}, {0x2016, "\x81\x61"},
        {0x2212, "\x81\x7C"}, {0x301C, "\x81\x60"}, {0xFF5E, "\x81\x60"}, {0x2170, "\xEE\xEF"}, {0x9AD9, "\xEE\xE0"},
        {0x2252, "\x81\xE0"}, {0xFF61, "\xA1"},     {0x1F600, "?"},
    };
    for (const auto& [cp, sjis] : cases)
        EXPECT_EQ(Utf8ToSjis(Utf8Of(cp)), sjis) << std::hex << cp;
    EXPECT_EQ(SjisToUtf8("\xFA\x40"), Utf8Of(0x2170)); // the IBM code still decodes
}

TEST(SjisDecode, MalformedInput) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\x82 ", "? "}, // bad trail: one "?" and the space examined again
        {"\x82", "?"},   // lead byte cut off at the end
        {"a\x82\xA0\x82", "a\xE3\x81\x82?"},
        {"\x82\x7F", "?\x7F"},        // 0x7F is never a trail byte
        {"\x85\x40", "?"},            // well-formed but unmapped: one "?" for both bytes
        {"\xF0\x40", "?"},            // user-defined area
        {"\x81\x60", "\xEF\xBD\x9E"}, // U+FF5E
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SjisToUtf8(c.in), c.out);
        // Decoding the Shift_JIS input straight to UTF-16LE must equal converting the expected
        // UTF-8 output, so TranslateEncoding keeps the same replacement rule as SjisToUtf8.
        EXPECT_EQ(TranslateEncoding(c.in, EncodingSjis, EncodingUtf16Le),
                  TranslateEncoding(c.out, EncodingUtf8, EncodingUtf16Le));
    }
}

TEST(SjisStreaming, SplitInputGivesTheSameResultAsWhole) {
    const std::string text = "\x82\xA0\x82\xA2 ABC \xB1\xFA\x40\x82";
    sjis_cp932_to_unicode_engine whole;
    const std::u16string expected = whole.Convert(text);
    // Every cut from 0 to the full length, including both ends and the cuts inside each two-byte
    // code.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        sjis_cp932_to_unicode_engine engine;
        engine.Append(std::string_view(text).substr(0, cut));
        engine.Translate();
        // After Translate only a lead byte still waiting for its trail may be held back, so at
        // most one byte is pending.
        EXPECT_LE(engine.PendingInput(), 1u);
        engine.Append(std::string_view(text).substr(cut));
        // Flush emits the final lone lead byte; without it the last '?' would be missing and one
        // byte would stay pending.
        engine.Flush();
        EXPECT_EQ(engine.TakeOutput(), expected) << cut;
        EXPECT_EQ(engine.PendingInput(), 0u);
    }
    EXPECT_EQ(expected.back(), u'?'); // the final lone lead byte
}

TEST(SjisFastPath, AgreesWithTheEngineChainOnRandomBytes) {
    // The fixed seed keeps the samples the same on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 3 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        const std::string viaEngines = unicode_to_utf8_engine().Convert(sjis_cp932_to_unicode_engine().Convert(bytes));
        EXPECT_EQ(SjisToUtf8(bytes), viaEngines);
        // The same random bytes are also read as UTF-8 and encoded back, so malformed UTF-8 must
        // be handled alike by the fast path and the engines.
        const std::string back = unicode_to_sjis_cp932_engine().Convert(utf8_to_unicode_engine().Convert(bytes));
        EXPECT_EQ(Utf8ToSjis(bytes), back);
    }
}

} // namespace
} // namespace orvinta
