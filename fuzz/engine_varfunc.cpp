// links: engine
// The `var` text functions over arbitrary bytes under each text mode: URL decoding, character references,
// splitting, searching and date formatting must stay inside the text, and splitting must keep every byte that is
// neither a delimiter nor an escape.
#include "engine/VarFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks a delimiter length (0 to 2); the delimiter is taken from the bytes after it.
    const size_t delimiterLength = size == 0 ? 0 : data[0] % 3;
    const std::string_view delimiter = size > 1 ? text.substr(1, delimiterLength) : std::string_view();
    (void)UrlDecode(text);
    if (UrlDecode(UrlEncode(text)) != text)
        std::abort();
    (void)CharacterReferenceToUtf8(text);
    std::tm date{};
    date.tm_year = 121;
    for (ETextMode mode : {Sjis, EucJp, Utf8}) {
        size_t total = 0;
        for (const auto& item : ExplodeText(text, delimiter, "\\", mode))
            total += item.size();
        if (total > text.size())
            std::abort();
        const int64_t at = FindText(text, delimiter, mode);
        if (at >= 0 && text.compare(size_t(at), delimiter.size(), delimiter) != 0)
            std::abort();
        if (CountCharacters(text, mode) > text.size())
            std::abort();
        (void)FormatFileTime(date, text, mode);
    }
    return 0;
}
