// The `var` tag's built-in functions. Each function reads its parameters from the block and writes its result into
// the variable `name`; bad input is reported at level 1 and leaves `name` unchanged.
#include "engine/VarFunctions.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include "config/CDynamicVariables.h"
#include "encoding/Ascii.h"
#include "encoding/Encoding.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/EngineMessages.h"
#include "engine/TagParams.h"
#include "fs/COrvintaPackFile.h"
#include "fs/FileHelpers.h"

namespace orvinta {

namespace {

using TFunction = void (*)(COrvinta& engine, const CScriptBlock& block, const std::string& name);

COrvintaVariables& Vars(COrvinta& engine) {
    return engine.GetVariables();
}

// ---- time and random ----

std::mutex s_timeLock;
// When set, answers every UnixNow call in place of the system clock; it is read and written only
// under s_timeLock.
TUnixTimeSource s_timeSource;

// Seconds since the Unix epoch. The source is called while s_timeLock is held, so it must not call
// SetUnixTimeSource; the system clock is read after the lock is released.
int64_t UnixNow() {
    {
        std::lock_guard lock(s_timeLock);
        if (s_timeSource)
            return s_timeSource();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Guards Generator for NextEngineRandom and SeedEngineRandom.
std::mutex s_randomLock;
// Seeded once, on first use, from UnixNow, so a time source set before the first random number
// fixes the sequence; SeedEngineRandom reseeds it later.
std::mt19937& Generator() {
    static std::mt19937 generator(static_cast<uint32_t>(UnixNow()));
    return generator;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647 and -3000000000 becomes
// -2147483648.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- variables ----

void FnVarExist(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // With local on, only the top frame is searched, and no frame at all gives 0; otherwise the
    // answer is what vars.Find finds. The result is always 1 or 0.
    COrvintaVariables& vars = Vars(engine);
    const std::string& target = block.GetParameter("target");
    bool found;
    if (ParamFlag(block, "local")) {
        COrvintaVariables* frame = vars.GetTopFrame();
        found = frame && frame->Find(target);
    } else {
        found = vars.Find(target) != nullptr;
    }
    vars.SetInt(name, found ? 1 : 0);
}

// Removes the variable named by the name parameter itself; the block's other parameters are not
// read.
void FnDelete(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).Erase(name);
}

// Sets only name.size to 0; members name.0 and up that already exist stay, but implode, which goes
// by size, no longer reaches them.
void FnArray(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetInt(name + ".size", 0);
}

// The base value is in 0..65535. With both bounds, the span is computed in 64 bits, so min
// -2147483648 and max 2147483647 still give a positive span. For min 3 and max 5 the span is 3,
// and a base value of 7 gives 3 + 7 % 3 = 4. When only one bound is given, the plain base value is
// stored.
void FnRandom(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    int64_t g = NextEngineRandom();
    if (block.HasParameter("min") && block.HasParameter("max")) {
        int64_t low = ParamInt(block, "min");
        int64_t span = int64_t(ParamInt(block, "max")) - low + 1;
        // A range without values (max below min) falls back to the plain generator value.
        if (span > 0)
            g = low + g % span;
    }
    Vars(engine).SetInt(name, ClampToInt32(g));
}

// ---- strings ----

void FnLength(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // Mode 0 or absent counts bytes, and mode 1 counts characters of the current text mode; any
    // other mode leaves name unchanged without a message.
    const std::string& source = block.GetParameter("source");
    const std::string& mode = block.GetParameter("mode");
    if (mode.empty() || mode == "0")
        Vars(engine).SetInt(name, ClampToInt32(int64_t(source.size())));
    else if (mode == "1")
        Vars(engine).SetInt(name, ClampToInt32(int64_t(CountCharacters(source, GetTextMode()))));
}

// The result is a byte offset, or -1 when string does not occur; an empty string gives 0.
void FnFind(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    int64_t position = FindText(block.GetParameter("source"), block.GetParameter("string"), GetTextMode());
    Vars(engine).SetInt(name, ClampToInt32(position));
}

// The range is checked in bytes against the source even in mode 1. For source abcdef, position 2
// and length 3 give cde, while position 4 and length 3 fail because 7 exceeds 6. The int32
// parameters cannot overflow the 64-bit sum. Other modes store nothing.
void FnSubstr(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    const std::string& source = block.GetParameter("source");
    const int64_t position = ParamInt(block, "position");
    const int64_t length = ParamInt(block, "length");
    if (position < 0 || length < 0) {
        engine.LogBlock(1, block, kMsgSubstrNegative);
        return;
    }
    if (position + length > int64_t(source.size())) {
        engine.LogBlock(1, block, kMsgSubstrTooLong);
        return;
    }
    const std::string& mode = block.GetParameter("mode");
    if (mode.empty() || mode == "0") {
        Vars(engine).SetString(name, source.substr(size_t(position), size_t(length)));
    } else if (mode == "1") {
        // Mode 1 counts position and length in characters, walking from the first byte; both walks
        // stop at the end of the source, so the result may be shorter than length.
        const ETextMode textMode = GetTextMode();
        size_t start = 0;
        for (int64_t i = 0; i < position && start < source.size(); ++i)
            start += CharLengthAt(textMode, source, start);
        size_t end = start;
        for (int64_t i = 0; i < length && end < source.size(); ++i)
            end += CharLengthAt(textMode, source, end);
        Vars(engine).SetString(name, source.substr(start, end - start));
    }
}

void FnImplode(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    COrvintaVariables& vars = Vars(engine);
    const std::string& source = block.GetParameter("source");
    // An absent delimiter means a comma, while a present but empty one joins with nothing.
    const std::string delimiter = block.HasParameter("delimiter") ? block.GetParameter("delimiter") : ",";
    const int64_t size = vars.GetInt(source + ".size");
    // A size beyond the number of variables that exist cannot name a real array; joining it would only build a
    // huge string of delimiters.
    const COrvintaVariables* frame = vars.GetTopFrame();
    // A size of 0 or below joins nothing and stores an empty string. For example, a.size 3 with
    // members x, y and z gives x,y,z.
    if (size > int64_t(vars.GetMap().size() + (frame ? frame->GetMap().size() : 0))) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    std::string text;
    for (int64_t i = 0; i < size; ++i) {
        if (i > 0)
            text += delimiter;
        text += vars.GetString(source + "." + std::to_string(i));
    }
    vars.SetString(name, std::move(text));
}

// Replaces the array `name` (its callers refuse an empty name: erasing "" would erase every variable but `s.`).
void StoreArray(COrvintaVariables& vars, const std::string& name, const std::vector<std::string>& items) {
    assert(!name.empty());
    vars.Erase(name);
    // Members are numbered from 0, as implode reads them, and the size is written after them.
    for (size_t i = 0; i < items.size(); ++i)
        vars.SetString(name + "." + std::to_string(i), items[i]);
    vars.SetInt(name + ".size", ClampToInt32(int64_t(items.size())));
}

void FnExplode(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // An empty name is refused here because StoreArray asserts against it.
    if (name.empty()) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    // Defaults apply only when a parameter is absent: the delimiter is a comma and the escape is a
    // backslash. With these, a,b\,c becomes the two items a and b,c.
    const std::string delimiter = block.HasParameter("delimiter") ? block.GetParameter("delimiter") : ",";
    const std::string escape = block.HasParameter("escape") ? block.GetParameter("escape") : "\\";
    StoreArray(Vars(engine), name, ExplodeText(block.GetParameter("source"), delimiter, escape, GetTextMode()));
}

// ---- encodings ----

void FnConvertEncoding(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // Both to and source must be present. An absent from reaches ConvertEncodingByName as an empty
    // string, and a failed conversion stores nothing.
    if (!block.HasParameter("to")) {
        engine.LogBlock(1, block, kMsgNoTargetEncoding);
        return;
    }
    if (!block.HasParameter("source")) {
        engine.LogBlock(1, block, kMsgNoSource);
        return;
    }
    auto converted =
        ConvertEncodingByName(block.GetParameter("source"), block.GetParameter("from"), block.GetParameter("to"));
    if (!converted) {
        engine.LogBlock(1, block, kMsgBadTargetEncoding);
        return;
    }
    Vars(engine).SetString(name, std::move(*converted));
}

void FnToUtf8(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, SjisToUtf8(block.GetParameter("source")));
}

void FnToSjis(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, Utf8ToSjis(block.GetParameter("source")));
}

void FnCharacterReference(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, CharacterReferenceToUtf8(block.GetParameter("source")));
}

void FnUrlEncode(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, UrlEncode(block.GetParameter("source")));
}

