/*
 * Implements the streaming engines. Each Translate() walks m_input with Drain, decodes one
 * character with the shared step functions, writes it through a Put helper and erases only what it
 * consumed, so a split character waits for the next Append or for the flush. Byte encodings meet
 * Unicode as UTF-16 units, and Shift_JIS and EUC-JP meet each other through a code point. JIS is
 * written by CJisWriterEngine from EUC values and read by CJisReaderEngine into EUC values. Both
 * keep their escape mode in members, so an engine needs Clear() before it is reused for unrelated
 * text.
 */
#include "encoding/EncodingEngines.h"

#include "encoding/EncodingCore.h"

#include <algorithm>
#include <bit>

namespace orvinta {

using namespace encoding_core;

namespace {

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Runs `step` over the input until it reports an incomplete character, then drops the consumed prefix.
template <class TUnit, class TStep> void Drain(std::basic_string<TUnit>& input, TStep step) {
    // Positions advance by each step's length, and the prefix is erased once at the end instead of
    // once per character. A 0 from step stops the walk and leaves the incomplete tail in the
    // input.
    size_t pos = 0;
    while (pos < input.size()) {
        const size_t used = step(pos);
        if (used == 0)
            break;
        pos += used;
    }
    input.erase(0, pos);
}

// A supplementary code point becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
// gives 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
void PutUnit(std::u16string& out, uint32_t cp) {
    if (cp == kReplacement) {
        out.push_back(u'?');
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Codes of 0x100 and above are double-byte Shift_JIS written lead byte first, so 0x82A0 becomes 82
// A0.
void PutSjis(std::string& out, uint32_t code) {
    if (code == kReplacement) {
        out.push_back('?');
    } else if (code < 0x100) {
        out.push_back(static_cast<char>(code));
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

// EUC values keep their framing: 0x8FA1A1 writes the 0x8F prefix and then A1 A1, 0xA4A2 writes A4
// A2, and 0x8EB1 writes 8E B1.
void PutEuc(std::string& out, uint32_t v) {
    if (v == kReplacement)
        out.push_back('?');
    else if (v < 0x100)
        out.push_back(static_cast<char>(v));
    else {
        if (v > 0xFFFF)
            out.push_back(static_cast<char>(v >> 16));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        out.push_back(static_cast<char>(v & 0xFF));
    }
}

// Output is chosen by range: U+3042 gives E3 (0xE0 | 3), then 81 and 82.
void PutUtf8(std::string& out, uint32_t cp) {
    if (cp == kReplacement) {
        out.push_back('?');
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Encoders from Unicode: one output per character, surrogate pairs joined.
template <class TPut> void EncodeUnits(std::u16string& input, std::string& out, TPut put) {
    // A high surrogate at the very end of the input gives length 0 and waits for its pair. A lone
    // low surrogate reaches put as kReplacement.
    Drain(input, [&](size_t pos) {
        const CStep s = NextUnit(input.data() + pos, input.size() - pos);
        if (s.length)
            put(out, s.value);
        return s.length;
    });
}

// Decoders to Unicode from a byte-level step function.
template <class TDecode> void DecodeBytes(std::string& input, std::u16string& out, TDecode decode) {
    Drain(input, [&](size_t pos) {
        const CStep s = decode(Bytes(input) + pos, input.size() - pos);
        if (s.length)
            PutUnit(out, s.value);
        return s.length;
    });
}

constexpr uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>(v << 8 | v >> 8);
}

// Only whole 16-bit units are taken. An odd trailing byte stays in the input and becomes '?' only
// at the flush.
void DecodeWords(std::string& input, std::u16string& out, bool swap) {
    const size_t whole = input.size() & ~size_t{1};
    out.reserve(out.size() + whole / 2);
    const uint8_t* p = Bytes(input);
    for (size_t i = 0; i < whole; i += 2) {
        // The unit is read in native order and swapped for the cross form. On a little-endian
        // machine bytes 42 30 give 0x3042, and for cross_WORD bytes 30 42 give 0x4230, which is
        // swapped to 0x3042.
        const uint16_t unit =
            std::endian::native == std::endian::little ? (p[i] | p[i + 1] << 8) : (p[i] << 8 | p[i + 1]);
        out.push_back(static_cast<char16_t>(swap ? Swap16(unit) : unit));
    }
    input.erase(0, whole);
}

// Units are copied without surrogate checks, so a lone surrogate passes through unchanged, and the
// whole input is always consumed.
void EncodeWords(std::u16string& input, std::string& out, bool swap) {
    out.reserve(out.size() + input.size() * 2);
    for (char16_t u : input) {
        const uint16_t unit = swap ? Swap16(static_cast<uint16_t>(u)) : static_cast<uint16_t>(u);
        if constexpr (std::endian::native == std::endian::little) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>(unit >> 8));
        } else {
            out.push_back(static_cast<char>(unit >> 8));
            out.push_back(static_cast<char>(unit & 0xFF));
        }
    }
    input.clear();
}

} // namespace

void sjis_cp932_to_unicode_engine::Translate() {
    DecodeBytes(m_input, m_output, DecodeSjis);
}

void euc_to_unicode_engine::Translate() {
    DecodeBytes(m_input, m_output, [](const uint8_t* p, size_t n) {
        CStep s = ReadEuc(p, n);
        s.value = EucToUnicode(s.value);
        return s;
    });
}

void utf8_to_unicode_engine::Translate() {
    DecodeBytes(m_input, m_output, DecodeUtf8);
}

void ansi_to_unicode_engine::Translate() {
    // Any byte at or above 0x80 becomes '?'. This engine never waits for more input.
    for (char c : m_input)
        m_output.push_back(static_cast<uint8_t>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    m_input.clear();
}

void WORD_to_unicode_engine::Translate() {
    DecodeWords(m_input, m_output, false);
}
void cross_WORD_to_unicode_engine::Translate() {
    DecodeWords(m_input, m_output, true);
}
void unicode_to_WORD_engine::Translate() {
    EncodeWords(m_input, m_output, false);
}
void unicode_to_cross_WORD_engine::Translate() {
    EncodeWords(m_input, m_output, true);
}

void unicode_to_sjis_cp932_engine::Translate() {
    EncodeUnits(m_input, m_output, [](std::string& out, uint32_t cp) { PutSjis(out, EncodeSjis(cp)); });
}

void unicode_to_euc_engine::Translate() {
    EncodeUnits(m_input, m_output, [](std::string& out, uint32_t cp) { PutEuc(out, EncodeEuc(cp)); });
}

void unicode_to_utf8_engine::Translate() {
    EncodeUnits(m_input, m_output, PutUtf8);
}

void unicode_to_ansi_engine::Translate() {
    // Every character at or above 0x80, kReplacement included, becomes '?'.
    EncodeUnits(m_input, m_output, [](std::string& out, uint32_t cp) { out.push_back(cp < 0x80 ? cp : '?'); });
}

// Shift_JIS and EUC-JP meet through Unicode one character at a time, so a character with several codes is
// written with its canonical code (IBM extensions become their NEC-selected equivalents, NEC row 13 duplicates
// their JIS X 0208 originals) and the result always decodes back to the same character.
void sjis_to_euc_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        const CStep s = DecodeSjis(Bytes(m_input) + pos, m_input.size() - pos);
        if (s.length)
            PutEuc(m_output, s.value == kReplacement ? kReplacement : EncodeEuc(s.value));
        return s.length;
    });
}

void euc_to_sjis_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        const CStep s = ReadEuc(Bytes(m_input) + pos, m_input.size() - pos);
        if (s.length) {
            const uint32_t cp = EucToUnicode(s.value);
            PutSjis(m_output, cp == kReplacement ? kReplacement : EncodeSjis(cp));
        }
        return s.length;
    });
}

