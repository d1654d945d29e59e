#pragma once

#include "render/CMatrix2D.h"
#include "render/TPoint.h"
#include "render/TRect.h"

namespace orvinta {

// How the game area sits in the window: the screen matrix maps game pixels to window pixels.
struct TScreenFit {
    CMatrix2D matrix;
    float offsetX = 0.0f; // window pixels; negative when side cut lets the game overflow the window
    float offsetY = 0.0f;
    float scale = 1.0f;
    // Side bars (letterbox or pillarbox) in window pixels; shown only without side cut and with unequal scales.
    bool showSides = false;
    TRect<int> sides[2];
    // Pointer mapping: game = (window - pointerOffset) * pointerScale, the same on both axes.
    float pointerScale = 1.0f;
    TPoint<float> pointerOffset;
};

// Fits a game of gameWidth x gameHeight into a window. A game size of 0 means the window's size. With side
// cut the game fills the window and the overflow is cut; without it the game is letterboxed or pillarboxed.
TScreenFit FitScreen(int windowWidth, int windowHeight, int gameWidth, int gameHeight, bool sideCut);

} // namespace orvinta
