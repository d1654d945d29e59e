#pragma once
// What the main window and the headless runner draw: the software renderer presenting into a window, the root
// layer, the scene frame and the layer tags bound to the engine. The window decides only the client size; the
// game area is fitted into it (letterboxed, or filling it with side cut).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/CSidePicture.h"
#include "display/tree/CScene.h"
#include "display/tree/IPointerInput.h"
#include "display/tags/LayerTags.h"
#include "render/CScreenFit.h"
#include "render/CSurfaceManager.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {

class COrvinta;
class CFontTags;
class CTextPreview;
class CTransTags;
class CTweenTags;
class CVideoTags;

class CMainWindowScene {
public:
    // A frame to write as PNG: frame number (1 = the first frame run) and host file name.
    using TShot = std::pair<int64_t, std::string>;

    CMainWindowScene(COrvinta& engine, IRenderWindow& window, int gameWidth, int gameHeight, bool sideCut);
    ~CMainWindowScene();
    CMainWindowScene(const CMainWindowScene&) = delete;
    CMainWindowScene& operator=(const CMainWindowScene&) = delete;

    // Sizes the back buffer to the window and fits the game area. True on failure (no client area).
    [[nodiscard]] bool Resize();
    // The update pass, then the draw pass and the present when draw is true and something on screen changed.
    // Returns whether it drew.
    bool Frame(bool draw);
    // The next frame draws even when nothing changed (window exposed).
    void Invalidate() { m_scene->Invalidate(); }

    CScene& GetScene() { return *m_scene; }
    CSoftwareRenderer& GetRenderer() { return *m_renderer; }
    CLayerTags& GetLayerTags() { return *m_tags; }
    CTweenTags& GetTweenTags() { return *m_tweenTags; }
    CVideoTags& GetVideoTags() { return *m_videoTags; }
    // Image files of the layers (cache limit ini.SurfaceCacheSize).
    CSurfaceManager& GetSurfaceManager() { return *m_surfaces; }
    const TScreenFit& GetFit() const { return m_fit; }
    CPointerState& GetPointer() { return *m_pointer; }

    // Writes the last drawn frame (window pixels) as an 8-bit RGB PNG. True on failure.
    [[nodiscard]] bool WriteShot(const std::string& hostPath) const;
    // Parses "FRAME:FILE[,FRAME:FILE...]" (frames counted from 1). Empty on error, with `error` set.
    static std::vector<TShot> ParseShots(const std::string& text, std::string& error);

private:
    COrvinta& m_engine;
    IRenderWindow& m_window;
    int m_gameWidth;
    int m_gameHeight;
    bool m_sideCut;
    TScreenFit m_fit;
    std::shared_ptr<CSoftwareRenderer> m_renderer;
    std::shared_ptr<CPointerState> m_pointer;
    std::shared_ptr<COrvintaLayer> m_root;
    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<CLayerTags> m_tags;
    std::unique_ptr<CTweenTags> m_tweenTags; // steps the tween registry once per frame
    std::unique_ptr<CTransTags> m_transTags; // the screen transition
    std::unique_ptr<CFontTags> m_fontTags;     // font attributes and text tweens per message layer
    std::unique_ptr<CTextPreview> m_textPreview; // `print` until the message layers exist
    std::unique_ptr<CVideoTags> m_videoTags; // layer videos and the full-window movie
    std::shared_ptr<CSurfaceManager> m_surfaces;
    CSidePicture m_sidePicture; // ini.SidePicture in the letterbox bars
};

} // namespace orvinta