// --- JIS writers ----------------------------------------------------------------------------------------------

void CJisWriterEngine::SetMode(EMode mode) {
    // An escape is written only on a real change, so a run of kanji costs a single ESC $ B. The
    // table is indexed in EMode order.
    if (mode == m_mode)
        return;
    static const char* const kEscapes[] = {"\x1B(B", "\x1B$B", "\x1B(I", "\x1B$(D"};
    m_output += kEscapes[mode];
    m_mode = mode;
}

void CJisWriterEngine::Put(uint32_t value) {
    // Single bytes 0x80-0xFF have no 7-bit JIS form, so like kReplacement they become '?' in ASCII
    // mode.
    if (value == kReplacement || (value >= 0x80 && value < 0x100)) {
        SetMode(ModeAscii);
        m_output.push_back('?');
    } else if (value < 0x80) {
        SetMode(ModeAscii);
        m_output.push_back(static_cast<char>(value));
    } else if (value >> 8 == 0x8E) {
        SetMode(ModeKana);
        m_output.push_back(static_cast<char>(value & 0x7F));
    } else {
        // Three-byte values are JIS X 0212: 0x8FB0A1 gives ESC $ ( D then 30 21, while 0xA4A2
        // gives ESC $ B then 24 22.
        SetMode(value > 0xFFFF ? ModeX0212 : ModeKanji);
        m_output.push_back(static_cast<char>((value >> 8) & 0x7F));
        m_output.push_back(static_cast<char>(value & 0x7F));
    }
}

