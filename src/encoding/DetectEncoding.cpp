/*
 * Guesses the encoding of a byte string in stages. A byte-order mark, the position of the first
 * zero pair, escape sequences and a check for plain ASCII settle most cases outright. Otherwise a
 * window of bytes is decoded three ways at once, as Shift_JIS, EUC-JP and UTF-8, and each decoder
 * earns frequency weights and invalid counts. The highest score after a penalty per invalid byte
 * wins, and DecideTie settles a three-way tie. The result pairs the encoding with either the same
 * code, when it is taken as certain, or EncodingGuess.
 */
#include "encoding/Encoding.h"

#include "encoding/EncodingTables.h"

#include <algorithm>
#include <cstdint>

namespace orvinta {

namespace {

using encoding_tables::CFrequency;

constexpr int64_t kInvalidPenalty = 395578; // the weight of the most frequent character
constexpr size_t kWindow = 256;

// Binary search that needs the table sorted by ascending code; a code missing from it weighs 0, so
// it neither helps nor hurts a decoder.
template <size_t N> uint32_t Weight(const CFrequency (&table)[N], uint32_t code) {
    const CFrequency* it =
        std::lower_bound(table, table + N, code, [](const CFrequency& f, uint32_t c) { return f.code < c; });
    return it != table + N && it->code == code ? it->weight : 0;
}

struct CScore {
    int64_t score = 0;
    int64_t invalid = 0;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

size_t Find(std::string_view text, std::string_view what) {
    const size_t at = text.find(what);
    return at == std::string_view::npos ? SIZE_MAX : at;
}

// All three decoders see the same bytes; none can tell the text apart. Names inside the text decide for single
// lines; otherwise the line-break style does.
int DecideTie(std::string_view text) {
    // Single line: whichever encoding name appears first wins, e.g. "UTF-8 ... sjis" gives UTF-8;
    // with no name at all the answer is Shift_JIS.
    if (text.find_first_of("\r\n") == std::string_view::npos) {
        const size_t utf8 = Find(text, "UTF-8");
        size_t sjis = SIZE_MAX;
        for (std::string_view name : {"Shift_JIS", "shift_jis", "sjis", "Shift-JIS", "shift-jis", "SJIS"})
            sjis = std::min(sjis, Find(text, name));
        const size_t euc = std::min(Find(text, "EUC"), Find(text, "euc"));
        const size_t first = std::min({utf8, sjis, euc});
        if (first == SIZE_MAX)
            return EncodingSjis;
        if (first == utf8)
            return EncodingUtf8;
        return first == sjis ? EncodingSjis : EncodingEucJp;
    }
    // Several lines: any CRLF or LFCR pair means Shift_JIS, while bare LF or CR alone means
    // EUC-JP.
    if (text.find("\r\n") != std::string_view::npos || text.find("\n\r") != std::string_view::npos)
        return EncodingSjis;
    return EncodingEucJp;
}

} // namespace

CDetectedEncoding DetectEncoding(std::string_view text, size_t maxBytes) {
    if (text.empty())
        return {EncodingEmpty, EncodingGuess};
    static const struct {
        std::string_view bom;
        int code;
    } kBoms[] = {{std::string_view("\0\0\xFE\xFF", 4), EncodingUtf32Be},
                 {std::string_view("\xFF\xFE\0\0", 4), EncodingUtf32Le},
                 {"\xEF\xBB\xBF", EncodingUtf8},
                 {"\xFE\xFF", EncodingUtf16Be},
                 {"\xFF\xFE", EncodingUtf16Le}};
    // The UTF-32 marks are tried first because the little-endian UTF-32 mark begins with the
    // little-endian UTF-16 one.
    for (const auto& b : kBoms)
        if (StartsWith(text, b.bom))
            return {b.code, b.code};

    // Only the first zero pair counts: at a multiple of 4 it reads as big-endian UTF-32, at 2 past
    // one as little-endian, and odd offsets fall through.
    const size_t zeros = text.find(std::string_view("\0\0", 2));
    if (zeros != std::string_view::npos && zeros % 4 == 0)
        return {EncodingUtf32Be, EncodingGuess};
    if (zeros != std::string_view::npos && zeros % 4 == 2)
        return {EncodingUtf32Le, EncodingGuess};

    for (std::string_view esc : {"\x1B$B", "\x1B(I", "\x1B$(D"})
        if (text.find(esc) != std::string_view::npos)
            return {EncodingJis, EncodingJis};

    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t first = 0;
    // Finds the first zero, 0x0F, 0x1B or non-ASCII byte; without one the text is plain ANSI.
    while (first < text.size() &&
           !(bytes[first] == 0 || bytes[first] == 0x0F || bytes[first] == 0x1B || bytes[first] >= 0x80))
        ++first;
    if (first == text.size())
        return {EncodingAnsi, EncodingAnsi};

    const size_t limit = std::min(text.size(), maxBytes);
    // The window starts at the multiple of four at or below that byte and spans at most kWindow
    // bytes within maxBytes, e.g. first = 1030 gives 1028 to 1284.
    const size_t start = first & ~size_t{3};
    const size_t end = std::min(limit, start + kWindow);

    CScore sjis, euc, utf8;
    int sjisLead = -1; // pending Shift_JIS lead byte
    int eucLead = -1;  // pending EUC-JP lead byte
    int eucSkip = 0;   // bytes of a JIS X 0212 character still to skip
    int utf8Left = 0;  // continuation bytes still expected
    uint32_t utf8Value = 0;
    size_t zeroEven = 0, zeroOdd = 0, high = 0;

    for (size_t i = start; i < end; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0x80)
            ++high;
        // A zero is invalid for all three decoders and drops any partial character; its parity
        // feeds the UTF-16 decision after the loop.
        if (b == 0) {
            ++(i % 2 ? zeroOdd : zeroEven);
            ++sjis.invalid;
            ++euc.invalid;
            ++utf8.invalid;
            sjisLead = eucLead = -1;
            eucSkip = utf8Left = 0;
            continue;
        }

        // Shift_JIS
        if (sjisLead >= 0) {
            // A bad trail byte is counted invalid and consumed, not retried as a lead.
            if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
                sjis.score += Weight(encoding_tables::kFrequencySjis, static_cast<uint32_t>(sjisLead << 8 | b));
                sjisLead = -1;
            } else {
                ++sjis.invalid;
                sjisLead = -1;
            }
        } else if (b > 0xFC) {
            ++sjis.invalid;
        } else if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) {
            sjisLead = b;
        } else {
            sjis.score += Weight(encoding_tables::kFrequencySjis, b);
        }

