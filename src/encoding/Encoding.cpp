/*
 * Converts text between the encoding codes that DetectEncoding reports. TranslateEncoding works
 * through a fixed order of cases: identical codes, two single-pass converters between Shift_JIS
 * and UTF-8, the ISO-2022-JP and ANSI special cases, and then direct engines among Shift_JIS,
 * EUC-JP and JIS. Every other pair goes through UTF-16 by way of ToUnicode and FromUnicode. Pairs
 * it cannot handle return the input unchanged. ConvertEncodingByName puts this behind short script
 * names and falls back to detection when the source name is unknown.
 */
#include "encoding/Encoding.h"

#include "encoding/EncodingCore.h"
#include "encoding/EncodingEngines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace orvinta {

using namespace encoding_core;

namespace {

// On a little-endian machine, little-endian UTF-16 uses the WORD engines and big-endian UTF-16
// uses the cross_WORD ones; a big-endian machine swaps the two.
constexpr bool kMachineIsLittle = std::endian::native == std::endian::little;

// JIS and ISO-2022-JP are first turned into EUC-JP. Codes without a case, such as the UTF-32 ones,
// give an empty string.
std::u16string ToUnicode(std::string_view text, int from) {
    switch (from) {
    case EncodingAnsi:
        return ansi_to_unicode_engine().Convert(text);
    case EncodingSjis:
        return sjis_cp932_to_unicode_engine().Convert(text);
    case EncodingJis:
    case EncodingIso2022Jp: {
        const std::string euc = jis_to_euc_engine().Convert(text);
        return euc_to_unicode_engine().Convert(euc);
    }
    case EncodingEucJp:
        return euc_to_unicode_engine().Convert(text);
    case EncodingUtf8:
        return utf8_to_unicode_engine().Convert(text);
    case EncodingUtf16Be:
        if (kMachineIsLittle)
            return cross_WORD_to_unicode_engine().Convert(text);
        return WORD_to_unicode_engine().Convert(text);
    case EncodingUtf16Le:
        if (kMachineIsLittle)
            return WORD_to_unicode_engine().Convert(text);
        return cross_WORD_to_unicode_engine().Convert(text);
    }
    return {};
}

// There is no ISO-2022-JP case; TranslateEncoding reaches that target only through ToJis and its
// own engine.
std::string FromUnicode(std::u16string_view text, int to) {
    switch (to) {
    case EncodingAnsi:
        return unicode_to_ansi_engine().Convert(text);
    case EncodingSjis:
        return unicode_to_sjis_cp932_engine().Convert(text);
    case EncodingJis: {
        const std::string euc = unicode_to_euc_engine().Convert(text);
        return euc_to_jis_engine().Convert(euc);
    }
    case EncodingEucJp:
        return unicode_to_euc_engine().Convert(text);
    case EncodingUtf8:
        return unicode_to_utf8_engine().Convert(text);
    case EncodingUtf16Be:
        if (kMachineIsLittle)
            return unicode_to_cross_WORD_engine().Convert(text);
        return unicode_to_WORD_engine().Convert(text);
    case EncodingUtf16Le:
        if (kMachineIsLittle)
            return unicode_to_WORD_engine().Convert(text);
        return unicode_to_cross_WORD_engine().Convert(text);
    }
    return {};
}

bool IsFull(int code) { // the encodings that convert both ways with every other one of them
    return code == EncodingSjis || code == EncodingJis || code == EncodingEucJp || code == EncodingUtf8 ||
           code == EncodingUtf16Be || code == EncodingUtf16Le;
}

// Shift_JIS and EUC-JP have direct engines and JIS is copied as it is; every other source makes a
// round trip through UTF-16.
std::string ToJis(std::string_view text, int from) {
    switch (from) {
    case EncodingSjis:
        return sjis_to_jis_engine().Convert(text);
    case EncodingEucJp:
        return euc_to_jis_engine().Convert(text);
    case EncodingJis:
        return std::string(text);
    default:
        return FromUnicode(ToUnicode(text, from), EncodingJis);
    }
}

// Output written through a raw pointer into a string that grows on demand.
class COutBuffer {
public:
    explicit COutBuffer(size_t size) : m_data(size, '\0') {}
    char* Begin() { return m_data.data(); }
    // Makes room for `need` more bytes after `cursor` and returns the cursor, which may have moved.
    char* Ensure(char* cursor, size_t need) {
        // Works with offsets because a resize may move the storage. Example: size 10, used 8, need
        // 5 gives a new size of 20.
        const size_t used = static_cast<size_t>(cursor - m_data.data());
        if (m_data.size() - used >= need)
            return cursor;
        m_data.resize(std::max(m_data.size() * 2, used + need));
        return m_data.data() + used;
    }
    std::string Finish(char* cursor) {
        m_data.resize(static_cast<size_t>(cursor - m_data.data()));
        return std::move(m_data);
    }

private:
    std::string m_data;
};

// Tests eight bytes per step against the high bit of each byte, which works in either byte order,
// then finishes byte by byte; returns the length of the leading run below 0x80.
inline size_t AsciiRun(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// UTF-8 of every double-byte Shift_JIS code, padded to four bytes, with its length.
struct CUtf8Entry {
    char bytes[4];
    uint32_t length;
};

struct CSjisUtf8Table {
    CUtf8Entry entries[60 * 192];
    // Table values below 0x80, 0 included, become "?". The entry is padded to four bytes so the
    // copy in SjisToUtf8 can always move four bytes and then advance by the entry's length.
    CSjisUtf8Table() {
        for (size_t i = 0; i < 60 * 192; ++i) {
            const uint32_t u = kSjisToUnicode[i];
            CUtf8Entry& e = entries[i];
            e = CUtf8Entry{{'?', 0, 0, 0}, 1};
            if (u >= 0x800)
                e = CUtf8Entry{{static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (u & 0x3F)), 0},
                               3};
            else if (u >= 0x80)
                e = CUtf8Entry{{static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F)), 0, 0}, 2};
        }
    }
};

} // namespace

