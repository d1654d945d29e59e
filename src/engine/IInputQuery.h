#pragma once
// The input and touch front ends as the engine uses them: advancing once per frame, answering role queries and the
// per-code queries of key bindings. The input subsystem provides the real one; CNullInput never reports anything.
#include <cstdint>

namespace orvinta {

class IInputQuery {
public:
    virtual ~IInputQuery() = default;
    virtual void Update(uint32_t now) = 0;
    // Role N (0 advance, 1 right click, ... 16 avoid off) was triggered this frame.
    virtual bool IsTriggered(int role) const = 0;
    virtual bool IsControlSkipHeld() const = 0;
    // A new default key configuration (engine reset).
    virtual void ResetState() = 0;

    // Key bindings of the scenario: the decision (press, or the release of an injected tap) and the push (press or
    // key repeat) of one key code (0-255 virtual keys, 136/137 wheel, 256-319 controller).
    virtual bool IsDecide(int) { return false; }
    virtual bool IsPush(int) { return false; }
};

class ITouchInput {
public:
    virtual ~ITouchInput() = default;
    virtual void Update(uint32_t now) = 0;
    // Told whether a click wait is pending while automode is allowed (gestures then advance the scenario).
    virtual void SetClickWait(bool pending) = 0;
};

class CNullInput final : public IInputQuery {
public:
    void Update(uint32_t) override {}
    bool IsTriggered(int) const override { return false; }
    bool IsControlSkipHeld() const override { return false; }
    void ResetState() override {}
};

class CNullTouchInput final : public ITouchInput {
public:
    void Update(uint32_t) override {}
    void SetClickWait(bool) override {}
};

} // namespace orvinta
