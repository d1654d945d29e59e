// The `var` tag's built-in functions: the text codecs against Python's base64/urllib/hmac/zlib, the
// multi-byte-aware string functions, and the functions run from scenarios.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "EngineFixture.h"
#include "encoding/Encoding.h"
#include "encoding/OracleHelpers.h"
#include "engine/EngineMessages.h"
#include "engine/VarFunctions.h"
#include "fs/CPackFile.h"
#include "fs/CPackWriter.h"
#include "fs/FileHelpers.h"

namespace orvinta::test {
namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so the byte 0xA5 becomes "a5";
// the cast to uint8_t keeps bytes above 0x7F from shifting as negative chars. Python's
// bytes.fromhex reads this form back.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out;
}

// Ends every line with a newline, as Python's print does, so the whole oracle output compares with
// one string equality.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

// Random byte strings of every length up to 70, with ASCII-heavy and binary mixes.
std::vector<std::string> RandomStrings() {
    // A fixed seed gives the same inputs on every run, so a failing row can be reproduced.
    std::mt19937 random(20261213);
    std::vector<std::string> out;
    // 71 lengths times 2 kinds gives 142 strings, the first two of them empty.
    for (int length = 0; length <= 70; ++length)
        for (int kind = 0; kind < 2; ++kind) {
            std::string s;
            for (int i = 0; i < length; ++i)
                s += static_cast<char>(kind == 0 ? " +%-._~azAZ09/&=?"[random() % 17] : random() % 256);
            out.push_back(s);
        }
    return out;
}

// Both sides build one '|'-separated row per input, in this column order: Base64, URL encoding,
// the hex of the URL-decoded text, and the HMAC-SHA1 in Base64.
TEST(VarFunctionsCodecs, MatchPythonOracles) {
    const auto inputs = RandomStrings();
    std::string program = "import base64, hmac, hashlib, urllib.parse\nrows = [\n";
    for (size_t i = 0; i < inputs.size(); ++i)
        program += "  bytes.fromhex('" + Hex(inputs[i]) + "'),\n";
    // Row i takes row (i + 57) mod the row count as its key, so with 142 rows row 100 uses row 15;
    // a key shorter than 20 bytes gives an empty HMAC column on both sides.
    program +=
        "]\n"
        "for i, s in enumerate(rows):\n"
        "    key = rows[(i + 57) % len(rows)]\n"
        "    mac = base64.b64encode(hmac.new(key, s, hashlib.sha1).digest()).decode() if len(key) >= 20 else ''\n"
        "    print(base64.b64encode(s).decode(), urllib.parse.quote_from_bytes(s, safe=''),\n"
        "          urllib.parse.unquote_to_bytes(urllib.parse.quote_from_bytes(s, safe='').replace('%20', '+')"
        ".replace('+', ' ')).hex(), mac, sep='|')\n";
    // An empty result means the interpreter gave no output at all, so the row comparison would say
    // nothing.
    const std::string expected = Python(program);
    ASSERT_FALSE(expected.empty()) << "no output from /usr/bin/python3";
    std::vector<std::string> actual;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& s = inputs[i];
        // The same key choice as the Python program, so each row compares like with like.
        const std::string& key = inputs[(i + 57) % inputs.size()];
        std::string encoded = UrlEncode(s);
        // The decoder turns '+' into a space: feed it spaces written as '+'.
        std::string plus;
        // Each "%20" becomes '+' and the index skips its two hex digits; compare is 0 only on a
        // full three-character match, so a "%2" cut off at the end is copied as it is.
        for (size_t p = 0; p < encoded.size(); ++p)
            plus += encoded.compare(p, 3, "%20") == 0 ? (p += 2, std::string("+")) : std::string(1, encoded[p]);
        // Pieces are joined in the same order the Python print uses.
        actual.push_back(Base64Encode(s) + "|" + encoded + "|" + Hex(UrlDecode(plus)) + "|" + HmacSha1Base64(s, key));
    }
    EXPECT_EQ(Lines(actual), expected);
}

