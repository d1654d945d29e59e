#pragma once
// The scene frame: the root layer, the other top-level objects (message layers and the like), the screen matrix
// and the order in which one frame updates and draws them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/tree/COrvintaLayer.h"

namespace orvinta {

class IGraphicsRenderer;
class CSoftwareRenderer;

// A running screen transition as the scene draws it.
class ISceneTransition {
public:
    virtual ~ISceneTransition() = default;
    // The surface the root's back page is captured into (game pixels).
    virtual std::shared_ptr<ISurface> GetCaptureSurface() = 0;
    // Updates the transition parameters and draws the transition layer over the fore page.
    virtual void DrawOver(const CMatrix2D& screenMatrix) = 0;
    // The scene no longer shows this transition (another one replaced it, or it was ended).
    virtual void Stop() {}
};

class CScene {
public:
    enum ERegistry : int { kMessageLayers = 0, kTopLevel = 1 };

    CScene(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<COrvintaLayer> root);

    const std::shared_ptr<COrvintaLayer>& GetRoot() const { return m_root; }
    const std::shared_ptr<IGraphicsRenderer>& GetRenderer() const { return m_renderer; }

    // Game pixels to window pixels.
    void SetScreenMatrix(const CMatrix2D& matrix);
    const CMatrix2D& GetScreenMatrix() const { return m_screen; }
    // Frames at the start that always clear the target first.
    void SetWarmUpFrames(int frames) { m_warmUpFrames = frames; }
    // With true (the default) every drawn frame starts from a cleared target, so what is drawn depends only on
    // the tree and nothing of earlier frames shows through parts no layer covers.
    void SetClearEveryFrame(bool on) { m_clearEveryFrame = on; }

    // Top-level objects outside the layer tree, drawn after it in insertion order; hidden ones are skipped. An
    // object added with a key is a named display object: scenarios address it as "~" + key (lyprop, lytween).
    void AddObject(ERegistry registry, std::shared_ptr<IDisplayObject> object, std::string key = {});
    // The named object of either registry (the last one added under the key), or empty.
    std::shared_ptr<IDisplayObject> FindNamedObject(std::string_view key) const;
    void RemoveObject(ERegistry registry, const IDisplayObject* object);
    void SetObjectHidden(ERegistry registry, const IDisplayObject* object, bool hidden);
    // A single object drawn over everything in game pixels (empty = none).
    void SetOverlay(std::shared_ptr<IDisplayObject> overlay);
    // The side-picture layers, drawn last in window pixels (empty = none).
    void SetSideLayers(std::shared_ptr<IDisplayObject> first, std::shared_ptr<IDisplayObject> second);

    // Starts (non-empty) or ends (empty) a transition. The back page is captured on its first frame and
    // whenever the back page changes. A transition that is replaced or ended is told to Stop.
    void SetTransition(std::shared_ptr<ISceneTransition> transition);
    bool IsTransitionRunning() const { return m_transition != nullptr; }
    const std::shared_ptr<ISceneTransition>& GetTransition() const { return m_transition; }

    // The update pass: root, then the registries; each followed by its dirty-bit commit.
    void UpdatePass();
    // Whether a draw pass now would change the image on screen. False only when nothing shown changed since the
    // last draw, no transition runs and no warm-up or forced frame is due: the frame may then skip the draw
    // pass and the present, and the window keeps showing the identical image.
    bool NeedsRedraw() const;
    // The draw pass, followed by Present.
    void DrawPass();
    // One frame: the update pass, then (when draw is true and something changed) the draw pass.
    // Returns whether it drew.
    bool Frame(bool draw);
    // Forces the next frame to draw (window exposed or resized, device restored, renderer replaced).
    void Invalidate() { m_forceRedraw = true; }
    int GetDrawnFrames() const { return m_drawnFrames; }

    // Makes the software renderer create this display tree's image layers, with pointer events from pointer.
    static void InstallLayerFactory(CSoftwareRenderer& renderer, std::shared_ptr<const IPointerInput> pointer);

private:
    struct TEntry {
        std::shared_ptr<IDisplayObject> object;
        bool hidden = false;
        std::string key; // empty: not named
    };

    bool AnyChanged() const;
    void MarkAllDrawn();

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<COrvintaLayer> m_root;
    CMatrix2D m_screen;
    std::vector<TEntry> m_registries[2];
    std::shared_ptr<IDisplayObject> m_overlay;
    std::shared_ptr<IDisplayObject> m_sides[2];
    std::shared_ptr<ISceneTransition> m_transition;
    bool m_captureBack = false;
    int m_warmUpFrames = 2;
    int m_drawnFrames = 0;
    bool m_clearEveryFrame = true;
    bool m_forceRedraw = true;
};

} // namespace orvinta
