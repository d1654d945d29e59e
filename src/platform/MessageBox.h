#pragma once
// Modal message boxes. On a desktop a real window-system box; headless (asked for, or no display to show it on)
// the same caption and text go to stderr, so nothing ever waits for a click that cannot come.
#include "platform/SystemFolders.h"

#include <string>

namespace orvinta {

enum class EMessageBoxIcon { None, Error };

// Whether a window system is reachable: DISPLAY or WAYLAND_DISPLAY is set and SDL is not told to use its dummy or
// offscreen video driver.
bool HasDisplay(const TEnvironment& env);

// Shows a box with the UTF-8 text and caption and waits until it is closed; with `headless`, or when no box can be
// shown, writes "caption: text" (or just the text when the caption is empty) to stderr instead.
void ShowMessageBox(const std::string& textUtf8, const std::string& captionUtf8, EMessageBoxIcon icon, bool headless);

} // namespace orvinta