TEST(VarFunctionsCodecs, UrlDecodeMalformedPercentStaysInsideTheText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a+b%41", "a b"
                   "A"},
        {"%4G!", std::string("\x04!")}, // the hex prefix "4", "G" still consumed
        {"%zz", std::string(1, '\0')},  // no digit gives 0
        {"x%", std::string("x\0", 2)},  // '%' last
        {"x%A", std::string("x\x0A")},  // one character left
        {"%e3%81%82", "\xE3\x81\x82"},
    };
    // Each '%' always yields one byte: its value comes from the hex digits at the front of the
    // next two characters, both consumed where present, so "%4G" gives 4 and "%zz" gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(VarFunctionsCodecs, CharacterReferences) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"&#65;&#x42;&#X43;", "ABC"},
        {"a&#x3042;b", "a\xE3\x81\x82"
                       "b"},
        {"&#12354!x", "\xE3\x81\x82x"}, // the character after the digits goes with the reference
        {"&#xFF5E", "\xEF\xBD\x9E"},    // reference at the very end
        {"&#x10041;", "A"},             // 16-bit code points
        {"&#;&#x;&", "&#;&#x;&"},       // no digits: copied
        {"&#169;", "\xC2\xA9"},
    };
    // For the 16-bit case, 0x10041 keeps only its low 16 bits, 0x0041, which is 'A'.
    for (const auto& c : cases)
        EXPECT_EQ(CharacterReferenceToUtf8(c.in), c.out) << c.in;
}

// Engine messages appear in the log as UTF-8.
std::string Message(SMessageText message) {
    return std::string(message.utf8);
}

// 0x95 0x5C is a Shift_JIS character whose second byte is the backslash; 0x83 0x4D ends in 'M'.
const std::string kSjisWithBackslash = "\x95\x5C";

TEST(VarFunctionsText, MultiByteCharactersStayWhole) {
    const std::string hyo = kSjisWithBackslash;
    // The trail byte is neither an escape nor a delimiter nor a match.
    EXPECT_EQ(ExplodeText(hyo + ",a\\,b,c", ",", "\\", Sjis), (std::vector<std::string>{hyo, "a,b", "c"}));
    // An escaped delimiter stays in its piece and the escape is dropped, so "b\,c" becomes "b,c".
    EXPECT_EQ(ExplodeText("a,b\\,c,d", ",", "\\", Sjis), (std::vector<std::string>{"a", "b,c", "d"}));
    // An escape before a non-delimiter is removed too, and a delimiter at the very end yields a
    // last empty piece.
    EXPECT_EQ(ExplodeText("a::b\\" + hyo + "::", "::", "\\", Sjis), (std::vector<std::string>{"a", "b" + hyo, ""}));
    // With an empty delimiter there is nothing to split on: the text is one piece.
    EXPECT_EQ(ExplodeText("a,b", "", "\\", Sjis), (std::vector<std::string>{"a,b"}));
    // An escape with nothing after it is kept as a plain character.
    EXPECT_EQ(ExplodeText("a\\", ",", "\\", Sjis), (std::vector<std::string>{"a\\"}));
    // FindText gives a byte offset: the two bytes of the character put the real backslash at 2,
    // and the 0x5C inside the character is no match.
    EXPECT_EQ(FindText(hyo + "\\", "\\", Sjis), 2);
    // An empty needle matches at the start.
    EXPECT_EQ(FindText("ab", "", Sjis), 0);
    // A needle running past the end of the text is not found and gives -1.
    EXPECT_EQ(FindText("abc", "cd", Sjis), -1);
    // 'a', the double-byte character and 'b' count as three characters.
    EXPECT_EQ(CountCharacters("a" + hyo + "b", Sjis), 3u);
    // A three-byte and a four-byte UTF-8 sequence each count as one character.
    EXPECT_EQ(CountCharacters("a\xE3\x81\x82\xF0\x9F\x98\x80", Utf8), 3u);
    EXPECT_EQ(CountCharacters("a\x95", Sjis), 2u); // a cut-off lead byte counts once
}

