#pragma once
// The game window on SDL2: a resizable window whose client area shows a 32-bit BGRX frame through a streaming
// texture, and the window events the main window reacts to, in SDL-free form. Sizes are in drawable pixels, so
// on a 2x display a 1280x720 client area is 2560x1440 pixels and the frame is composited at that size.
#include <cstdint>
#include <functional>
#include <string>

namespace orvinta {

struct TWindowEvent {
    enum EKind {
        kNone,
        kQuit,      // the process is asked to end
        kClose,     // the close button (or Alt+F4)
        kExposed,   // the window content must be shown again
        kResized,   // the client area changed size
        kMinimized, // minimise button
        kMaximized, // maximise button
        kRestored,
        kAltEnter,
        kKeyDown, // key: SDL key code
        kMouseMove,
        kMouseButton, // button: 1 left, 2 middle, 3 right; down: pressed or released
        kWheel,       // delta: +120 per notch up, -120 per notch down
    };
    EKind kind = kNone;
    int x = 0, y = 0; // pointer position in drawable pixels
    int key = 0;
    int button = 0;
    bool down = false;
    int delta = 0;
};

// How the window is framed: frameless is a borderless window (never resizable); otherwise a captioned window, with
// a sizing border and maximise button when resizable.
struct SWindowStyle {
    bool frameless = false;
    bool resizable = false;
};

class CSdlWindow {
public:
    CSdlWindow() = default;
    ~CSdlWindow();
    CSdlWindow(const CSdlWindow&) = delete;
    CSdlWindow& operator=(const CSdlWindow&) = delete;

    // Creates a window with a client area of width x height (screen units), centred, titled with UTF-8 text.
    // When the desktop is too small the largest client area of the same aspect ratio that fits is used. A width or
    // height of 0 makes the window cover the desktop's usable area; the client size then follows from it. Returns
    // an error text; empty on success.
    [[nodiscard]] std::string Create(const std::string& titleUtf8, int width, int height, SWindowStyle style);
    void Destroy();

    // Drawable size in pixels (0 x 0 while minimised).
    int GetClientWidth() const;
    int GetClientHeight() const;
    bool IsMinimized() const;
    void Restore();
    // Copies rows of a top-down BGRX image into the frame; Present shows the frame.
    void Blit(const uint8_t* pixels, int pitch, int sourceX, int sourceY, int width, int height, int destX, int destY);
    void Present();

    void SetTitle(const std::string& titleUtf8);
    // Switches between the window and a borderless window covering its display; the windowed size and position
    // come back unchanged.
    void ToggleFullScreen();
    bool IsFullScreen() const { return m_fullScreen; }
    void Minimize();
    // The style the window has now, as the window system reports it.
    SWindowStyle GetStyle() const;
    // Shows or hides the system mouse cursor over the window.
    void ShowCursor(bool shown);
    bool IsCursorShown() const;
    // With a fixed aspect ratio a resize is corrected so that the client area keeps width:height of the request.
    void SetFixedAspect(bool on) { m_fixedAspect = on; }
    // Takes the next event without waiting; false when none is queued.
    // Every SDL event (an SDL_Event) also goes to this sink before it is translated: the input reads keys,
    // buttons, focus and controllers from them.
    void SetInputSink(std::function<void(const void* sdlEvent)> sink) { m_inputSink = std::move(sink); }
    // Moves the system cursor to a point of the client area in drawable pixels.
    void WarpCursor(int x, int y);
    [[nodiscard]] bool PollEvent(TWindowEvent& event);
    // Waits up to timeoutMs for an event (0 = do not wait).
    [[nodiscard]] bool WaitEvent(TWindowEvent& event, int timeoutMs);
    // Reads the presented frame back (BGRX, drawable size); false when unsupported.
    [[nodiscard]] bool ReadPixels(uint8_t* out, int pitch) const;

private:
    bool Translate(const void* sdlEvent, TWindowEvent& event);
    std::function<void(const void*)> m_inputSink;
    void KeepAspect();
    bool EnsureTexture(int width, int height);

    void* m_window = nullptr;
    void* m_renderer = nullptr;
    void* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    float m_aspect = 0.0f;
    bool m_fixedAspect = false;
    bool m_fullScreen = false;
    bool m_sdlStarted = false;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
};

} // namespace orvinta