void FnUrlDecode(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, UrlDecode(block.GetParameter("source")));
}

void FnBase64Encode(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    Vars(engine).SetString(name, Base64Encode(block.GetParameter("source")));
}

void FnHmacSha1Base64(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // An empty result comes back when the key is shorter than 20 bytes or HMAC fails.
    Vars(engine).SetString(name, HmacSha1Base64(block.GetParameter("message"), block.GetParameter("key")));
}

// ---- date and system ----

void FnDate(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    using namespace std::chrono;
    // The instant is taken as UTC with no time-zone shift, and unixtime is read as a 32-bit value.
    // floor<days> puts -1 on the day before the epoch at 23:59:59 rather than at a negative time
    // of day.
    const int64_t unixTime = block.HasParameter("unixtime") ? ParamInt(block, "unixtime") : UnixNow();
    const sys_seconds instant{seconds{unixTime}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{instant - day};
    COrvintaVariables& vars = Vars(engine);
    vars.SetInt(name + ".year", int(date.year()));
    vars.SetInt(name + ".month", int(unsigned(date.month())));
    vars.SetInt(name + ".day", int(unsigned(date.day())));
    vars.SetInt(name + ".hour", int(time.hours().count()));
    vars.SetInt(name + ".minute", int(time.minutes().count()));
    vars.SetInt(name + ".second", int(time.seconds().count()));
}

void FnUnixTime(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    // Clamped, so a clock past the 32-bit range stores 2147483647.
    Vars(engine).SetInt(name, ClampToInt32(UnixNow()));
}

// Scenarios tell the desktop build from others by this name, so the desktop build keeps it on every host.
void FnOs(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetString(name, "windows");
}

// Absent keys and values of 0 or below give the fallback, so an ini.Width of 0 reports 800.
int32_t ConfigInt(const char* key, int32_t fallback) {
    CDynamicVariables& config = CDynamicVariables::Instance();
    if (!config.Has(key))
        return fallback;
    const int32_t value = config.GetInt(key);
    return value > 0 ? value : fallback;
}

void FnScreenWidth(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetInt(name, ConfigInt("ini.Width", 800));
}

void FnScreenHeight(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetInt(name, ConfigInt("ini.Height", 600));
}

// The window's own state: 1 while it covers the screen or is minimised.
void FnFullScreen(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetInt(name, engine.GetWindow().IsFullScreen() ? 1 : 0);
}

void FnMinimize(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    Vars(engine).SetInt(name, engine.GetWindow().IsMinimized() ? 1 : 0);
}

std::string ConfigString(const char* key) {
    CDynamicVariables& config = CDynamicVariables::Instance();
    // Empty when the key is absent.
    return config.Has(key) ? config.GetString(key) : std::string();
}

// The parsed command line is a map (option name or positional number -> value): each entry becomes the member
// `name.`<key>, so `-clock fixed "a b"` gives name.clock = fixed and name.0 = a b.
void FnGetExeParameter(COrvinta& engine, const CScriptBlock&, const std::string& name) {
    // Nothing is written when ApplicationArguments is absent or does not hold a string map;
    // members from an earlier call are not removed.
    const CDynamicVariables::TValue* value = CDynamicVariables::Instance().Find("ApplicationArguments");
    const auto* arguments = value ? std::get_if<CDynamicVariables::TStringMap>(value) : nullptr;
    if (!arguments)
        return;
    COrvintaVariables& vars = Vars(engine);
    for (const auto& [key, text] : *arguments)
        vars.SetString(name + "." + key, text);
}

// ---- files ----

void FnFileExists(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    const std::string& file = block.GetParameter("file");
    bool exists;
    if (ParamFlag(block, "save")) {
        // The file is looked for in the save folder itself. Switching the process's current folder there for the
        // test would let the game's packs and the cache of names missing from the game data answer for the save
        // folder, and would send relative opens of other threads (image loads) to the wrong folder meanwhile.
        std::string saveFolder = ConfigString("SaveDataPath");
        // A backslash is appended only when the folder lacks a trailing separator. An empty folder
        // or file name gives 0 without touching the file system.
        if (!saveFolder.empty() && saveFolder.back() != '/' && saveFolder.back() != '\\')
            saveFolder += '\\';
        exists = !saveFolder.empty() && !file.empty() && LooseFileExists(saveFolder + file, GetTextMode());
    } else {
        // Game files are looked up through the pack-aware check.
        exists = GameFileExists(file);
    }
    Vars(engine).SetInt(name, exists ? 1 : 0);
}

void FnFileUpdateTime(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    // The file is always taken from the save folder, joined here with '/'; an empty save folder
    // leaves a plain relative name.
    std::string path = ConfigString("SaveDataPath");
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += block.GetParameter("file");
    std::tm date{};
    const ETextMode mode = GetTextMode();
    // A 0 result from GetFileTime stores the noexist text, which is empty when that parameter is
    // absent.
    if (GetFileTime(path, mode, &date) == 0)
        Vars(engine).SetString(name, block.GetParameter("noexist"));
    else
        Vars(engine).SetString(name, FormatFileTime(date, block.GetParameter("format"), mode));
}

void FnFileCrc(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    COrvintaPackFile file;
    // A file that cannot be opened gives an empty string.
    if (file.Open(block.GetParameter("file"))) {
        Vars(engine).SetString(name, std::string());
        return;
    }
    // The file is read in 1 MiB pieces, so a file of any size needs only this buffer.
    std::vector<uint8_t> piece(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const size_t n = file.Read(piece.data(), piece.size());
        if (n == 0)
            break;
        crc = crc32(crc, piece.data(), static_cast<uInt>(n));
    }
    char text[16];
    const char* format = ParamFlag(block, "caps") ? "%lX" : "%lx";
    // Masking to 32 bits keeps a wider uLong to the CRC value. The hex has no leading zeros: a CRC
    // of 0xABCD gives abcd, gives ABCD with caps, and gives 0xabcd with zerox.
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(crc & 0xFFFFFFFFu));
    Vars(engine).SetString(name, (ParamFlag(block, "zerox") ? "0x" : "") + std::string(text));
}

