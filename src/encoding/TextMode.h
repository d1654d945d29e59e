#pragma once
// Process-wide text encoding mode and the lead-byte rules every byte-string walker uses. Walk game text with
// CharLengthAt (never past the end) and read character codes with CharCodeAt; do not repeat the byte ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvinta {

enum ETextMode : int { Sjis = 0, EucJp = 1, Utf8 = 2 };

// Length in bytes of the character whose first byte is `lead`, under `mode`. Trusts the lead byte: use
// CharLengthAt or CharLengthIn when walking a string.
constexpr size_t CharLength(ETextMode mode, uint8_t lead) {
    switch (mode) {
    case Sjis:
        return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
    case EucJp:
        return ((lead >= 0xA1 && lead <= 0xF4) || lead == 0x8E) ? 2 : 1;
    case Utf8: {
        if (lead < 0x80)
            return 1;
        size_t n = 0;
        for (uint8_t b = lead; b & 0x80; b = static_cast<uint8_t>(b << 1))
            ++n;
        return n < 1 ? 1 : n;
    }
    }
    return 1;
}

// Length of the character starting at p (p < end), cut at the end and before a line feed or carriage return: no
// encoding has either as a trail byte, so a broken lead byte at the end of a line never swallows the line break.
constexpr size_t CharLengthIn(ETextMode mode, const char* p, const char* end) {
    const size_t n = std::min(CharLength(mode, static_cast<uint8_t>(*p)), static_cast<size_t>(end - p));
    for (size_t i = 1; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r')
            return i;
    return n;
}

// Length of the character starting at text[pos], cut as CharLengthIn: 0 past the end, else 1 or more.
constexpr size_t CharLengthAt(ETextMode mode, std::string_view text, size_t pos) {
    if (pos >= text.size())
        return 0;
    return CharLengthIn(mode, text.data() + pos, text.data() + text.size());
}

// The 16-bit character code of the character at text[pos] (0 past the end): in Sjis and EucJp mode
// lead << 8 | trail for a double-byte character and the byte itself otherwise; in Utf8 mode the first UTF-16
// unit of the character (a high surrogate above U+FFFF).
constexpr uint16_t CharCodeAt(ETextMode mode, std::string_view text, size_t pos) {
    const size_t len = CharLengthAt(mode, text, pos);
    if (len == 0)
        return 0;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
    if (mode != Utf8)
        return static_cast<uint16_t>(len == 2 ? byte(0) << 8 | byte(1) : byte(0));
    if (len == 1)
        return byte(0);
    // Payload bits of the lead byte as its own length says, even when the text cuts the character short.
    uint32_t value = byte(0) & (0x7Fu >> CharLength(mode, byte(0)));
    for (size_t i = 1; i < len; ++i)
        value = value << 6 | (byte(i) & 0x3F);
    if (value > 0xFFFF)
        return static_cast<uint16_t>(0xD800 + (((value - 0x10000) >> 10) & 0x3FF));
    return static_cast<uint16_t>(value);
}

// The process-wide mode, chosen at boot from ini.Charset. Objects that walk byte strings copy it when created.
ETextMode GetTextMode();
void SetTextMode(ETextMode mode);

} // namespace orvinta
