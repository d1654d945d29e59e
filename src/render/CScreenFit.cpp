/*
 * Computes the matrix, offsets, side bars and pointer mapping that place a game area in a window
 * at one uniform scale.
 */
#include "render/CScreenFit.h"

#include <algorithm>
#include <cmath>

namespace orvinta {

TScreenFit FitScreen(int windowWidth, int windowHeight, int gameWidth, int gameHeight, bool sideCut) {
    TScreenFit fit;
    if (gameWidth <= 0) {
        gameWidth = windowWidth;
    }
    if (gameHeight <= 0) {
        gameHeight = windowHeight;
    }
    if (windowWidth <= 0 || windowHeight <= 0 || gameWidth <= 0 || gameHeight <= 0) {
        return fit;
    }
    const float sx = static_cast<float>(windowWidth) / static_cast<float>(gameWidth);
    const float sy = static_cast<float>(windowHeight) / static_cast<float>(gameHeight);
    // A game of exactly the window's size keeps the identity fit.
    if (sx == 1.0f && sy == 1.0f) {
        return fit;
    }
    // Side cut scales by the larger factor, so the game overflows; otherwise the smaller factor is
    // used, so the game fits.
    const float s = sideCut ? std::max(sx, sy) : std::min(sx, sy);
    // Translate is added before Scale, so the offset stays in window pixels. Example: window
    // 1920x1200, game 1280x720 gives sx 1.5, sy 1.667 and s 1.5. Then offsetY = (1200 - 1080) / 2
    // = 60, with 60-pixel bars top and bottom.
    if (s == sx) {
        fit.offsetY = (static_cast<float>(windowHeight) - static_cast<float>(gameHeight) * s) * 0.5f;
        fit.matrix.Translate(0.0f, fit.offsetY);
    } else {
        fit.offsetX = (static_cast<float>(windowWidth) - static_cast<float>(gameWidth) * s) * 0.5f;
        fit.matrix.Translate(fit.offsetX, 0.0f);
    }
    if (!sideCut && sx != sy) {
        if (s == sx) {
            const int bar = static_cast<int>(std::floor(fit.offsetY + 0.5f));
            fit.sides[0] = TRect<int>(0, 0, windowWidth, bar);
            fit.sides[1] = TRect<int>(0, windowHeight - bar, windowWidth, bar);
        } else {
            const int bar = static_cast<int>(std::floor(fit.offsetX + 0.5f));
            fit.sides[0] = TRect<int>(0, 0, bar, windowHeight);
            fit.sides[1] = TRect<int>(windowWidth - bar, 0, bar, windowHeight);
        }
        // A bar that rounds to 0 pixels is not shown.
        fit.showSides = !fit.sides[0].IsEmpty();
    }
    fit.matrix.Scale(s, s);
    fit.scale = s;
    fit.pointerScale = 1.0f / s;
    fit.pointerOffset = {fit.offsetX, fit.offsetY};
    return fit;
}

} // namespace orvinta
