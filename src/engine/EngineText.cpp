/*
 * Turns the engine's messages, whether they come as UTF-8 catalogue entries or as Shift_JIS bytes,
 * into the process-wide text mode, and turns log text back into UTF-8 for the terminal.
 */
#include "engine/EngineText.h"

#include "encoding/Encoding.h"
#include "encoding/TextMode.h"
#include "platform/SystemInfo.h"

namespace orvinta {

std::string ToEngineText(SMessageText message) {
    return ToTextMode(message, GetTextMode());
}

std::string ToEngineText(std::string_view sjis) {
    if (GetTextMode() != Utf8)
        return std::string(sjis);
    // Pure ASCII is the same in both encodings, so it is returned without conversion.
    for (unsigned char c : sjis)
        if (c >= 0x80)
            return SjisToUtf8(sjis);
    return std::string(sjis);
}

std::string TerminalText(std::string_view text) {
    if (GetTextMode() == Utf8)
        return std::string(text);
    for (unsigned char c : text)
        if (c >= 0x80)
            return SjisToUtf8(text);
    return std::string(text);
}

std::string OsVersionText() {
    return GetOsVersion();
}

} // namespace orvinta
