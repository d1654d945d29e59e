#pragma once
// The frame animation made by `anime`: a timeline of image layers keyed by their start time in milliseconds,
// closed by an optional end marker. Each update and draw first advances the timeline on the engine's millisecond
// clock and then forwards the pass to the frame that is current.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "display/tree/CDisplayObject.h"
#include "display/tree/ILayer.h"

namespace orvinta {

class CAnimationLayer : public CDisplayObject {
public:
    // The millisecond clock the timeline runs on (the engine's frame time; fixed in headless runs and tests).
    using TClock = std::function<uint32_t()>;
    // Start time -> frame; an empty frame is the end marker.
    using TTimeline = std::map<uint32_t, std::shared_ptr<ILayer>>;

    explicit CAnimationLayer(TClock clock);

    // A copy shares the frame layers and the playing position.
    std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;

    // Width and height of the current frame.
    float GetWidth() const override;
    float GetHeight() const override;

    // Clears the timeline and puts layer at time 0; the animation restarts (not yet started, first frame current,
    // endless loops).
    virtual void SetFirstFrame(std::shared_ptr<ILayer> layer);
    // Puts a frame (or, with an empty layer, the end marker) at time ms, replacing what was there.
    virtual void SetFrame(std::shared_ptr<ILayer> layer, uint32_t time);
    // True when a frame entry follows the current one before any end marker.
    virtual bool HasNextFrame() const;
    // Restarts left after reaching the end marker: -1 (or any negative count) loops forever, 0 stops on the last
    // frame when the end marker is reached.
    virtual void SetLoopCount(int loops);
    virtual const TTimeline& GetTimeline() const { return m_timeline; }
    // Moves the current frame to where the clock says the timeline is; see the definition for the rules.
    virtual void Advance();

    int GetLoopCount() const { return m_loops; }
    uint32_t GetCurrentKey() const { return m_currentKey; }
    // The frame shown now (empty before SetFirstFrame).
    std::shared_ptr<ILayer> GetCurrentFrame() const;

    void Render(const CMatrix2D& parentMatrix, float parentAlpha, bool drawPass) override;
    void OnUpdate(const CMatrix2D& matrix, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& matrix, float alpha, int dirty) override;
    void UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                     EBoundsEdges edges = EBoundsEdges::PixelCorners) override;
    void AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) override;
    void CommitDirty() override;
    bool IsChangedSinceDraw() const override;
    void MarkDrawn() override;

private:
    TClock m_clock;
    TTimeline m_timeline;
    uint32_t m_startTime = 0;
    // Whether m_startTime holds a clock reading (a clock may read 0, so 0 cannot mean "not started").
    bool m_started = false;
    uint32_t m_currentKey = 0;
    int m_loops = -1;
};

} // namespace orvinta