void CJisWriterEngine::Flush() {
    Translate();
    // Switching to ASCII before the leftover '?' bytes keeps them in ASCII and leaves the output
    // ending in ASCII mode.
    SetMode(ModeAscii);
    m_output.append(m_input.size(), '?');
    m_input.clear();
}

void CJisWriterEngine::Clear() {
    CBytesToBytes::Clear();
    // Resetting the mode makes the next text start without a leading escape, as a new engine
    // would.
    m_mode = ModeAscii;
}

void sjis_to_jis_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        const CStep s = DecodeSjis(Bytes(m_input) + pos, m_input.size() - pos);
        if (s.length)
            Put(s.value == kReplacement ? kReplacement : EncodeEuc(s.value));
        return s.length;
    });
}

// EUC-JP and JIS are the same codes in different framing: every well-formed code is carried over unchanged.
void euc_to_jis_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        const CStep s = ReadEuc(Bytes(m_input) + pos, m_input.size() - pos);
        // ReadEuc checks framing but not the table, so an unassigned but well-formed code is
        // carried into JIS as it is. Stray single bytes 0x80-0xFF become '?' in Put.
        if (s.length)
            Put(s.value);
        return s.length;
    });
}

// --- JIS readers ----------------------------------------------------------------------------------------------

void CJisReaderEngine::Clear() {
    CBytesToBytes::Clear();
    m_mode = ModeAscii;
    m_shifted = false;
}

size_t CJisReaderEngine::Read(size_t pos, uint32_t& value) {
    const uint8_t* p = Bytes(m_input) + pos;
    const size_t n = m_input.size() - pos;
    const uint8_t b = p[0];
    if (b == 0x1B) {
        static const struct {
            const char* seq;
            EMode mode;
        } kEscapes[] = {{"\x1B(B", ModeAscii},
                        {"\x1B(J", ModeAscii},
                        {"\x1B$B", ModeKanji},
                        {"\x1B(I", ModeKana},
                        {"\x1B$(D", ModeX0212}};
        // Set when the input ends partway through a known escape, for example ESC $ at the end,
        // which could still become ESC $ B or ESC $ ( D.
        bool prefix = false;
        for (const auto& e : kEscapes) {
            const std::string_view seq(e.seq);
            const size_t have = std::min(seq.size(), n);
            if (std::string_view(reinterpret_cast<const char*>(p), have) != seq.substr(0, have))
                continue;
            if (have < seq.size()) {
                prefix = true;
                continue;
            }
            m_mode = e.mode;
            value = kNoOutput;
            return seq.size();
        }
        // Returning 0 makes Drain keep the partial escape for the next Append. At the flush each
        // of its bytes becomes one '?'.
        if (prefix)
            return 0;
        value = b; // an escape this reader does not know passes through as a control byte
        return 1;
    }
    if (b == 0x0E || b == 0x0F) {
        // SO selects half-width katakana until SI, whatever the current escape mode is.
        m_shifted = b == 0x0E;
        value = kNoOutput;
        return 1;
    }
    if (b >= 0x80) {
        value = kReplacement;
        return 1;
    }
    // Controls, space and DEL pass through in every mode, so a line break inside a kanji run is
    // never paired with the next byte.
    if (b <= 0x20 || b == 0x7F) {
        value = b;
        return 1;
    }
    if (m_shifted || m_mode == ModeKana) {
        // Shifted bytes 0x21-0x5F map to the EUC half-width katakana 0x8EA1-0x8EDF, so 0x31 gives
        // 0x8EB1.
        value = b <= 0x5F ? 0x8E80u | b : kReplacement;
        return 1;
    }
    if (m_mode == ModeAscii) {
        value = b;
        return 1;
    }
    if (n < 2)
        return 0;
    // A bad second byte yields '?' for the first byte only, and the second byte is read again as a
    // new item.
    if (p[1] <= 0x20 || p[1] >= 0x7F) {
        value = kReplacement;
        return 1;
    }
    // Setting bit 7 of both bytes gives the EUC value: 24 22 becomes 0xA4A2, and 30 21 in JIS X
    // 0212 mode becomes 0x8FB0A1.
    value = (m_mode == ModeX0212 ? 0x8F8080u : 0x8080u) | b << 8 | p[1];
    return 2;
}