// ---- functions of subsystems that are not built yet ----

void FnPending(COrvinta& engine, const CScriptBlock& block, const std::string&) {
    // name is left unchanged.
    engine.LogBlock(2, block, kMsgNotAvailable);
}

// These names answer with FnPending until a subsystem registers a function of the same name, which
// RunVarFunction tries first.
const char* const s_pendingNames[] = {
    "get_message_layer_width",
    "get_message_layer_height",
    "get_message_layer_line_width",
    "get_message_tags",
    "get_backlog_size",
    "get_backlog_tags",
    "get_layer_info",
    "get_sound_info",
    "get_font",
};

const std::unordered_map<std::string_view, TFunction>& Table() {
    // Built once on first call; the string_view keys point at string literals, which live for the
    // whole program. file_exist and file_exists share one function.
    static const std::unordered_map<std::string_view, TFunction> table = [] {
        std::unordered_map<std::string_view, TFunction> t = {
            {"var_exist", &FnVarExist},
            {"delete", &FnDelete},
            {"array", &FnArray},
            {"random", &FnRandom},
            {"length", &FnLength},
            {"find", &FnFind},
            {"substr", &FnSubstr},
            {"implode", &FnImplode},
            {"explode", &FnExplode},
            {"convert_encoding", &FnConvertEncoding},
            {"to_utf8", &FnToUtf8},
            {"to_sjis", &FnToSjis},
            {"character_reference_to_utf8", &FnCharacterReference},
            {"url_encode", &FnUrlEncode},
            {"url_decode", &FnUrlDecode},
            {"base64_encode", &FnBase64Encode},
            {"hmac_sha1_base64", &FnHmacSha1Base64},
            {"date", &FnDate},
            {"unixtime", &FnUnixTime},
            {"os", &FnOs},
            {"screen_width", &FnScreenWidth},
            {"screen_height", &FnScreenHeight},
            {"fullscreen", &FnFullScreen},
            {"minimize", &FnMinimize},
            {"file_exists", &FnFileExists},
            {"file_exist", &FnFileExists},
            {"file_update_time", &FnFileUpdateTime},
            {"file_crc", &FnFileCrc},
            {"get_exe_parameter", &FnGetExeParameter},
        };
        // emplace does not replace an entry already present, so a pending name can never hide a
        // built-in one.
        for (const char* pending : s_pendingNames)
            t.emplace(pending, &FnPending);
        return t;
    }();
    return table;
}

