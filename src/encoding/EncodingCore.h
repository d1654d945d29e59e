#pragma once
// Character-level decoding and encoding shared by the streaming engines and the one-shot fast paths.
// Internal to the encoding library.
#include "encoding/EncodingTables.h"

#include <cstddef>
#include <cstdint>

namespace orvinta::encoding_core {

using namespace encoding_tables;

constexpr uint32_t kReplacement = 0xFFFFFFFFu; // becomes "?"
constexpr uint32_t kNoOutput = 0xFFFFFFFEu;    // a JIS mode change

// One decoding step: the bytes consumed (0 while the character is still incomplete) and the value.
struct CStep {
    size_t length;
    uint32_t value;
};

constexpr bool IsSjisLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsSjisTrail(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
constexpr size_t SjisIndex(uint8_t lead, uint8_t trail) {
    return static_cast<size_t>(lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + 31) * 192 + (trail - 0x40);
}

// Shift_JIS to a code point (or kReplacement).
inline CStep DecodeSjis(const uint8_t* p, size_t n) {
    const uint8_t b = p[0];
    if (b < 0x80)
        return {1, b};
    if (IsSjisLead(b)) {
        if (n < 2)
            return {0, 0};
        if (!IsSjisTrail(p[1]))
            return {1, kReplacement}; // the trail byte is examined again
        const uint16_t u = kSjisToUnicode[SjisIndex(b, p[1])];
        return {2, u ? u : kReplacement};
    }
    if (b >= 0xA1 && b <= 0xDF)
        return {1, 0xFF61u + (b - 0xA1u)};
    return {1, b};
}

// EUC-JP to an EUC value: a single byte below 0x100, 0x8EA1-0x8EDF (half-width katakana), 0xA1A1-0xFEFE
// (JIS X 0208) or 0x8FA1A1-0x8FFEFE (JIS X 0212); kReplacement when malformed. Mapping is checked later.
inline CStep ReadEuc(const uint8_t* p, size_t n) {
    const uint8_t b = p[0];
    if (b < 0x80)
        return {1, b};
    if (b == 0x8F) {
        for (size_t i = 1; i < 3; ++i) {
            if (n <= i)
                return {0, 0};
            if (p[i] < 0xA1 || p[i] == 0xFF)
                return {1, kReplacement};
        }
        return {3, 0x8F0000u | p[1] << 8 | p[2]};
    }
    const bool lead = b == 0x8E || (b >= 0x90 && b <= 0x9F) || b >= 0xA1;
    if (!lead || b == 0xFF)
        return {1, b};
    if (n < 2)
        return {0, 0};
    const uint8_t t = p[1];
    if (t < 0x40 || t > 0xFE || t == 0x7F)
        return {1, kReplacement};
    if (b == 0x8E)
        return {2, t >= 0xA1 && t <= 0xDF ? 0x8E00u | t : kReplacement};
    if (b >= 0xA1 && t >= 0xA1)
        return {2, static_cast<uint32_t>(b << 8 | t)};
    return {2, kReplacement};
}

// An EUC value (as from ReadEuc) to a code point or kReplacement.
inline uint32_t EucToUnicode(uint32_t v) {
    if (v < 0x100)
        return v;
    if (v == kReplacement)
        return v;
    if (v >> 8 == 0x8E)
        return 0xFF61u + ((v & 0xFF) - 0xA1u);
    const uint16_t* table = kEucToUnicode;
    if (v >> 16 == 0x8F)
        table = kJisX0212ToUnicode;
    const uint16_t u = table[(((v >> 8) & 0xFF) - 0xA1) * 94 + ((v & 0xFF) - 0xA1)];
    return u ? u : kReplacement;
}

// UTF-8 to a code point. Continuation bytes must be 10xxxxxx and overlong forms, encoded surrogates and values
// above U+10FFFF are refused: a broken sequence gives one "?" for its longest valid beginning.
inline CStep DecodeUtf8(const uint8_t* p, size_t n) {
    const uint8_t b = p[0];
    if (b < 0x80)
        return {1, b};
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return {1, kReplacement};
    }
    for (size_t i = 1; i < len; ++i) {
        if (i >= n)
            return {0, 0};
        const uint8_t c = p[i];
        if (i == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
            return {i, kReplacement};
        cp = cp << 6 | (c & 0x3F);
    }
    return {len, cp};
}

// Code point to Shift_JIS (one byte when below 0x100) or kReplacement.
inline uint32_t EncodeSjis(uint32_t cp) {
    if (cp < 0x80)
        return cp;
    if (cp > 0xFFFF)
        return kReplacement;
    const uint16_t code = LookUp3(kUnicodeToSjisL1, kUnicodeToSjisL2, kUnicodeToSjisL3, cp);
    return code ? code : kReplacement;
}

// Code point to an EUC value (as from ReadEuc) or kReplacement.
inline uint32_t EncodeEuc(uint32_t cp) {
    if (cp < 0x80)
        return cp;
    if (cp > 0xFFFF)
        return kReplacement;
    const uint16_t code = LookUp3(kUnicodeToEucL1, kUnicodeToEucL2, kUnicodeToEucL3, cp);
    if (!code)
        return kReplacement;
    return (code & 0x80) ? code : 0x8F0080u | code;
}

// Next code point from UTF-16 units: a surrogate pair is one character, a lone surrogate is kReplacement.
inline CStep NextUnit(const char16_t* p, size_t n) {
    const uint32_t u = p[0];
    if (u < 0xD800 || u > 0xDFFF)
        return {1, u};
    if (u >= 0xDC00)
        return {1, kReplacement};
    if (n < 2)
        return {0, 0};
    const uint32_t v = p[1];
    if (v < 0xDC00 || v > 0xDFFF)
        return {1, kReplacement};
    return {2, 0x10000u + ((u - 0xD800) << 10) + (v - 0xDC00)};
}

} // namespace orvinta::encoding_core
