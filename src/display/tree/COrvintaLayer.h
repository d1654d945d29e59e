#pragma once
// The engine's layer: what `lyc` creates. A two-page layer set that also knows the tweens running on it, an
// optional video playing into it, and whether it keeps a separate back page at all.
#include <set>
#include <vector>

#include "display/tree/CLayerSet.h"
#include "display/tree/IPointerInput.h"

namespace orvinta {

// The tween registry as layers use it: stopping or finishing a tween by id (unknown ids are ignored).
class ITweenControl {
public:
    virtual ~ITweenControl() = default;
    virtual void StopTween(int id) = 0;
    virtual void FinishTween(int id) = 0;
};

// A video playing into a layer. While one exists the layer counts as changed every frame.
class ILayerVideo {
public:
    virtual ~ILayerVideo() = default;
    // Puts the current frame into the layer's surface before the layer is drawn.
    virtual void RenderFrame() = 0;
    virtual bool IsPlaying() const = 0;
};

// What layers need from the engine, handed in rather than reached through the engine object.
struct TLayerServices {
    std::shared_ptr<ITweenControl> tweens;
    std::shared_ptr<const IPointerInput> pointer;
};

class COrvintaLayer : public CLayerSet {
public:
    COrvintaLayer(std::shared_ptr<IGraphicsRenderer> renderer, ETextMode encoding,
                  std::shared_ptr<const TLayerServices> services = nullptr);

    void Draw(const CMatrix2D& parentMatrix, float parentAlpha) override;
    void DrawBackPage(const CMatrix2D& matrix, float alpha) override;
    bool IsTreeDirty(bool backPage) const override;
    bool IsChangedSinceDraw() const override;

    // The alpha value last written by lyprop alpha.
    float GetAlphaCopy() const { return m_alphaCopy; }
    void SetAlphaCopy(float alpha) { m_alphaCopy = alpha; }
    const std::shared_ptr<const TLayerServices>& GetServices() const { return m_services; }

    const std::shared_ptr<ILayerVideo>& GetVideo() const { return m_video; }
    void SetVideo(std::shared_ptr<ILayerVideo> video);
    bool IsVideoPlaying() const { return m_video && m_video->IsPlaying(); }

    // With the flag set, property changes go straight to the displayed page object.
    bool GetNoBackPage() const { return m_noBackPage; }
    void SetNoBackPage(bool on) { m_noBackPage = on; }

    void RegisterTween(int id) { m_tweens.insert(id); }
    // Drops one id (a tween that has ended) without touching the tween.
    void ForgetTween(int id) { m_tweens.erase(id); }
    const std::set<int>& GetTweens() const { return m_tweens; }
    // Stops every tween registered on this layer and forgets them.
    void StopTweens();
    // Finishes every tween registered on this layer (jump to the end, run completions) and forgets them.
    void FinishTweens();
    // Switches dragging off in the whole subtree (both pages) and, with false, back on for exactly the layers
    // that were draggable when it was switched off.
    void SuspendDragging(bool suspend);

protected:
    std::shared_ptr<CLayerSet> NewEmpty() const override;
    bool HasBackPage() const override { return !m_noBackPage; }

private:
    void CollectDraggable(std::vector<std::shared_ptr<ILayer>>& out, int depth);

    std::shared_ptr<const TLayerServices> m_services;
    std::shared_ptr<ILayerVideo> m_video;
    float m_alphaCopy = 1.0f;
    bool m_noBackPage = false;
    std::set<int> m_tweens;
    std::vector<std::weak_ptr<ILayer>> m_suspendedDraggable;
};

} // namespace orvinta
