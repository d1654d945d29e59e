#pragma once
// The window as the engine's tags use it (title, full screen, message boxes, opening URLs). The application
// provides the real one; CNullWindowHost keeps the title and the two toggles and opens nothing, for tests.
#include <string>

namespace orvinta {

class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    // Text in the game's encoding; the host converts at the platform edge.
    virtual void SetCaption(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void ToggleMinimize() = 0;
    // What the window shows now (`var system=fullscreen` and `minimize`).
    virtual bool IsFullScreen() const = 0;
    virtual bool IsMinimized() const = 0;
    // Opens a URL with the desktop's default handler; returns true on failure.
    virtual bool OpenUrl(const std::string& url) = 0;
};

class CNullWindowHost final : public IWindowHost {
public:
    void SetCaption(const std::string& text) override { m_caption = text; }
    void ShowMessage(const std::string&, const std::string&) override {}
    void ToggleFullScreen() override { m_fullScreen = !m_fullScreen; }
    void ToggleMinimize() override { m_minimized = !m_minimized; }
    bool IsFullScreen() const override { return m_fullScreen; }
    bool IsMinimized() const override { return m_minimized; }
    bool OpenUrl(const std::string&) override { return true; }
    std::string m_caption;
    bool m_fullScreen = false;
    bool m_minimized = false;
};

} // namespace orvinta
