#pragma once
// What the engine asks of the scene, answered by the main window's scene: videos now; the text-window questions
// (click-wait glyph, typing) keep the answers of a scene without message layers until those exist.
#include "engine/IScene.h"

namespace orvinta {

class CVideoTags;

class CEngineScene final : public IScene {
public:
    // `videos` outlives this object (both belong to the main window's scene).
    explicit CEngineScene(CVideoTags& videos) : m_videos(videos) {}

    void Update(uint32_t now) override;
    void HideClickWaitGlyph() override {}
    void ShowClickWaitGlyph(bool) override {}
    void StartTyping(bool) override {}
    bool IsInTweenDone() const override { return true; }
    bool IsOutTweenDone() const override { return true; }
    void FinishInTweens() override {}
    bool IsVideoFinished(const char* layer) const override;
    bool IsMoviePlaying() const override;
    bool SkipMovie(bool decide, bool cancel) override;

private:
    CVideoTags& m_videos;
};

} // namespace orvinta