// Replaces every occurrence of `token` that starts on a character boundary.
bool ReplaceToken(std::string& text, std::string_view token, const std::string& value, ETextMode mode) {
    std::string out;
    bool found = false;
    // A match is tried only at character starts, so a token matching the trailing byte of a
    // multibyte character is not replaced. For hh:mm with token hh and value 07, the text becomes
    // 07:mm.
    for (size_t pos = 0; pos < text.size();) {
        if (text.compare(pos, token.size(), token) == 0) {
            out += value;
            pos += token.size();
            found = true;
            continue;
        }
        const size_t n = CharLengthAt(mode, text, pos);
        out.append(text, pos, n);
        pos += n;
    }
    // text is rewritten only when something matched, and the result tells FormatFileTime whether
    // to try the shorter token.
    if (found)
        text = std::move(out);
    return found;
}

// Two-digit mode pads to at least two digits, so 5 gives 05 and 123 stays 123; otherwise 5 gives
// 5.
std::string Digits(int value, bool twoDigits) {
    char text[16];
    std::snprintf(text, sizeof text, twoDigits ? "%02d" : "%d", value);
    return text;
}


// Writes one to three bytes, so code must be below 0x10000; CharacterReferenceToUtf8 keeps its
// code in 16 bits for this. For 0xE9 it writes C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

