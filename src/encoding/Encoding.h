#pragma once
// Encoding detection and conversion between Shift_JIS, EUC-JP, JIS, ISO-2022-JP, ASCII, UTF-8 and UTF-16.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvinta {

// Encoding codes shared by the detector, the converter and the scenario functions.
enum EEncoding : int {
    EncodingEmpty = 0,     // detector only: empty text
    EncodingGuess = 1,     // detector only: the certainty of a guess
    EncodingAnsi = 2,      // 7-bit ASCII
    EncodingSjis = 3,      // Shift_JIS, code page 932
    EncodingJis = 4,       // 7-bit JIS with half-width katakana and JIS X 0212
    EncodingEucJp = 5,     // EUC-JP
    EncodingIso2022Jp = 6, // strict ISO-2022-JP: ASCII and JIS X 0208 only
    EncodingUtf8 = 7,
    EncodingUtf16Be = 8,
    EncodingUtf16Le = 9,
    EncodingUtf32Be = 10, // detector only
    EncodingUtf32Le = 11, // detector only
};

struct CDetectedEncoding {
    int encoding = EncodingEmpty;
    int certainty = EncodingGuess; // equals encoding when the result is sure, EncodingGuess otherwise
    bool operator==(const CDetectedEncoding&) const = default;
};

// Guesses the encoding of text, looking at no more than maxBytes bytes (and at most 256 of them for the
// statistical part).
CDetectedEncoding DetectEncoding(std::string_view text, size_t maxBytes);

// Converts text between two encoding codes. Unsupported pairs, equal codes and the UTF-32 codes return the text
// unchanged. UTF-16 text is a byte string in the named byte order.
std::string TranslateEncoding(std::string_view text, int from, int to);

// The two conversions the engine needs most: paths, log text and the scenario functions to_utf8 / to_sjis.
std::string SjisToUtf8(std::string_view text);
std::string Utf8ToSjis(std::string_view text);

// Maps the scenario names "sjis", "euc", "jis" and "utf8" to 3, 5, 4 and 7; anything else gives -1.
int EncodingFromName(std::string_view name);

// The scenario-level conversion (convert_encoding, convertEncoding): a missing or unknown `from` name is detected
// from the first 8192 bytes; an unknown `to` name gives nullopt, which the caller reports.
[[nodiscard]] std::optional<std::string> ConvertEncodingByName(std::string_view text, std::string_view from, std::string_view to);

} // namespace orvinta
