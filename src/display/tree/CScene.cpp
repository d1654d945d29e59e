/*
 * Runs one frame of the display tree. Frame calls UpdatePass on the root and both registries. When
 * the caller asks to draw and NeedsRedraw finds a forced, warm-up or transition frame or a changed
 * shown object, DrawPass composites the root, the transition, the registries, the overlay and the
 * side layers in that order, then presents. Each setter that changes what is shown sets
 * m_forceRedraw, and MarkAllDrawn clears it along with every object's changed-since-draw state
 * after a draw. The registries are copied before they are walked, so objects may add or remove
 * entries meanwhile.
 */
#include "display/tree/CScene.h"

#include <algorithm>

#include "display/tree/CLayer.h"
#include "render/IGraphicsRenderer.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {

CScene::CScene(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<COrvintaLayer> root)
    : m_renderer(std::move(renderer)), m_root(std::move(root)) {}

// The lambda holds the pointer input by shared pointer, so each CLayer the renderer later creates
// gets it together with the address of the renderer that asked.
void CScene::InstallLayerFactory(CSoftwareRenderer& renderer, std::shared_ptr<const IPointerInput> pointer) {
    renderer.SetLayerFactory(
        [pointer](IGraphicsRenderer& r) -> std::shared_ptr<ILayer> { return std::make_shared<CLayer>(&r, pointer); });
}

void CScene::SetScreenMatrix(const CMatrix2D& matrix) {
    // Only an actual change forces a redraw, so setting the same matrix every frame leaves an idle
    // scene idle.
    if (!(matrix == m_screen)) {
        m_screen = matrix;
        m_forceRedraw = true;
    }
}

void CScene::AddObject(ERegistry registry, std::shared_ptr<IDisplayObject> object, std::string key) {
    // A null object is dropped without forcing a redraw.
    if (!object)
        return;
    // Keys are not checked for uniqueness; FindNamedObject resolves duplicates to the newest
    // entry.
    m_registries[registry].push_back({std::move(object), false, std::move(key)});
    m_forceRedraw = true;
}

std::shared_ptr<IDisplayObject> CScene::FindNamedObject(std::string_view key) const {
    if (key.empty())
        return nullptr;
    // Message layers (registry 0) are searched before top-level objects, each registry from its
    // newest entry back, so a key present in both yields the message-layer object.
    for (const auto& entries : m_registries) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->key == key)
                return it->object;
        }
    }
    return nullptr;
}

void CScene::RemoveObject(ERegistry registry, const IDisplayObject* object) {
    auto& entries = m_registries[registry];
    // Every entry holding this object is removed, not just the first; the redraw is forced only
    // when at least one was found.
    auto it =
        std::remove_if(entries.begin(), entries.end(), [object](const TEntry& e) { return e.object.get() == object; });
    if (it != entries.end()) {
        entries.erase(it, entries.end());
        m_forceRedraw = true;
    }
}

void CScene::SetObjectHidden(ERegistry registry, const IDisplayObject* object, bool hidden) {
    for (TEntry& e : m_registries[registry]) {
        // Setting the flag it already has forces no redraw.
        if (e.object.get() == object && e.hidden != hidden) {
            e.hidden = hidden;
            m_forceRedraw = true;
        }
    }
}

void CScene::SetOverlay(std::shared_ptr<IDisplayObject> overlay) {
    if (overlay != m_overlay) {
        m_overlay = std::move(overlay);
        m_forceRedraw = true;
    }
}

void CScene::SetSideLayers(std::shared_ptr<IDisplayObject> first, std::shared_ptr<IDisplayObject> second) {
    m_sides[0] = std::move(first);
    m_sides[1] = std::move(second);
    m_forceRedraw = true;
}

void CScene::SetTransition(std::shared_ptr<ISceneTransition> transition) {
    std::shared_ptr<ISceneTransition> previous = std::move(m_transition);
    m_transition = std::move(transition);
    // Set on every call with a transition, even the same one again, so the next drawn frame
    // captures the back page.
    m_captureBack = m_transition != nullptr;
    m_forceRedraw = true;
    // Told last, so a Stop that looks at the scene already sees the new state.
    if (previous && previous != m_transition)
        previous->Stop();
}

void CScene::UpdatePass() {
    m_root->Update(m_screen, 1.0f);
    m_root->CommitDirty();
    for (auto& entries : m_registries) {
        // A snapshot: objects may register or remove others while they update.
        std::vector<TEntry> snapshot = entries;
        for (const TEntry& e : snapshot) {
            if (e.hidden)
                continue;
            e.object->Update(m_screen, 1.0f);
            e.object->CommitDirty();
        }
    }
}