void jis_to_euc_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        uint32_t value = 0;
        const size_t used = Read(pos, value);
        if (used && value != kNoOutput)
            PutEuc(m_output, value);
        return used;
    });
}

void jis_to_sjis_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        uint32_t value = 0;
        const size_t used = Read(pos, value);
        if (used && value != kNoOutput) {
            // JIS values reach Shift_JIS through Unicode, so a code without a mapping in either
            // table becomes '?'.
            const uint32_t cp = EucToUnicode(value);
            PutSjis(m_output, cp == kReplacement ? kReplacement : EncodeSjis(cp));
        }
        return used;
    });
}

// --- JIS to ISO-2022-JP ---------------------------------------------------------------------------------------

void jis_to_iso2022jp_engine::WriteKanji(uint16_t jis) {
    // ESC $ B is written once when a kanji run begins, and m_kanjiOut tracks the open run.
    if (!m_kanjiOut) {
        m_output += "\x1B$B";
        m_kanjiOut = true;
    }
    m_output.push_back(static_cast<char>(jis >> 8));
    m_output.push_back(static_cast<char>(jis & 0xFF));
}

void jis_to_iso2022jp_engine::Write(uint32_t value) {
    // Only JIS X 0208 values reach WriteKanji, and & 0x7F7F turns the EUC value 0xA4A2 back into
    // JIS 24 22. Half-width katakana never arrive here because Translate takes them first.
    if (value >= 0x8080 && value <= 0xFFFF) {
        WriteKanji(static_cast<uint16_t>(value & 0x7F7F));
        return;
    }
    // Any other value closes a kanji run with ESC ( B before its own byte is written.
    if (m_kanjiOut) {
        m_output += "\x1B(B";
        m_kanjiOut = false;
    }
    m_output.push_back(value < 0x80 ? static_cast<char>(value) : '?'); // JIS X 0212 has no place here
}

void jis_to_iso2022jp_engine::Translate() {
    Drain(m_input, [&](size_t pos) {
        uint32_t value = 0;
        const size_t used = Read(pos, value);
        // Escapes and shifts return before the pending katakana is touched, so a mode change
        // between a katakana and its sound mark does not stop the two from combining.
        if (!used || value == kNoOutput)
            return used;
        const bool kana = value >> 8 == 0x8E;
        if (m_pendingKana >= 0) {
            // The pending byte lies in 0xA1-0xDF, so the index runs from 0 to 62. For example,
            // 0xB6 gives 21.
            const size_t index = static_cast<size_t>(m_pendingKana - 0xA1);
            uint16_t combined = 0;
            // 0xDE and 0xDF are the half-width voiced and semi-voiced marks. A zero table entry
            // falls through to the plain full-width form, and the mark is then handled as a new
            // item.
            if (kana && (value & 0xFF) == 0xDE)
                combined = kVoicedKana[index];
            else if (kana && (value & 0xFF) == 0xDF)
                combined = kSemiVoicedKana[index];
            m_pendingKana = -1;
            if (combined) {
                WriteKanji(combined);
                return used;
            }
            // Without a combination, the pending katakana is written full-width and the current
            // item is handled normally. That item may itself become pending.
            WriteKanji(kHalfToFullKana[index]);
        }
        if (kana)
            m_pendingKana = static_cast<int>(value & 0xFF); // may combine with a following sound mark
        else
            Write(value);
        return used;
    });
}

void jis_to_iso2022jp_engine::Flush() {
    Translate();
    // A katakana still waiting for a mark is written before the run is closed, so the closing ESC
    // ( B comes after it.
    if (m_pendingKana >= 0) {
        WriteKanji(kHalfToFullKana[m_pendingKana - 0xA1]);
        m_pendingKana = -1;
    }
    if (m_kanjiOut) {
        m_output += "\x1B(B";
        m_kanjiOut = false;
    }
    // The leftover bytes come after ESC ( B, so each of their '?' characters is in ASCII.
    m_output.append(m_input.size(), '?');
    m_input.clear();
}

void jis_to_iso2022jp_engine::Clear() {
    CJisReaderEngine::Clear();
    m_kanjiOut = false;
    m_pendingKana = -1;
}

} // namespace orvinta
