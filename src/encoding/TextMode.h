#pragma once
// Process-wide text encoding mode and the lead-byte rules every byte-string walker uses.
#include <cstddef>
#include <cstdint>

namespace orvinta {

enum ETextMode : int { Sjis = 0, EucJp = 1, Utf8 = 2 };

// Length in bytes of the character whose first byte is `lead`, under `mode`.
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

// The process-wide mode, chosen at boot from ini.Charset. Objects that walk byte strings copy it when created.
ETextMode GetTextMode();
void SetTextMode(ETextMode mode);

} // namespace orvinta
