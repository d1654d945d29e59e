/*
 * Decides from the given environment whether a window system is reachable, and shows a message
 * through SDL or, when that is skipped or fails, on stderr.
 */
#include "platform/MessageBox.h"

#include <SDL.h>
#include <cstdio>

namespace orvinta {

bool HasDisplay(const TEnvironment& env) {
    const std::string driver = env("SDL_VIDEODRIVER");
    if (driver == "dummy" || driver == "offscreen")
        return false;
    return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

void ShowMessageBox(const std::string& textUtf8, const std::string& captionUtf8, EMessageBoxIcon icon, bool headless) {
    if (!headless) {
        const Uint32 flags = icon == EMessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR : 0;
        // SDL returns 0 once the box was shown and closed; any failure falls through to stderr.
        if (SDL_ShowSimpleMessageBox(flags, captionUtf8.c_str(), textUtf8.c_str(), nullptr) == 0)
            return;
    }
    if (captionUtf8.empty())
        std::fprintf(stderr, "%s\n", textUtf8.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
    std::fflush(stderr);
}

} // namespace orvinta