        // EUC-JP
        if (eucSkip > 0) {
            --eucSkip;
        } else if (eucLead >= 0) {
            if (b < 0x80) {
                ++euc.invalid;
            } else {
                euc.score += Weight(encoding_tables::kFrequencyEuc, static_cast<uint32_t>(eucLead << 8 | b));
            }
            eucLead = -1;
        } else if (b == 0x8F) {
            // 0x8F opens a three-byte character whose other two bytes are skipped unscored; bytes
            // that are neither leads nor second bytes leave EUC-JP untouched.
            eucSkip = 2;
        } else if (b == 0x8E || (b >= 0x90 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFE)) {
            eucLead = b;
        }

        // UTF-8
        if (utf8Left > 0) {
            // A byte that breaks a sequence counts invalid, then falls through to be read as a new
            // start.
            if ((b & 0xC0) == 0x80) {
                utf8Value = utf8Value << 6 | (b & 0x3F);
                if (--utf8Left == 0)
                    utf8.score += Weight(encoding_tables::kFrequencyUnicode, utf8Value);
                continue;
            }
            ++utf8.invalid;
            utf8Left = 0;
        }
        // Leads up to 0xFD, the five- and six-byte forms included, are accepted; stray
        // continuations and 0xFE or 0xFF are invalid.
        if (b < 0x80) {
        } else if (b >= 0xC0 && b <= 0xDF) {
            utf8Left = 1, utf8Value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            utf8Left = 2, utf8Value = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF7) {
            utf8Left = 3, utf8Value = b & 0x07;
        } else if (b >= 0xF8 && b <= 0xFB) {
            utf8Left = 4, utf8Value = b & 0x03;
        } else if (b >= 0xFC && b <= 0xFD) {
            utf8Left = 5, utf8Value = b & 0x01;
        } else {
            ++utf8.invalid;
        }
    }

    // Any zero means UTF-16; ASCII in little-endian UTF-16 puts its zero at odd offsets.
    if (zeroEven + zeroOdd > 0)
        return {zeroOdd > zeroEven ? EncodingUtf16Le : EncodingUtf16Be, EncodingGuess};
    if (high == 0) {
        if (text.find('\x0F') != std::string_view::npos)
            return {EncodingJis, EncodingJis};
        return {EncodingAnsi, EncodingAnsi};
    }

    sjis.score -= sjis.invalid * kInvalidPenalty;
    euc.score -= euc.invalid * kInvalidPenalty;
    utf8.score -= utf8.invalid * kInvalidPenalty;
    int winner;
    int64_t invalid;
    if (sjis.score == euc.score && euc.score == utf8.score) {
        winner = DecideTie(text);
        invalid = winner == EncodingSjis ? sjis.invalid : winner == EncodingEucJp ? euc.invalid : utf8.invalid;
    } else if (euc.score >= sjis.score && euc.score >= utf8.score) {
        winner = EncodingEucJp, invalid = euc.invalid;
    } else if (sjis.score >= utf8.score) {
        winner = EncodingSjis, invalid = sjis.invalid;
    } else {
        winner = EncodingUtf8, invalid = utf8.invalid;
    }
    // A guess once invalid bytes reach 1% of limit: with 8192, 82 invalid bytes make a guess and
    // 81 do not.
    const bool guess = static_cast<size_t>(invalid) * 100 >= limit;
    return {winner, guess ? EncodingGuess : winner};
}

} // namespace orvinta