// Functions registered by subsystems above the engine; they win over the table.
std::map<std::string, TVarFunction, std::less<>>& Registered() {
    // std::less<> lets find and count take a string_view without building a string.
    static std::map<std::string, TVarFunction, std::less<>> registered;
    return registered;
}

// An empty function removes the registration, so the table entry of that name, if any, answers
// again.
void RegisterVarFunction(std::string_view name, TVarFunction function) {
    if (function)
        Registered()[std::string(name)] = std::move(function);
    else if (auto it = Registered().find(name); it != Registered().end())
        Registered().erase(it);
}

// Returns false when system names no function in either place; the result goes into the variable
// given by the name parameter. A registered function is chosen first even when the table has the
// same name.
bool RunVarFunction(COrvinta& engine, const CScriptBlock& block) {
    if (auto it = Registered().find(block.GetParameter("system")); it != Registered().end()) {
        // A copy: the function may register again while it runs.
        TVarFunction function = it->second;
        function(engine, block, block.GetParameter("name"));
        return true;
    }
    const auto& table = Table();
    const auto it = table.find(block.GetParameter("system"));
    if (it == table.end())
        return false;
    it->second(engine, block, block.GetParameter("name"));
    return true;
}

// True also for the pending names, which only report that they are unavailable.
bool IsVarFunction(std::string_view system) {
    return Table().count(system) != 0 || Registered().count(system) != 0;
}

// Lists the pending names that still have no registered replacement, in the order of
// s_pendingNames.
std::vector<std::string_view> PendingVarFunctions() {
    std::vector<std::string_view> names;
    for (const char* name : s_pendingNames)
        if (Registered().count(std::string_view(name)) == 0)
            names.emplace_back(name);
    return names;
}

// An empty source returns UnixNow to the system clock.
void SetUnixTimeSource(TUnixTimeSource source) {
    std::lock_guard lock(s_timeLock);
    s_timeSource = std::move(source);
}

// Uniform in 0..65535 inclusive; the lock serialises access to the shared generator.
uint32_t NextEngineRandom() {
    std::lock_guard lock(s_randomLock);
    return std::uniform_int_distribution<uint32_t>(0, 65535)(Generator());
}

// The same seed gives the same following numbers.
void SeedEngineRandom(uint32_t seed) {
    std::lock_guard lock(s_randomLock);
    Generator().seed(seed);
}

