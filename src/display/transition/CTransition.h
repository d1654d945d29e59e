#pragma once
// The screen transition: the root's back page, captured into a screen-sized surface, is drawn over the still
// visible fore page by the transition layer, either uniformly fading in (crossfade) or pixel by pixel in the
// order of a greyscale rule image with a soft edge (rule transition). A tween from the shared registry drives
// the layer's alpha or the rule step; its completion is handed in by the caller (commit and resume).
#include <functional>
#include <memory>

#include "display/tree/CScene.h"

namespace orvinta {

class CTweenRegistry;
class IGraphicsRenderer;
class ILayer;
class ISurface;

class CTransition final : public ISceneTransition, public std::enable_shared_from_this<CTransition> {
public:
    enum EState : int { kNone = 0, kCrossfade = 1, kRule = 2 };
    enum class EStartError { None, RuleNotLoaded, RuleNotGrey, NoSurface };
    // Runs once when a started transition ends: completed = true when its tween finished (naturally or through
    // Finish), false when it was stopped (flip, or another transition replaced it).
    using TCompletion = std::function<void(bool completed)>;

    // width x height is the game size. scene shows the transition and must outlive it; tweens steps it.
    CTransition(std::shared_ptr<IGraphicsRenderer> renderer, int width, int height, CScene* scene,
                std::shared_ptr<CTweenRegistry> tweens);
    ~CTransition() override;
    CTransition(const CTransition&) = delete;
    CTransition& operator=(const CTransition&) = delete;

    // Starts a crossfade over time ms: the layer's alpha goes from 0 to 1 linearly. A running transition is
    // stopped first.
    EStartError StartCrossfade(int time, TCompletion done);
    // Starts a rule transition: rule (format 0, tiled to the screen when its size differs) with soft edge vague
    // (a negative one counts as 0); step goes from -vague to 255 + vague. Refuses an empty rule or one of another
    // format and leaves everything unchanged then.
    EStartError StartRule(const std::shared_ptr<const ISurface>& rule, int vague, int time, TCompletion done);
    // Jumps to the end at once (runs the completion). Nothing happens when no transition runs.
    void Finish();

    // ISceneTransition. Stop: the scene dropped the transition: the tween is stopped, the mask cleared, the state
    // returns to none and the completion runs with completed = false.
    std::shared_ptr<ISurface> GetCaptureSurface() override;
    void DrawOver(const CMatrix2D& screenMatrix) override;
    void Stop() override;

    int GetState() const { return m_state; }
    int GetVague() const { return m_vague; }
    int GetStep() const { return m_step; }
    int GetTweenId() const { return m_tweenId; }
    const std::shared_ptr<ILayer>& GetLayer() const { return m_layer; }
    const std::shared_ptr<const ISurface>& GetRuleSurface() const { return m_rule; }

private:
    // Makes the transition layer and its surfaces on first use. False when the renderer cannot make them.
    bool EnsureSurfaces();
    void Begin(int state, double from, double to, int time, TCompletion done);
    void End(bool completed);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    int m_width;
    int m_height;
    CScene* m_scene;
    std::shared_ptr<CTweenRegistry> m_tweens;
    std::shared_ptr<ILayer> m_layer;
    std::shared_ptr<ISurface> m_capture;
    // The rule shown: the rule image itself when it has the screen's size, else m_tiledRule.
    std::shared_ptr<const ISurface> m_rule;
    std::shared_ptr<ISurface> m_tiledRule;
    int m_state = kNone;
    int m_vague = 0;
    int m_step = 0;
    int m_tweenId = -1;
    TCompletion m_done;
    bool m_recaptured = false;
};

} // namespace orvinta
