#pragma once
// What the engine asks of the scene (layer tree and message windows). The display and text subsystems provide the
// real one; until then the engine runs with CNullScene, whose text is always fully typed out.
#include <cstdint>

namespace orvinta {

class IScene {
public:
    virtual ~IScene() = default;
    virtual void Update(uint32_t now) = 0;
    virtual void HideClickWaitGlyph() = 0;
    // Shows the page glyph when `page` is true, else the line glyph, at the end of the current text.
    virtual void ShowClickWaitGlyph(bool page) = 0;
    // Typing of the current message layer: started by `wait`, `stop` and the click wait.
    virtual void StartTyping(bool skipping) = 0;
    virtual bool IsInTweenDone() const = 0;
    virtual bool IsOutTweenDone() const = 0;
    virtual void FinishInTweens() = 0;
    // True when the named video layer has finished or does not exist.
    virtual bool IsVideoFinished(const char* layer) const = 0;
    // The full-window movie of the `video` tag (the VideoWait status lasts while it plays).
    virtual bool IsMoviePlaying() const { return false; }
    // A click or skipping (decide) or a right click (cancel) during the movie; true when the movie's skip setting
    // let it end the movie.
    virtual bool SkipMovie(bool /*decide*/, bool /*cancel*/) { return false; }
};

class CNullScene final : public IScene {
public:
    void Update(uint32_t) override {}
    void HideClickWaitGlyph() override {}
    void ShowClickWaitGlyph(bool) override {}
    void StartTyping(bool) override {}
    bool IsInTweenDone() const override { return true; }
    bool IsOutTweenDone() const override { return true; }
    void FinishInTweens() override {}
    bool IsVideoFinished(const char*) const override { return true; }
};

} // namespace orvinta