TEST(VarFunctionsText, FileTimeFormat) {
    std::tm date{};
    date.tm_year = 2021 - 1900;
    // tm_mon counts from 0, so 2 is March, and tm_year counts from 1900.
    date.tm_mon = 2;
    date.tm_mday = 5;
    date.tm_hour = 7;
    date.tm_min = 8;
    date.tm_sec = 9;
    const struct {
        std::string format, out;
    } cases[] = {
        {"", "2021/03/05 07:08:09"},
        {"yy-M-d", "21-3-5"},
        {"h:m:s hh:mm:ss", "h:m:s 07:08:09"}, // the padded token wins; the single one stays
        {"yyyyyy", "2021yy"},
        {"\x83\x4DM", "\x83\x4D"
                      "3"}, // never inside a double-byte character
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileTime(date, c.format, Sjis), c.out) << c.format;
}

// Pins the clock for every test built on this fixture so date and unixtime have known results.
class VarFunctionsEngine : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetUnixTimeSource([] { return int64_t(1614945600); }); // 2021-03-05 12:00:00 UTC
    }
    void TearDown() override {
        // Clears the fixed time source before the base teardown, so the next test does not inherit
        // it.
        SetUnixTimeSource({});
        EngineFixture::TearDown();
    }
    // Stores the script as main.iet in the fixture's files and boots the engine, which runs it.
    void RunScript(const std::string& script) {
        m_files["main.iet"] = script;
        Boot();
    }
};

TEST_F(VarFunctionsEngine, StringAndArrayFunctions) {
    const std::string hyo = kSjisWithBackslash;
    RunScript("[var name=t.d data=x system=length source=abc]\n"
              "[var name=t.len0 system=length source=a" +
              hyo +
              "b]\n"
              "[var name=t.len1 system=length source=a" +
              hyo +
              "b mode=1]\n"
              "[var name=t.len2 system=length source=abc mode=2]\n"
              "[var name=t.find system=find source=\"" +
              hyo +
              "\\\\\" string=\"\\\\\"]\n"
              "[var name=t.sub0 system=substr source=abcdef position=2 length=3]\n"
              "[var name=t.sub1 system=substr source=a" +
              hyo +
              "bc position=1 length=2 mode=1]\n"
              "[var name=t.empty data=keep]\n"
              "[var name=t.empty system=substr source=abc position=2 length=0]\n"
              "[var name=t.bad data=keep]\n"
              "[var name=t.bad system=substr source=abc position=2 length=2]\n"
              "[var name=t.bad system=substr source=abc position=-1 length=1]\n"
              "[var name=t.arr system=explode source=\"a,b\\\\,c,d\"]\n"
              "[var name=t.joined system=implode source=t.arr delimiter=\"; \"]\n"
              "[var name=t.none system=array]\n"
              "[var name=t.nojoin system=implode source=t.none]\n"
              "[var name=t.arr system=explode source=x]\n"
              "[var name=t.gone data=1]\n[var name=t.gone system=delete]\n"
              "[var name=t.ex1 system=var_exist target=t.arr.size]\n"
              "[var name=t.ex2 system=var_exist target=t.gone]\n"
              "[var name=t.ex3 system=var_exist target=t.arr.size local=1]\n"
              "[var name=t.unknown system=no_such_function]\n");
    // When data is given, system is not run: t.d keeps "x" and not the length 3.
    EXPECT_EQ(Var("t.d"), "x");
    // The default mode counts bytes: 'a', two bytes and 'b' give 4; mode=1 counts characters and
    // gives 3; mode=2 gives an empty value.
    EXPECT_EQ(Var("t.len0"), "4");
    EXPECT_EQ(Var("t.len1"), "3");
    EXPECT_EQ(Var("t.len2"), "");
    // find counts in bytes: the two bytes of the character place the backslash at 2.
    EXPECT_EQ(Var("t.find"), "2");
    // Positions start at 0: position 2 length 3 of "abcdef" takes "cde".
    EXPECT_EQ(Var("t.sub0"), "cde");
    // With mode=1, position and length count characters: position 1 is the double-byte character
    // and length 2 takes it and 'b'.
    EXPECT_EQ(Var("t.sub1"), hyo + "b");
    // A length of 0 is valid and replaces "keep" with an empty value.
    EXPECT_EQ(Var("t.empty"), "");
    // A range running past the end (2 + 2 > 3) and a negative position are each refused; t.bad
    // keeps its value and each logs one message.
    EXPECT_EQ(Var("t.bad"), "keep");
    EXPECT_EQ(LogCount(Message(kMsgSubstrTooLong)), 1) << m_log;
    EXPECT_EQ(LogCount(Message(kMsgSubstrNegative)), 1) << m_log;
    // The escaped comma stayed inside the second element, and implode puts the delimiter only
    // between elements.
    EXPECT_EQ(Var("t.joined"), "a; b,c; d");
    // array creates an empty array of size 0, and imploding it gives an empty string.
    EXPECT_EQ(Var("t.none.size"), "0");
    EXPECT_EQ(Var("t.nojoin"), "");
    // A new explode replaces the whole array.
    EXPECT_EQ(Var("t.arr.size"), "1");
    EXPECT_EQ(Var("t.arr.0"), "x");
    // The third element of the earlier array is gone, not left behind the new size.
    EXPECT_EQ(m_engine->GetVariables().Find("t.arr.2"), nullptr);
    // Reading a deleted variable gives an empty value.
    EXPECT_EQ(Var("t.gone"), "");
    EXPECT_EQ(Var("t.ex1"), "1");
    EXPECT_EQ(Var("t.ex2"), "0");
    EXPECT_EQ(Var("t.ex3"), "0"); // no call active
    // An unknown function name leaves the target variable uncreated.
    EXPECT_EQ(m_engine->GetVariables().Find("t.unknown"), nullptr);
}