// Letters, digits and - . _ ~ pass through, and every other byte becomes %XX with uppercase hex,
// so a b gives a%20b. The buffer is first sized for the worst case of three bytes per input byte,
// then cut to what was written.
std::string UrlEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    static const auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
        return table;
    }();
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (plain[b]) {
            *o++ = c;
        } else {
            o[0] = '%';
            o[1] = hex[b >> 4];
            o[2] = hex[b & 15];
            o += 3;
        }
    }
    out.resize(size_t(o - out.data()));
    return out;
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A + becomes a space and %41 becomes A. A % consumes itself and up to two following
    // characters, with hex digits read until the first non-hex one.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            const size_t end = std::min(text.size(), i + 3);
            int value = 0;
            for (size_t j = i + 1; j < end && HexDigitValue(text[j]) >= 0; ++j)
                value = value * 16 + HexDigitValue(text[j]);
            out += static_cast<char>(value);
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Padded output is 4 characters for each started group of 3 bytes.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two leftover bytes are padded with =, so M gives TQ== and Ma gives TWE=.
    if (rest > 0) {
        const uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

std::string HmacSha1Base64(std::string_view message, std::string_view key) {
    // Keys under 20 bytes give an empty string. The SHA-1 digest is 20 bytes, so a success yields
    // 28 base64 characters.
    if (key.size() < 20)
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(std::min<size_t>(key.size(), INT32_MAX)),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
        return std::string();
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string CharacterReferenceToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Both &#65; and &#x41; become A.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            size_t j = i + 2;
            const bool hexadecimal = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hexadecimal)
                ++j;
            const size_t digitsStart = j;
            // The code is accumulated in 16 bits, the range AppendUtf8 can write.
            uint16_t code = 0;
            for (; j < text.size(); ++j) {
                const int digit =
                    hexadecimal ? HexDigitValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (digit < 0)
                    break;
                code = static_cast<uint16_t>(code * (hexadecimal ? 16 : 10) + digit);
            }
            // Without digits, as in &# alone or &#x;, the characters are copied unchanged; with
            // digits, whatever single character follows them is consumed as the terminator.
            if (j > digitsStart) {
                AppendUtf8(out, code);
                // The terminator (normally ';') goes with the reference.
                i = std::min(text.size(), j + 1);
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::vector<std::string> ExplodeText(std::string_view text, std::string_view delimiter, std::string_view escape,
                                     ETextMode mode) {
    // Starts with one empty item, so empty text yields one empty item, and a trailing delimiter
    // yields a final empty item: a, gives a and an empty string.
    std::vector<std::string> items(1);
    for (size_t pos = 0; pos < text.size();) {
        // An escape applies only when a character follows it, and that character is copied as-is
        // even if it starts a delimiter. An escape at the very end is kept as text.
        if (!escape.empty() && text.compare(pos, escape.size(), escape) == 0 && pos + escape.size() < text.size()) {
            pos += escape.size();
            const size_t n = CharLengthAt(mode, text, pos);
            items.back().append(text, pos, n);
            pos += n;
            continue;
        }
        // An empty delimiter never splits.
        if (!delimiter.empty() && text.compare(pos, delimiter.size(), delimiter) == 0) {
            items.emplace_back();
            pos += delimiter.size();
            continue;
        }
        const size_t n = CharLengthAt(mode, text, pos);
        items.back().append(text, pos, n);
        pos += n;
    }
    return items;
}

int64_t FindText(std::string_view text, std::string_view needle, ETextMode mode) {
    // Returns the byte offset of a match that starts on a character boundary; an empty needle
    // returns 0.
    for (size_t pos = 0; pos + needle.size() <= text.size();) {
        if (text.compare(pos, needle.size(), needle) == 0)
            return int64_t(pos);
        if (pos == text.size())
            break;
        pos += CharLengthAt(mode, text, pos);
    }
    return -1;
}

size_t CountCharacters(std::string_view text, ETextMode mode) {
    size_t count = 0;
    // Each step advances by one character's byte length.
    for (size_t pos = 0; pos < text.size(); pos += CharLengthAt(mode, text, pos))
        ++count;
    return count;
}

std::string FormatFileTime(const std::tm& date, std::string_view format, ETextMode mode) {
    // An empty format means yyyy/MM/dd hh:mm:ss.
    std::string text = format.empty() ? std::string("yyyy/MM/dd hh:mm:ss") : std::string(format);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", date.tm_year + 1900);
    // yy is used only when no yyyy occurs, and it gives the last two digits of the year.
    if (!ReplaceToken(text, "yyyy", year, mode))
        ReplaceToken(text, "yy", Digits((date.tm_year + 1900) % 100, true), mode);
    const struct {
        const char* pair;
        int value;
    } fields[] = {
        {"MM", date.tm_mon + 1}, {"dd", date.tm_mday}, {"hh", date.tm_hour}, {"mm", date.tm_min}, {"ss", date.tm_sec}};
    // Each field tries its two-letter token and falls back to the unpadded single letter only when
    // the pair is absent; case tells month (M) from minute (m). Format M/d h:m with tm_mon 2, day
    // 5, hour 7 and minute 9 gives 3/5 7:9.
    for (const auto& field : fields)
        if (!ReplaceToken(text, field.pair, Digits(field.value, true), mode))
            ReplaceToken(text, std::string_view(field.pair, 1), Digits(field.value, false), mode);
    return text;
}

} // namespace orvinta