std::string TranslateEncoding(std::string_view text, int from, int to) {
    if (from == to)
        return std::string(text);
    // The fast paths come before everything else, so Shift_JIS and UTF-8 never reach the Unicode
    // round trip.
    if (from == EncodingSjis && to == EncodingUtf8)
        return SjisToUtf8(text);
    if (from == EncodingUtf8 && to == EncodingSjis)
        return Utf8ToSjis(text);
    const int source = from == EncodingIso2022Jp ? EncodingJis : from; // read like JIS
    // The ISO-2022-JP target needs a full source, which goes to JIS first; a non-full source comes
    // back unchanged.
    if (to == EncodingIso2022Jp) {
        if (!IsFull(from))
            return std::string(text);
        return jis_to_iso2022jp_engine().Convert(ToJis(text, from));
    }
    // An ANSI source is converted only to UTF-16; every other target gets the bytes unchanged.
    if (from == EncodingAnsi) {
        if (to == EncodingUtf8)
            return std::string(text);
        if (to == EncodingUtf16Be || to == EncodingUtf16Le)
            return FromUnicode(ToUnicode(text, from), to);
        return std::string(text);
    }
    if (to == EncodingAnsi)
        return IsFull(from) ? FromUnicode(ToUnicode(text, from), to) : std::string(text);
    if (from == EncodingIso2022Jp && to == EncodingJis)
        return std::string(text);
    // Past this point both ends are full encodings, e.g. ISO-2022-JP to Shift_JIS runs as JIS and
    // takes jis_to_sjis_engine.
    if (!IsFull(source) || !IsFull(to))
        return std::string(text);
    if (source == EncodingSjis && to == EncodingEucJp)
        return sjis_to_euc_engine().Convert(text);
    if (source == EncodingEucJp && to == EncodingSjis)
        return euc_to_sjis_engine().Convert(text);
    if (to == EncodingJis && (source == EncodingSjis || source == EncodingEucJp))
        return ToJis(text, source);
    if (source == EncodingJis && to == EncodingSjis)
        return jis_to_sjis_engine().Convert(text);
    if (source == EncodingJis && to == EncodingEucJp)
        return jis_to_euc_engine().Convert(text);
    return FromUnicode(ToUnicode(text, source), to);
}