TEST_F(VarFunctionsEngine, ForgedArraySizeIsRefused) {
    RunScript(
        "[var name=t.a.size data=2000000000]\n[var name=t.j data=keep]\n[var name=t.j system=implode source=t.a]\n");
    // implode refuses the forged size of 2000000000: t.j keeps its value and one bad-parameter
    // message is logged.
    EXPECT_EQ(Var("t.j"), "keep");
    EXPECT_EQ(LogCount(Message(kMsgBadParameter)), 1) << m_log;
}

TEST_F(VarFunctionsEngine, RandomStaysInItsRange) {
    std::string script;
    // Thirty draws per case, for min equal to max, a range crossing zero, no bounds, and min
    // greater than max.
    for (int i = 0; i < 30; ++i) {
        script += "[var name=t.five" + std::to_string(i) + " system=random min=5 max=5]\n";
        script += "[var name=t.r" + std::to_string(i) + " system=random min=-3 max=4]\n";
        script += "[var name=t.g" + std::to_string(i) + " system=random]\n";
        script += "[var name=t.odd" + std::to_string(i) + " system=random min=9 max=2]\n";
    }
    RunScript(script);
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(Var("t.five" + n), "5");
        const int r = std::stoi(Var("t.r" + n));
        EXPECT_TRUE(r >= -3 && r <= 4) << r;
        for (const char* plain : {"t.g", "t.odd"}) {
            const int g = std::stoi(Var(plain + n));
            // With no bounds, and with min above max, the result falls in 0 to 65535.
            EXPECT_TRUE(g >= 0 && g <= 65535) << g;
        }
    }
}