bool CScene::AnyChanged() const {
    // Hidden registry entries do not count here; the overlay and side layers always do when set.
    if (m_root->IsChangedSinceDraw())
        return true;
    for (const auto& entries : m_registries) {
        for (const TEntry& e : entries) {
            if (!e.hidden && e.object->IsChangedSinceDraw())
                return true;
        }
    }
    if (m_overlay && m_overlay->IsChangedSinceDraw())
        return true;
    for (const auto& side : m_sides) {
        if (side && side->IsChangedSinceDraw())
            return true;
    }
    return false;
}

bool CScene::NeedsRedraw() const {
    // With the default of two warm-up frames, frames 0 and 1 draw even when nothing changed, and a
    // running transition makes every frame draw.
    return m_forceRedraw || m_transition || m_drawnFrames < m_warmUpFrames || AnyChanged();
}

void CScene::MarkAllDrawn() {
    m_root->MarkDrawn();
    for (auto& entries : m_registries) {
        for (TEntry& e : entries)
            e.object->MarkDrawn();
    }
    if (m_overlay)
        m_overlay->MarkDrawn();
    for (auto& side : m_sides) {
        if (side)
            side->MarkDrawn();
    }
    m_forceRedraw = false;
}

void CScene::DrawPass() {
    IGraphicsRenderer& renderer = *m_renderer;
    // A lost device is restored inside BeginFrame; every drawn frame is drawn in full, so nothing else is due.
    renderer.BeginFrame();
    renderer.SetRenderTarget(nullptr);
    // Besides the setting and the warm-up, the target is cleared when the root has no fore
    // children, since nothing would then cover the previous frame's pixels.
    if (m_clearEveryFrame || m_drawnFrames < m_warmUpFrames || m_root->GetForeChildren().empty())
        renderer.Clear();

    m_root->Draw(m_screen, 1.0f);
    m_root->CommitDirty();
    if (m_transition) {
        // The back page is recaptured on the transition's first frame, or when the root's
        // IsTreeDirty(true) reports or its PageObject(true) has pending dirty bits.
        if (m_captureBack || m_root->IsTreeDirty(true) || m_root->PageObject(true)->GetDirty() != 0) {
            if (std::shared_ptr<ISurface> capture = m_transition->GetCaptureSurface()) {
                // The current target is saved and restored so everything after the capture draws
                // where it did before.
                std::shared_ptr<ISurface> previous = renderer.GetRenderTarget();
                renderer.SetRenderTarget(capture);
                renderer.Clear();
                // Cleared and fresh: the first layer drawn defines its pixels.
                renderer.SetFreshTarget(1);
                // The identity matrix keeps the capture in game pixels rather than window pixels.
                m_root->DrawBackPage(CMatrix2D(), 1.0f);
                renderer.SetRenderTarget(previous);
                // Commits the bits the capture consumed, so the page does not count as dirty again
                // next frame.
                m_root->CommitDirty();
            }
            // Cleared even when the transition offers no surface, so the capture is not retried
            // every frame.
            m_captureBack = false;
        }
        // Drawn after the root so it covers the fore page, and before the registries so they stay
        // on top of it.
        m_transition->DrawOver(m_screen);
    }
    // Top-level objects draw before message layers, so message layers appear above them.
    std::vector<TEntry> snapshot = m_registries[kTopLevel];
    for (const TEntry& e : snapshot) {
        if (!e.hidden) {
            e.object->Draw(m_screen, 1.0f);
            e.object->CommitDirty();
        }
    }
    snapshot = m_registries[kMessageLayers];
    for (const TEntry& e : snapshot) {
        // Message layers also need their own visible flag; top-level objects draw whenever not
        // hidden.
        if (!e.hidden && e.object->GetVisible()) {
            e.object->Draw(m_screen, 1.0f);
            e.object->CommitDirty();
        }
    }
    if (m_overlay) {
        m_overlay->Draw(m_screen, 1.0f);
        m_overlay->CommitDirty();
    }
    for (const auto& side : m_sides) {
        if (side) {
            // The identity matrix puts side layers in window pixels, outside the screen matrix.
            side->Draw(CMatrix2D(), 1.0f);
            side->CommitDirty();
        }
    }
    MarkAllDrawn();
    ++m_drawnFrames;
    renderer.Present();
}

bool CScene::Frame(bool draw) {
    UpdatePass();
    // The update pass runs even when draw is false, so matrices and animations keep advancing in
    // frames that are not shown; NeedsRedraw is asked afterwards so it sees this frame's changes.
    if (!draw || !NeedsRedraw())
        return false;
    DrawPass();
    return true;
}

} // namespace orvinta
