/*
 * Adds engine behaviour on top of the two-page layer set. While a video is set, it renders a frame
 * before each draw and keeps the layer reported as dirty and changed. Tween ids registered on the
 * layer are stopped or finished together through the injected services. Dragging can be suspended
 * across the subtree and later restored. NewEmpty keeps new containers as engine layers that share
 * the renderer, encoding and services.
 */
#include "display/tree/COrvintaLayer.h"

namespace orvinta {

COrvintaLayer::COrvintaLayer(std::shared_ptr<IGraphicsRenderer> renderer, ETextMode encoding,
                             std::shared_ptr<const TLayerServices> services)
    : CLayerSet(std::move(renderer), encoding), m_services(std::move(services)) {}

std::shared_ptr<CLayerSet> COrvintaLayer::NewEmpty() const {
    return std::make_shared<COrvintaLayer>(GetRenderer(), GetTextEncoding(), m_services);
}

void COrvintaLayer::Draw(const CMatrix2D& parentMatrix, float parentAlpha) {
    // Skipped while the use-back-page flag is on, because DrawBackPage renders the frame itself in
    // that case.
    if (m_video && !UsingBackPage())
        m_video->RenderFrame();
    CLayerSet::Draw(parentMatrix, parentAlpha);
}

void COrvintaLayer::DrawBackPage(const CMatrix2D& matrix, float alpha) {
    if (m_video)
        m_video->RenderFrame();
    CLayerSet::DrawBackPage(matrix, alpha);
}

bool COrvintaLayer::IsTreeDirty(bool backPage) const {
    return m_video || CLayerSet::IsTreeDirty(backPage);
}

bool COrvintaLayer::IsChangedSinceDraw() const {
    return m_video || CLayerSet::IsChangedSinceDraw();
}

void COrvintaLayer::SetVideo(std::shared_ptr<ILayerVideo> video) {
    if (video != m_video) {
        m_video = std::move(video);
        MarkChanged();
    }
}

void COrvintaLayer::StopTweens() {
    // Taken out first: stopping may register new tweens on this layer.
    std::set<int> ids = std::move(m_tweens);
    // A moved-from set is valid but unspecified, so it is cleared here. Ids that callbacks
    // register after this point then stay registered.
    m_tweens.clear();
    // The ids are forgotten even when there is no tween service to act on them.
    if (!m_services || !m_services->tweens)
        return;
    for (int id : ids)
        m_services->tweens->StopTween(id);
}

void COrvintaLayer::FinishTweens() {
    // Completion callbacks may register new tweens on this layer; those stay registered.
    std::set<int> ids = std::move(m_tweens);
    m_tweens.clear();
    if (!m_services || !m_services->tweens)
        return;
    for (int id : ids)
        m_services->tweens->FinishTween(id);
}

void COrvintaLayer::CollectDraggable(std::vector<std::shared_ptr<ILayer>>& out, int depth) {
    // Bounds the recursion at the same depth SetChild refuses to go past.
    if (depth > kMaxDepth)
        return;
    auto visit = [&](const std::shared_ptr<ILayer>& layer) {
        if (!layer)
            return;
        // Nested engine layers are walked rather than collected, and other layer sets are skipped
        // entirely.
        if (auto* set = dynamic_cast<COrvintaLayer*>(layer.get())) {
            set->CollectDraggable(out, depth + 1);
        } else if (dynamic_cast<CLayerSet*>(layer.get()) == nullptr && layer->GetDraggable()) {
            out.push_back(layer);
        }
    };
    // Both pages are checked; if they share one content object it is collected twice, which only
    // repeats SetDraggable.
    if (GetKind() == kLayerContent) {
        for (bool back : {false, true}) {
            auto content = std::dynamic_pointer_cast<ILayer>(PageObject(back));
            if (content && content->GetDraggable())
                out.push_back(content);
        }
    }
    for (const auto& [id, child] : GetForeChildren())
        visit(child);
    // The back map is walked only when the pages hold separate maps, so shared children are not
    // visited twice.
    if (&GetBackChildren() != &GetForeChildren()) {
        for (const auto& [id, child] : GetBackChildren())
            visit(child);
    }
}

void COrvintaLayer::SuspendDragging(bool suspend) {
    if (suspend) {
        std::vector<std::shared_ptr<ILayer>> layers;
        CollectDraggable(layers, 0);
        for (const std::shared_ptr<ILayer>& layer : layers) {
            layer->SetDraggable(false);
            // Held weakly, so removed layers are not kept alive; expired ones are skipped when
            // dragging is restored.
            m_suspendedDraggable.push_back(layer);
        }
        return;
    }
    for (const std::weak_ptr<ILayer>& weak : m_suspendedDraggable) {
        if (std::shared_ptr<ILayer> layer = weak.lock())
            layer->SetDraggable(true);
    }
    m_suspendedDraggable.clear();
}

} // namespace orvinta
