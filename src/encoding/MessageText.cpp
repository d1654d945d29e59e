/*
 * Converts an engine message from UTF-8 into the given text mode, and skips conversion when the
 * mode is Utf8 or the message is pure 7-bit text.
 */
#include "encoding/MessageText.h"

#include "encoding/Encoding.h"

#include <algorithm>

namespace orvinta {

std::string ToTextMode(SMessageText message, ETextMode mode) {
    const std::string_view text = message.utf8;
    if (mode == Utf8 || std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(text);
    if (mode == Sjis)
        return Utf8ToSjis(text);
    return TranslateEncoding(text, EncodingUtf8, EncodingEucJp);
}

} // namespace orvinta
