#pragma once
// Reading tag parameters the way every handler does: absent = empty, numbers decimal with an optional sign
// (trailing characters ignored, empty = 0), flags on unless the text is exactly "0".
#include <climits>
#include <cstdint>
#include <string_view>

#include "script/CScriptBlock.h"

namespace orvinta {

// Decimal integer prefix of `text`; values beyond 32 bits saturate instead of overflowing.
inline int32_t ParseDecimal(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

inline int32_t ParamInt(const CScriptBlock& block, std::string_view key) {
    return ParseDecimal(block.GetParameter(key));
}

// A flag parameter: on when present and not "0".
inline bool ParamFlag(const CScriptBlock& block, std::string_view key) {
    return block.HasParameter(key) && block.GetParameter(key) != "0";
}

} // namespace orvinta