TEST_F(VarFunctionsEngine, EncodingsDatesAndSystem) {
    CDynamicVariables& config = CDynamicVariables::Instance();
    // What boot stores for the command line -clock fixed "a b" -headless: the parsed map, not the text.
    config.SetValue("ApplicationArguments",
                    CDynamicVariables::TStringMap{{"clock", "fixed"}, {"0", "a b"}, {"headless", ""}});
    // screen_width reads this value, and screen_height, which has no setting here, reads 600.
    config.SetValue("ini.Width", int32_t(1280));
    config.SetValue("ini.DebugLevel", int32_t(2));
    m_engine->SetDebugLevel(2);
    // "あ" in Shift_JIS, EUC-JP and UTF-8.
    RunScript("[var name=t.u system=to_utf8 source=\x82\xA0]\n"
              "[var name=t.s system=to_sjis source=\"\xE3\x81\x82 \"]\n"
              "[var name=t.e system=convert_encoding from=sjis to=euc source=\x82\xA0]\n"
              "[var name=t.c data=keep]\n"
              "[var name=t.c system=convert_encoding source=x]\n"
              "[var name=t.c system=convert_encoding to=utf8]\n"
              "[var name=t.c system=convert_encoding to=latin1 source=x]\n"
              "[var name=t.h system=hmac_sha1_base64 message=abc key=1234567890123456789]\n"
              "[var name=t.epoch system=date unixtime=0]\n"
              "[var name=t.now system=date]\n"
              "[var name=t.unix system=unixtime]\n"
              "[var name=t.os system=os]\n"
              "[var name=t.w system=screen_width]\n"
              "[var name=t.hgt system=screen_height]\n"
              "[var name=t.args system=get_exe_parameter]\n"
              "[var name=t.hasHeadless system=var_exist target=t.args.headless]\n"
              "[var name=t.layers system=get_layer_info]\n");
    EXPECT_EQ(Var("t.u"), "\xE3\x81\x82");
    EXPECT_EQ(Var("t.s"), "\x82\xA0 ");
    EXPECT_EQ(Var("t.e"), "\xA4\xA2");
    // Three failing calls, with no target encoding, with no source and with the unknown target
    // latin1, each log their own message and leave "keep".
    EXPECT_EQ(Var("t.c"), "keep");
    EXPECT_EQ(LogCount(Message(kMsgNoTargetEncoding)), 1) << m_log;
    EXPECT_EQ(LogCount(Message(kMsgNoSource)), 1) << m_log;
    EXPECT_EQ(LogCount(Message(kMsgBadTargetEncoding)), 1) << m_log;
    // The key has 19 characters, below 20, so the result is empty, as with the short keys in the
    // oracle test.
    EXPECT_EQ(Var("t.h"), "");
    const char* fields[] = {"year", "month", "day", "hour", "minute", "second"};
    const char* epoch[] = {"1970", "1", "1", "0", "0", "0"};
    const char* now[] = {"2021", "3", "5", "12", "0", "0"};
    // Fields are unpadded: unixtime 0 gives 1970-1-1 0:0:0, and the fixed clock gives 2021-3-5
    // 12:0:0.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Var(std::string("t.epoch.") + fields[i]), epoch[i]);
        EXPECT_EQ(Var(std::string("t.now.") + fields[i]), now[i]);
    }
    EXPECT_EQ(Var("t.unix"), "1614945600");
    // os reports windows in this test on any host.
    EXPECT_EQ(Var("t.os"), "windows");
    EXPECT_EQ(Var("t.w"), "1280");
    EXPECT_EQ(Var("t.hgt"), "600");
    // The argument map becomes an array named by its keys: "0" holds the positional argument, and
    // "headless" exists even with an empty value.
    EXPECT_EQ(Var("t.args.clock"), "fixed");
    EXPECT_EQ(Var("t.args.0"), "a b");
    EXPECT_EQ(Var("t.hasHeadless"), "1");
    // get_layer_info is not available and logs one message.
    EXPECT_EQ(LogCount(Message(kMsgNotAvailable)), 1) << m_log;
    // Every pending function name is still known to IsVarFunction.
    for (std::string_view pending : PendingVarFunctions())
        EXPECT_TRUE(IsVarFunction(pending)) << pending;
}

