/*
 * Turns a character code into one UTF-16 unit. UTF-8 mode codes and codes below 0x80 pass through
 * unchanged; other codes go through the Shift_JIS or EUC-JP converter.
 */
#include "text/font/CFont.h"

#include "encoding/Encoding.h"

namespace orvinta {

uint32_t CodeToUnicode(ETextMode mode, uint16_t code) {
    if (mode == Utf8 || code < 0x80)
        return code;
    char bytes[2];
    size_t length = 0;
    // Codes above 0xFF are two bytes, lead byte first.
    if (code > 0xFF)
        bytes[length++] = static_cast<char>(code >> 8);
    bytes[length++] = static_cast<char>(code & 0xFF);
    const std::string utf16 = TranslateEncoding(std::string_view(bytes, length),
                                                mode == Sjis ? EncodingSjis : EncodingEucJp, EncodingUtf16Le);
    if (utf16.size() < 2)
        return 0;
    // Only the first little-endian unit of the result is used.
    const uint32_t unit = static_cast<uint8_t>(utf16[0]) | static_cast<uint32_t>(static_cast<uint8_t>(utf16[1])) << 8;
    // The converter writes "?" for characters it cannot map.
    return unit == '?' ? 0 : unit;
}

} // namespace orvinta
