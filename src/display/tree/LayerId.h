#pragma once
// Layer ids: ordering of sibling ids and splitting of dotted paths.
#include <string>
#include <string_view>
#include <utility>

#include "encoding/TextMode.h"

namespace orvinta {

// True when `id` is an integer id: an optional leading '-' followed only by decimal digits. The empty string
// counts as an integer (of value 0), and so does a lone '-'.
bool IsIntegerLayerId(std::string_view id);

// Three-way comparison of sibling ids: two integer ids compare by their decimal values (of any length, without
// overflow), anything else compares as byte strings. Returns <0, 0 or >0.
int CompareLayerIds(std::string_view a, std::string_view b);

// Strict weak ordering for child maps; the map order is the drawing order (first = bottom-most).
struct CLayerIdLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareLayerIds(a, b) < 0; }
};

// Splits `path` at its first '.' that is not the trail byte of a multi-byte character of `mode`.
// Returns (head, rest) and whether a dot was found. A truncated multi-byte character at the end of the path
// is treated as ending there.
struct TLayerPathSplit {
    std::string_view head;
    std::string_view rest;
    bool hasDot = false;
};
TLayerPathSplit SplitLayerPath(std::string_view path, ETextMode mode);

} // namespace orvinta