// Same result as sjis_cp932_to_unicode_engine followed by unicode_to_utf8_engine, in one pass.
std::string SjisToUtf8(std::string_view text) {
    // The table is built once, on the first call, and shared by every later call.
    static const std::unique_ptr<CSjisUtf8Table> s_table = std::make_unique<CSjisUtf8Table>();
    const CUtf8Entry* table = s_table->entries;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    COutBuffer buffer(n + n / 2 + 16);
    char* out = buffer.Begin();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            const size_t run = AsciiRun(p + i, n - i);
            out = buffer.Ensure(out, run);
            std::memcpy(out, p + i, run);
            out += run;
            i += run;
            continue;
        }
        // Eight bytes of room cover the four-byte copy from the table, although at most three
        // bytes count.
        out = buffer.Ensure(out, 8);
        if (IsSjisLead(b)) {
            if (i + 1 < n && IsSjisTrail(p[i + 1])) {
                const CUtf8Entry& e = table[SjisIndex(b, p[i + 1])];
                std::memcpy(out, e.bytes, 4);
                out += e.length;
                i += 2;
            } else { // bad trail byte (examined again) or a lead byte cut off at the end
                *out++ = '?';
                ++i;
            }
        } else if (b >= 0xA1 && b <= 0xDF) { // half-width katakana U+FF61-U+FF9F
            // Example: 0xB1 gives U+FF71, written as EF BD B1.
            const uint32_t u = 0xFF61u + (b - 0xA1u);
            out[0] = static_cast<char>(0xEF);
            out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (u & 0x3F));
            out += 3;
            ++i;
        } else { // any other single byte is the code unit of the same value
            // Example: 0xA0 is written as C2 A0.
            out[0] = static_cast<char>(0xC0 | b >> 6);
            out[1] = static_cast<char>(0x80 | (b & 0x3F));
            out += 2;
            ++i;
        }
    }
    return buffer.Finish(out);
}

// Same result as utf8_to_unicode_engine followed by unicode_to_sjis_cp932_engine, in one pass. The output is
// never longer than the input.
std::string Utf8ToSjis(std::string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    // The buffer starts at the input's size and Ensure is never called.
    COutBuffer buffer(n);
    char* out = buffer.Begin();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            const size_t run = AsciiRun(p + i, n - i);
            std::memcpy(out, p + i, run);
            out += run;
            i += run;
            continue;
        }
        const CStep s = DecodeUtf8(p + i, n - i);
        if (s.length == 0) { // a sequence cut off at the end: each of its bytes becomes "?"
            std::memset(out, '?', n - i);
            out += n - i;
            break;
        }
        i += s.length;
        // An undecodable sequence and a character with no Shift_JIS code both come out as one "?".
        const uint32_t code = s.value == kReplacement ? kReplacement : EncodeSjis(s.value);
        if (code == kReplacement) {
            *out++ = '?';
        } else if (code < 0x100) {
            *out++ = static_cast<char>(code);
        } else {
            // Codes of 0x100 and above are written as two bytes, high byte first.
            out[0] = static_cast<char>(code >> 8);
            out[1] = static_cast<char>(code & 0xFF);
            out += 2;
        }
    }
    return buffer.Finish(out);
}

// Exact, case-sensitive match on four names; anything else is -1.
int EncodingFromName(std::string_view name) {
    if (name == "sjis")
        return EncodingSjis;
    if (name == "euc")
        return EncodingEucJp;
    if (name == "jis")
        return EncodingJis;
    if (name == "utf8")
        return EncodingUtf8;
    return -1;
}

// An unknown target name gives nullopt. An unknown source name makes DetectEncoding examine at
// most 8192 bytes, and a detected code TranslateEncoding cannot convert leaves the text unchanged.
std::optional<std::string> ConvertEncodingByName(std::string_view text, std::string_view from, std::string_view to) {
    const int target = EncodingFromName(to);
    if (target < 0)
        return std::nullopt;
    int source = EncodingFromName(from);
    if (source < 0)
        source = DetectEncoding(text, 8192).encoding;
    return TranslateEncoding(text, source, target);
}

} // namespace orvinta