TEST_F(VarFunctionsEngine, ExplodeWithoutATargetIsRefusedAndErasesNothing) {
    // Covers an empty name and no name at all; the log is cleared each round, so each run must log
    // exactly one bad-parameter message.
    for (const char* target : {" name=\"\"", ""}) {
        m_engine->GetVariables().SetString("g.progress", "chapter3");
        m_engine->GetVariables().SetString("t.keep", "1");
        m_log.clear();
        RunScript(std::string("[var system=explode source=a,b") + target + "]\n");
        EXPECT_EQ(Var("g.progress"), "chapter3") << target;
        EXPECT_EQ(Var("t.keep"), "1") << target;
        // The refused explode creates no size element under an empty name.
        EXPECT_EQ(Var(".size"), "") << target;
        EXPECT_EQ(LogCount(Message(kMsgBadParameter)), 1) << m_log;
    }
}

TEST_F(VarFunctionsEngine, ExeParametersWithoutACommandLineSetNothing) {
    // Boot always stores the map; a registry without it (a tool, a test) must not end the process either.
    RunScript("[var name=t.args data=untouched]\n[var name=t.args system=get_exe_parameter]\n");
    // With no ApplicationArguments entry, the target keeps its earlier value.
    EXPECT_EQ(Var("t.args"), "untouched");
}

TEST_F(VarFunctionsEngine, DateBeforeTheEpoch) {
    // One second before the epoch is 1969-12-31 23:59:59.
    RunScript("[var name=t.d system=date unixtime=-1]\n");
    EXPECT_EQ(Var("t.d.year"), "1969");
    EXPECT_EQ(Var("t.d.month"), "12");
    EXPECT_EQ(Var("t.d.day"), "31");
    EXPECT_EQ(Var("t.d.second"), "59");
}

