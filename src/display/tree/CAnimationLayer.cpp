#include "display/tree/CAnimationLayer.h"

#include <algorithm>

namespace orvinta {

CAnimationLayer::CAnimationLayer(TClock clock) : m_clock(std::move(clock)) {}

std::shared_ptr<IDisplayObject> CAnimationLayer::Clone(bool copyProperties) const {
    if (!copyProperties)
        return std::make_shared<CAnimationLayer>(m_clock);
    auto copy = std::make_shared<CAnimationLayer>(*this);
    copy->AddDirty(kDirtyInitial);
    return copy;
}

std::shared_ptr<ILayer> CAnimationLayer::GetCurrentFrame() const {
    auto it = m_timeline.find(m_currentKey);
    return it == m_timeline.end() ? nullptr : it->second;
}

float CAnimationLayer::GetWidth() const {
    std::shared_ptr<ILayer> frame = GetCurrentFrame();
    return frame ? frame->GetWidth() : 0;
}

float CAnimationLayer::GetHeight() const {
    std::shared_ptr<ILayer> frame = GetCurrentFrame();
    return frame ? frame->GetHeight() : 0;
}

void CAnimationLayer::SetFirstFrame(std::shared_ptr<ILayer> layer) {
    m_timeline.clear();
    m_timeline.emplace(0, std::move(layer));
    m_startTime = 0;
    m_started = false;
    m_currentKey = 0;
    m_loops = -1;
    AddDirty(kDirtyAppearance);
}

void CAnimationLayer::SetFrame(std::shared_ptr<ILayer> layer, uint32_t time) {
    m_timeline[time] = std::move(layer);
    if (time == m_currentKey)
        AddDirty(kDirtyAppearance);
}

bool CAnimationLayer::HasNextFrame() const {
    auto it = m_timeline.upper_bound(m_currentKey);
    return it != m_timeline.end() && it->second != nullptr;
}

void CAnimationLayer::SetLoopCount(int loops) {
    m_loops = loops;
}

// The timeline runs from the first Advance on. elapsed = now - start; walking from the current entry, every frame
// whose start time has come becomes current, and the end marker either stops the walk (no loops left: the last
// frame stays) or restarts the timeline one end-marker time later, using up one loop (negative counts never run
// out). Whole runs that fit into elapsed are skipped in one step, so a long pause or a short timeline never makes
// the walk spin; an end marker at time 0 cannot restart (its timeline has no length) and acts as a stop.
void CAnimationLayer::Advance() {
    if (m_timeline.empty())
        return;
    const uint32_t now = m_clock ? m_clock() : 0;
    if (!m_started) {
        m_startTime = now;
        m_started = true;
    }
    uint32_t elapsed = now - m_startTime;
    auto it = m_timeline.find(m_currentKey);
    it = it == m_timeline.end() ? m_timeline.lower_bound(m_currentKey) : std::next(it);
    while (it != m_timeline.end() && it->first <= elapsed) {
        if (it->second) {
            m_currentKey = it->first;
            AddDirty(kDirtyAppearance);
            ++it;
            continue;
        }
        const uint32_t length = it->first;
        if (m_loops == 0 || length == 0)
            break;
        uint32_t runs = elapsed / length;
        if (m_loops > 0) {
            runs = std::min(runs, static_cast<uint32_t>(m_loops));
            m_loops -= static_cast<int>(runs);
        }
        m_startTime += runs * length;
        elapsed -= runs * length;
        m_currentKey = 0;
        AddDirty(kDirtyAppearance);
        it = m_timeline.begin();
    }
}

void CAnimationLayer::Render(const CMatrix2D& parentMatrix, float parentAlpha, bool drawPass) {
    Advance();
    CDisplayObject::Render(parentMatrix, parentAlpha, drawPass);
}

void CAnimationLayer::OnUpdate(const CMatrix2D& matrix, float alpha, int /*dirty*/) {
    if (std::shared_ptr<ILayer> frame = GetCurrentFrame())
        frame->Update(matrix, alpha);
}

void CAnimationLayer::OnDraw(const CMatrix2D& matrix, float alpha, int /*dirty*/) {
    if (std::shared_ptr<ILayer> frame = GetCurrentFrame())
        frame->Draw(matrix, alpha);
}

void CAnimationLayer::UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                                  EBoundsEdges edges) {
    std::shared_ptr<ILayer> frame = GetCurrentFrame();
    if (!frame)
        return;
    CMatrix2D m = matrix;
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    frame->UnionBounds(rect, m, false, edges);
}

void CAnimationLayer::AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) {
    std::shared_ptr<ILayer> frame = GetCurrentFrame();
    if (!frame)
        return;
    CMatrix2D m = matrix;
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    frame->AppendOutline(list, m, false);
}

void CAnimationLayer::CommitDirty() {
    CDisplayObject::CommitDirty();
    if (std::shared_ptr<ILayer> frame = GetCurrentFrame())
        frame->CommitDirty();
}

bool CAnimationLayer::IsChangedSinceDraw() const {
    if (CDisplayObject::IsChangedSinceDraw())
        return true;
    std::shared_ptr<ILayer> frame = GetCurrentFrame();
    return frame && frame->IsChangedSinceDraw();
}

void CAnimationLayer::MarkDrawn() {
    CDisplayObject::MarkDrawn();
    if (std::shared_ptr<ILayer> frame = GetCurrentFrame())
        frame->MarkDrawn();
}

} // namespace orvinta
