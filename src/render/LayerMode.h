#pragma once
// Blend modes of layers (the layermode property) and their scenario names, in one place for the display tree, the
// layer tags and the compositing kernels.
#include <optional>
#include <string_view>

namespace orvinta {

enum ELayerMode : int {
    kLayerModeNormal = 0,
    kLayerModeAdd = 1,
    kLayerModeMultiply = 2,
    kLayerModeColorKey = 3, // set by the engine for colour-keyed layers; scenarios cannot name it
    kLayerModeScreen = 4,
};
constexpr int kLayerModeCount = 5;

struct SLayerModeName {
    std::string_view name;
    ELayerMode mode;
};

// The names the `layermode` parameter accepts.
inline constexpr SLayerModeName kLayerModeNames[] = {
    {"normal", kLayerModeNormal},
    {"add", kLayerModeAdd},
    {"multiply", kLayerModeMultiply},
    {"screen", kLayerModeScreen},
};

// The mode of a `layermode` value; nothing for other texts (which leave the mode unchanged).
constexpr std::optional<ELayerMode> ParseLayerMode(std::string_view text) {
    for (const SLayerModeName& entry : kLayerModeNames) {
        if (entry.name == text)
            return entry.mode;
    }
    return std::nullopt;
}

} // namespace orvinta