// Game files in a folder of their own, made the current folder for the test.
class VarFunctionsFiles : public VarFunctionsEngine {
protected:
    // Each run gets its own temporary folder with a save subfolder, made the current folder;
    // caches are cleared so files from an earlier test are not seen.
    void SetUp() override {
        VarFunctionsEngine::SetUp();
        m_previous = std::filesystem::current_path();
        m_root = std::filesystem::path(::testing::TempDir()) / ("varfuncs_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root / "save");
        std::filesystem::current_path(m_root);
        ClearFileCaches();
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("GameDataPath", m_root.string());
        config.SetValue("SaveDataPath", (m_root / "save").string());
    }
    void TearDown() override {
        // The earlier current folder comes back before the temporary folder is removed, and the
        // pack path and caches are reset for the next test.
        std::filesystem::current_path(m_previous);
        CPackFile::SetPrimaryPackPath("");
        ClearFileCaches();
        std::filesystem::remove_all(m_root);
        VarFunctionsEngine::TearDown();
    }
    void Write(const std::filesystem::path& path, const std::string& content) {
        // Binary mode writes the bytes unchanged, so the CRC checks see exactly this content.
        std::ofstream(path, std::ios::binary) << content;
    }
    std::filesystem::path m_previous, m_root;
};

TEST_F(VarFunctionsFiles, CrcExistenceAndUpdateTime) {
    Write(m_root / "abc.txt", "abc");
    Write(m_root / "save" / "slot.dat", "1");
    std::filesystem::create_directories(m_root / "save" / "sub");
    Write(m_root / "save" / "sub" / "slot2.dat", "2");
    std::string error;
    // data.pfs is reached as the folder data, and root.pfs becomes the primary pack whose files
    // are reached without a prefix.
    ASSERT_TRUE(CPackWriter::WriteFile((m_root / "data.pfs").string(), {{"x.txt", "", {'x'}}}, {}, error)) << error;
    ASSERT_TRUE(CPackWriter::WriteFile((m_root / "root.pfs").string(), {{"y.txt", "", {'y'}}}, {}, error)) << error;
    CPackFile::SetPrimaryPackPath((m_root / "root.pfs").string()); // as the boot sets it: a full path
    // Three and a half pieces of 1 MiB.
    std::string big;
    std::mt19937 random(7);
    // 7 << 19 is 3,670,016 bytes, that is 3.5 times 1,048,576.
    for (size_t i = 0; i < (7u << 19); ++i)
        big += static_cast<char>(random());
    Write(m_root / "big.bin", big);
    const auto stamp = std::chrono::sys_seconds{std::chrono::seconds{1614945600}}; // 5 March 2021, 12:00 UTC
    // Gives slot.dat the same instant as the fixed clock, so its formatted update time is known.
    std::filesystem::last_write_time(m_root / "save" / "slot.dat", std::chrono::file_clock::from_sys(stamp));

    RunScript("[var name=t.crc system=file_crc file=abc.txt]\n"
              "[var name=t.caps system=file_crc file=abc.txt caps=1]\n"
              "[var name=t.zx system=file_crc file=abc.txt zerox=1 caps=0]\n"
              "[var name=t.big system=file_crc file=big.bin]\n"
              "[var name=t.none data=keep]\n[var name=t.none system=file_crc file=missing.bin]\n"
              "[var name=t.e1 system=file_exists file=abc.txt]\n"
              "[var name=t.e2 system=file_exist file=slot.dat]\n"
              "[var name=t.e3 system=file_exists file=slot.dat save=1]\n"
              "[var name=t.e4 system=file_exists file=abc.txt]\n"
              // Missing from the game data first, then found in the save folder all the same.
              "[var name=t.e5 system=file_exists file=sub/slot2.dat]\n"
              "[var name=t.e6 system=file_exists file=SUB/slot2.dat save=1]\n"
              "[var name=t.e7 system=file_exists file=abc.txt save=1]\n"
              "[var name=t.e8 system=file_exists file=data/x.txt]\n"
              "[var name=t.e9 system=file_exists file=data/x.txt save=1]\n"
              "[var name=t.e10 system=file_exists file=y.txt]\n"
              "[var name=t.e11 system=file_exists file=y.txt save=1]\n"
              "[var name=t.t1 system=file_update_time file=slot.dat format=yy-M-d]\n"
              "[var name=t.t2 data=keep]\n[var name=t.t2 system=file_update_time file=gone.dat]\n"
              "[var name=t.t3 system=file_update_time file=gone.dat noexist=never]\n");
    // The CRC is lowercase hex by default, caps=1 makes it uppercase and zerox=1 adds "0x".
    EXPECT_EQ(Var("t.crc"), "352441c2");
    EXPECT_EQ(Var("t.caps"), "352441C2");
    EXPECT_EQ(Var("t.zx"), "0x352441c2");
    const std::string oracle =
        Python("import zlib\nprint('%x' % zlib.crc32(open('" + (m_root / "big.bin").string() + "', 'rb').read()))\n");
    // Python's print adds the newline.
    EXPECT_EQ(Var("t.big") + "\n", oracle);
    // A missing file clears the target instead of leaving "keep".
    EXPECT_EQ(Var("t.none"), "");
    EXPECT_EQ(Var("t.e1"), "1");
    // slot.dat is only in the save folder, so without save=1 it is not found.
    EXPECT_EQ(Var("t.e2"), "0");
    EXPECT_EQ(Var("t.e3"), "1");
    EXPECT_EQ(Var("t.e4"), "1");
    EXPECT_EQ(Var("t.e5"), "0");
    // In the save folder the folder name matches in any ASCII case: SUB finds sub.
    EXPECT_EQ(Var("t.e6"), "1");
    EXPECT_EQ(Var("t.e7"), "0"); // neither loose game files
    // data/x.txt is found inside data.pfs.
    EXPECT_EQ(Var("t.e8"), "1");
    EXPECT_EQ(Var("t.e9"), "0"); // nor the game's packs
    // y.txt is found in the primary pack without a folder prefix.
    EXPECT_EQ(Var("t.e10"), "1");
    EXPECT_EQ(Var("t.e11"), "0");
    // yy-M-d gives the unpadded month and day of slot.dat's time.
    EXPECT_EQ(Var("t.t1"), "21-3-5");
    // With no noexist, a missing file gives an empty value.
    EXPECT_EQ(Var("t.t2"), "");
    // noexist supplies the value for a missing file.
    EXPECT_EQ(Var("t.t3"), "never");
}

} // namespace
} // namespace orvinta::test
