/*
 * Wraps an SDL2 window, its renderer and one streaming texture behind opaque pointers, and turns
 * SDL events into TWindowEvent values. Create starts the video subsystem, sizes and places the
 * window and makes a renderer. Destroy undoes all of it, including the subsystem, and Create
 * always calls Destroy first. Blit copies image rows into a texture kept at the drawable size,
 * recreating it whenever that size changes, and Present stretches the texture over the whole
 * output. PollEvent and WaitEvent pass each raw event to the input sink and then to Translate,
 * which also corrects the size on resize when SetFixedAspect is on.
 */
#include "platform/sdl/CSdlWindow.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace orvinta {

namespace {

// These helpers turn the opaque void* members back into the SDL types they hold, so the header
// needs no SDL include.
SDL_Window* Win(void* p) {
    return static_cast<SDL_Window*>(p);
}
SDL_Renderer* Ren(void* p) {
    return static_cast<SDL_Renderer*>(p);
}
SDL_Texture* Tex(void* p) {
    return static_cast<SDL_Texture*>(p);
}

} // namespace

CSdlWindow::~CSdlWindow() {
    Destroy();
}

std::string CSdlWindow::Create(const std::string& titleUtf8, int width, int height, SWindowStyle style) {
    // Any previous window, renderer, texture and video subsystem are released first, so calling
    // Create again rebuilds the window from scratch.
    Destroy();
    if (width < 0 || height < 0)
        return "invalid window size";
    if (!m_sdlStarted) {
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
        // Closing the window is a request the scenario may refuse; SDL must not turn it into a quit by itself.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return SDL_GetError();
        m_sdlStarted = true;
    }
    SDL_Rect usable{};
    // These are the usable bounds of display 0, without taskbars and docks. They count as unknown
    // when the call fails or reports an empty area.
    const bool haveUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    const bool coverDesktop = width == 0 || height == 0;
    if (coverDesktop) {
        if (!haveUsable)
            return "the desktop size is unknown";
        width = usable.w;
        height = usable.h;
    }
    // The aspect of the request is kept for KeepAspect. Height is never 0 here, because a 0 took
    // the cover-desktop branch and was replaced by usable.h, which is above 0.
    m_aspect = static_cast<float>(width) / static_cast<float>(height);
    // Example: a 1920x1080 request on a 1600x860 desktop. 1600/860 ≈ 1.86 is wider than 1.78, so
    // the height becomes 860 and the width floor(860 × 1.7778 + 0.5) = 1529.
    if (haveUsable && !coverDesktop && (width > usable.w || height > usable.h)) {
        // The largest client area of the same aspect ratio that fits the desktop.
        if (static_cast<float>(usable.w) / static_cast<float>(usable.h) > m_aspect) {
            height = usable.h;
            width = static_cast<int>(std::floor(height * m_aspect + 0.5f));
        } else {
            width = usable.w;
            height = static_cast<int>(std::floor(width / m_aspect + 0.5f));
        }
    }
    // Frameless takes precedence: a borderless window never gets the resizable flag, even when
    // style.resizable is set.
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (style.frameless)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (style.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    // When covering the desktop the window starts at the usable area's corner; otherwise SDL
    // centres it.
    const int x = coverDesktop ? usable.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = coverDesktop ? usable.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    m_window = SDL_CreateWindow(titleUtf8.c_str(), x, y, width, height, flags);
    if (!m_window)
        return SDL_GetError();
    // Covering the desktop means the frame covers it: the client area is what the frame leaves.
    int top = 0, left = 0, bottom = 0, right = 0;
    // Example: a usable area of 1920x1040 at (0,0) with borders of top 30, left 8, bottom 8 and
    // right 8 gives a 1904x1002 client at (8,30). Frame plus client then fill the usable area
    // exactly. This is skipped when the call fails, reports no borders, or the borders would leave
    // no client area.
    if (coverDesktop && SDL_GetWindowBordersSize(Win(m_window), &top, &left, &bottom, &right) == 0 &&
        left + right < width && top + bottom < height && (top | left | bottom | right) != 0) {
        SDL_SetWindowSize(Win(m_window), width - left - right, height - top - bottom);
        SDL_SetWindowPosition(Win(m_window), usable.x + left, usable.y + top);
        // The aspect now follows the shrunken client area rather than the usable area.
        m_aspect = static_cast<float>(width - left - right) / static_cast<float>(height - top - bottom);
    }
    // The first choice is any driver with default flags; the software renderer is the fallback.
    m_renderer = SDL_CreateRenderer(Win(m_window), -1, 0);
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(Win(m_window), -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) {
        // The error text is copied before Destroy, whose SDL calls may replace it.
        std::string error = SDL_GetError();
        Destroy();
        return error;
    }
    // The starting size in screen units becomes the baseline that KeepAspect compares the first
    // resize against.
    SDL_GetWindowSize(Win(m_window), &m_lastWidth, &m_lastHeight);
    return {};
}

void CSdlWindow::Destroy() {
    // The texture belongs to the renderer and the renderer to the window, so each is destroyed
    // before its owner.
    if (m_texture)
        SDL_DestroyTexture(Tex(m_texture));
    if (m_renderer)
        SDL_DestroyRenderer(Ren(m_renderer));
    if (m_window)
        SDL_DestroyWindow(Win(m_window));
    m_texture = m_renderer = m_window = nullptr;
    m_textureWidth = m_textureHeight = 0;
    // Because the subsystem is quit here, the next Create starts it again. ShowCursor does nothing
    // until then.
    if (m_sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_sdlStarted = false;
    }
}

int CSdlWindow::GetClientWidth() const {
    int w = 0, h = 0;
    // The renderer, not the window, is asked for the size, so the result is in drawable pixels. It
    // can exceed the window size on high-DPI displays.
    if (m_renderer && !IsMinimized())
        SDL_GetRendererOutputSize(Ren(m_renderer), &w, &h);
    return w;
}

int CSdlWindow::GetClientHeight() const {
    int w = 0, h = 0;
    if (m_renderer && !IsMinimized())
        SDL_GetRendererOutputSize(Ren(m_renderer), &w, &h);
    return h;
}

bool CSdlWindow::IsMinimized() const {
    return m_window && (SDL_GetWindowFlags(Win(m_window)) & SDL_WINDOW_MINIMIZED) != 0;
}

void CSdlWindow::Restore() {
    if (m_window)
        SDL_RestoreWindow(Win(m_window));
}

// The texture is reused while the size is unchanged. Any other size destroys it and makes a new
// one, and the old contents are lost.
bool CSdlWindow::EnsureTexture(int width, int height) {
    if (m_texture && m_textureWidth == width && m_textureHeight == height)
        return true;
    if (m_texture)
        SDL_DestroyTexture(Tex(m_texture));
    // ARGB8888 is B, G, R, A in memory on little-endian machines: the frame's BGRX rows go in unchanged.
    m_texture = SDL_CreateTexture(Ren(m_renderer), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                  height);
    // A failed creation records 0 x 0, so the next call retries instead of matching a stale size.
    m_textureWidth = m_texture ? width : 0;
    m_textureHeight = m_texture ? height : 0;
    return m_texture != nullptr;
}

void CSdlWindow::Blit(const uint8_t* pixels, int pitch, int sourceX, int sourceY, int width, int height, int destX,
                      int destY) {
    if (!m_renderer || width <= 0 || height <= 0)
        return;
    // The texture always follows the current drawable size. A resize between blits gives a fresh
    // texture, so earlier blits are gone until the frame is drawn again.
    if (!EnsureTexture(GetClientWidth(), GetClientHeight()))
        return;
    SDL_Rect rect{destX, destY, width, height};
    SDL_Rect all{0, 0, m_textureWidth, m_textureHeight};
    SDL_Rect clipped;
    // Only the part of the rectangle inside the texture is copied; a rectangle wholly outside it
    // does nothing.
    if (!SDL_IntersectRect(&rect, &all, &clipped))
        return;
    // The source start moves by the amount clipped away, at 4 bytes per pixel. Example: destX -10
    // clips to x 0, so reading starts 10 pixels right of sourceX.
    const uint8_t* from = pixels + static_cast<size_t>(sourceY + clipped.y - destY) * pitch +
                          4 * static_cast<size_t>(sourceX + clipped.x - destX);
    // The source pitch is passed through unchanged, so the source image may be wider than the
    // copied region.
    SDL_UpdateTexture(Tex(m_texture), &clipped, from, pitch);
}

void CSdlWindow::Present() {
    if (!m_renderer || !m_texture)
        return;
    // No rectangles are given, so the whole texture is stretched over the whole output.
    SDL_RenderClear(Ren(m_renderer));
    SDL_RenderCopy(Ren(m_renderer), Tex(m_texture), nullptr, nullptr);
    SDL_RenderPresent(Ren(m_renderer));
}

bool CSdlWindow::ReadPixels(uint8_t* out, int pitch) const {
    // This reads the whole render target, so out must hold pitch × drawable height bytes.
    return m_renderer && SDL_RenderReadPixels(Ren(m_renderer), nullptr, SDL_PIXELFORMAT_ARGB8888, out, pitch) == 0;
}

void CSdlWindow::SetTitle(const std::string& titleUtf8) {
    if (m_window)
        SDL_SetWindowTitle(Win(m_window), titleUtf8.c_str());
}

void CSdlWindow::ToggleFullScreen() {
    if (!m_window)
        return;
    if (IsMinimized())
        SDL_RestoreWindow(Win(m_window));
    // While this flag is set, KeepAspect only records the size, so a full-screen window keeps the
    // desktop's size.
    m_fullScreen = !m_fullScreen;
    SDL_SetWindowFullscreen(Win(m_window), m_fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void CSdlWindow::Minimize() {
    if (m_window)
        SDL_MinimizeWindow(Win(m_window));
}

SWindowStyle CSdlWindow::GetStyle() const {
    SWindowStyle style;
    if (m_window) {
        // The style is read back from the window flags, so changes made by the window system show
        // up here.
        const Uint32 flags = SDL_GetWindowFlags(Win(m_window));
        style.frameless = (flags & SDL_WINDOW_BORDERLESS) != 0;
        style.resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    }
    return style;
}

void CSdlWindow::ShowCursor(bool shown) {
    if (m_sdlStarted)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool CSdlWindow::IsCursorShown() const {
    // ShowCursor does nothing before SDL is started, so the cursor counts as shown then.
    return !m_sdlStarted || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

// This works in screen units from SDL_GetWindowSize and compares against the size recorded the
// last time.
void CSdlWindow::KeepAspect() {
    int w = 0, h = 0;
    SDL_GetWindowSize(Win(m_window), &w, &h);
    // Without a ratio, with an empty size or in full screen, only the baseline is updated, so the
    // next real resize is measured from here.
    if (m_aspect <= 0 || w <= 0 || h <= 0 || m_fullScreen) {
        m_lastWidth = w;
        m_lastHeight = h;
        return;
    }
    // The edge that moved more drives the other one.
    const bool widthDrives = std::abs(w - m_lastWidth) >= std::abs(h - m_lastHeight);
    int nw = w, nh = h;
    // Example: aspect 16:9, last size 1280x720, dragged to 1600x720. The width moved 320 and the
    // height 0, so the height becomes floor(1600 / 1.7778 + 0.5) = 900.
    if (widthDrives)
        nh = static_cast<int>(std::floor(w / m_aspect + 0.5f));
    else
        nw = static_cast<int>(std::floor(h * m_aspect + 0.5f));
    if (nw != w || nh != h)
        SDL_SetWindowSize(Win(m_window), nw, nh);
    // The corrected size is stored as the baseline for the next size event, including one caused
    // by this SetWindowSize.
    m_lastWidth = nw;
    m_lastHeight = nh;
}

void CSdlWindow::WarpCursor(int x, int y) {
    if (!m_window)
        return;
    // Drawable pixels back to the window's screen units.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(Win(m_window), &ww, &wh);
    const int pw = GetClientWidth(), ph = GetClientHeight();
    // Example: a window 1280 units wide with a 2560-pixel drawable maps x 1000 to 500. Without a
    // drawable size the point is passed unchanged.
    SDL_WarpMouseInWindow(Win(m_window), pw > 0 ? x * ww / pw : x, ph > 0 ? y * wh / ph : y);
}

bool CSdlWindow::Translate(const void* raw, TWindowEvent& event) {
    // The sink sees every event, including the ones Translate goes on to drop.
    if (m_inputSink)
        m_inputSink(raw);
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    // The event is reset first, so rejected events, and fields this kind does not use, read as
    // defaults.
    event = TWindowEvent{};
    // This is the inverse of WarpCursor, from screen units to drawable pixels: x 500 becomes 1000
    // on a 2x display.
    const auto toPixels = [&](int x, int y) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(Win(m_window), &ww, &wh);
        const int pw = GetClientWidth(), ph = GetClientHeight();
        event.x = ww > 0 && pw > 0 ? x * pw / ww : x;
        event.y = wh > 0 && ph > 0 ? y * ph / wh : y;
    };
    switch (e.type) {
    case SDL_QUIT:
        event.kind = TWindowEvent::kQuit;
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = TWindowEvent::kClose;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = TWindowEvent::kExposed;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (m_fixedAspect)
                KeepAspect();
            event.kind = TWindowEvent::kResized;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = TWindowEvent::kMinimized;
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
            event.kind = TWindowEvent::kMaximized;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = TWindowEvent::kRestored;
            return true;
        default:
            return false;
        }
    case SDL_KEYDOWN:
        // Alt+Enter reports once per press. Auto-repeats are consumed with kind kNone and a false
        // return, so holding the keys does not toggle over and over.
        if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
            event.kind = e.key.repeat ? TWindowEvent::kNone : TWindowEvent::kAltEnter;
            return !e.key.repeat;
        }
        // Alt+F4 becomes a close request, just like the close button, and produces no key event.
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) {
            event.kind = TWindowEvent::kClose;
            return true;
        }
        // Every other key, repeats included, passes on its SDL key code.
        event.kind = TWindowEvent::kKeyDown;
        event.key = e.key.keysym.sym;
        return true;
    case SDL_MOUSEMOTION:
        event.kind = TWindowEvent::kMouseMove;
        toPixels(e.motion.x, e.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.kind = TWindowEvent::kMouseButton;
        event.button = e.button.button;
        event.down = e.type == SDL_MOUSEBUTTONDOWN;
        toPixels(e.button.x, e.button.y);
        return true;
    case SDL_MOUSEWHEEL: {
        event.kind = TWindowEvent::kWheel;
        // Flipped scrolling is undone so that positive means up, and two notches up give a delta
        // of 240. Only the vertical axis counts, so a purely horizontal scroll gives 0 notches and
        // returns false.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        event.delta = notches * 120;
        return notches != 0;
    }
    default:
        return false;
    }
}

bool CSdlWindow::PollEvent(TWindowEvent& event) {
    SDL_Event e;
    // Events that Translate rejects are skipped, and the queue is drained until one is translated
    // or none is left.
    while (SDL_PollEvent(&e)) {
        if (Translate(&e, event))
            return true;
    }
    return false;
}

bool CSdlWindow::WaitEvent(TWindowEvent& event, int timeoutMs) {
    SDL_Event e;
    // Only one event is waited for; if Translate rejects it, the rest of the queue is polled
    // without waiting. With a timeout of 0 this is a plain poll.
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&e, timeoutMs) && Translate(&e, event))
        return true;
    return PollEvent(event);
}

} // namespace orvinta
