/*
 * Serves the engine's event handling through the main window scene's layer tree. Each call looks
 * its layer up by id from the root, and a missing id makes it do nothing (SetLayerEvent reports it
 * with false). Fades are issued through the engine as ordinary lytween tags, and the avoid image
 * replaces the scene's single overlay.
 */
#include "app/CEventScene.h"

#include <cmath>

#include "app/CMainWindowScene.h"
#include "display/tree/CLayer.h"
#include "engine/COrvinta.h"

namespace orvinta {

bool CEventScene::SetLayerEvent(const std::string& id, int kind, THandler handler) {
    std::shared_ptr<ILayer> layer = m_scene.GetLayerTags().GetRoot()->Find(id);
    if (!layer)
        return false;
    layer->SetEventHandler(kind, std::move(handler));
    return true;
}

void CEventScene::FadeLayer(const std::string& id, bool in) {
    std::shared_ptr<ILayer> layer = m_scene.GetLayerTags().GetRoot()->Find(id);
    if (!layer)
        return;
    // Running tweens are finished first, so the alpha read next is the final value and not one
    // from midway.
    auto* own = dynamic_cast<COrvintaLayer*>(layer.get());
    if (own)
        own->FinishTweens();
    // The tween takes alphas in 0-255, so an alpha of 0.5 becomes lround(127.5) = 128.
    float from = layer->GetAlpha() * 255.0f;
    float to = 0.0f;
    if (in) {
        // Back up to the alpha the scenario gave the layer.
        to = (own ? own->GetAlphaCopy() : 1.0f) * 255.0f;
        from = 0.0f;
        layer->SetVisible(true);
        layer->SetAlpha(0.0f);
    }
    const CScriptBlock tween("lytween", {{"id", id},
                                         {"param", "alpha"},
                                         {"from", std::to_string(std::lround(from))},
                                         {"to", std::to_string(std::lround(to))},
                                         {"time", "1000"}});
    m_engine.ExecuteTag(true, tween);
}

void CEventScene::SuspendDragging(bool suspend) {
    m_scene.GetLayerTags().GetRoot()->SuspendDragging(suspend);
}

void CEventScene::ShowAvoidImage(const std::string& file) {
    if (file.empty()) {
        m_scene.GetScene().SetOverlay(nullptr);
        return;
    }
    auto surface = LoadLayerImage(m_scene.GetLayerTags(), file);
    // A failed load is logged and the current overlay stays in place.
    if (!surface) {
        m_engine.Log(1, "avoid: %s cannot be shown", file.c_str());
        return;
    }
    auto overlay = std::make_shared<CLayer>(m_scene.GetLayerTags().GetRenderer().get());
    overlay->SetSurface(std::move(surface));
    m_scene.GetScene().SetOverlay(std::move(overlay));
}

} // namespace orvinta
