#pragma once
// The input and touch state as scenario Lua code reads and overrides it (isPush, getMousePoint, overrideKey,
// getTouchPoint, ...). The input subsystem implements it over its front ends; CNullScriptInput reports nothing
// pressed, no touches and accepts every override it can check.
#include <cstdint>
#include <map>

namespace orvinta {

class IScriptInput {
public:
    struct SPoint {
        int32_t x = 0;
        int32_t y = 0;
    };

    virtual ~IScriptInput() = default;
    // Key queries of this frame for a code of the 320-code space (out-of-range codes are never pressed).
    virtual bool IsPush(int code) = 0;
    virtual bool IsDown(int code) = 0;
    virtual bool IsDownEdge(int code) = 0;
    virtual bool IsUpEdge(int code) = 0;
    virtual bool IsDecide(int code) = 0;
    virtual SPoint GetMousePoint() = 0;
    // Forces the reported state of `key` (-1: every code) for the rest of this frame; `status` absent removes the
    // override. Returns false when the key is neither -1 nor a code.
    virtual bool OverrideKey(int key, bool hasStatus, int status) = 0;
    // Touch points keyed by touch id, in game coordinates.
    virtual int GetTouchCount() = 0;
    virtual std::map<int, SPoint> GetTouchPoints() = 0;
    virtual void SetMaxTouches(int count) = 0;
    virtual void SetUseTouchHold(bool on) = 0;
    virtual void SetFlickSensitivity(int value) = 0;
};

class CNullScriptInput final : public IScriptInput {
public:
    bool IsPush(int) override { return false; }
    bool IsDown(int) override { return false; }
    bool IsDownEdge(int) override { return false; }
    bool IsUpEdge(int) override { return false; }
    bool IsDecide(int) override { return false; }
    SPoint GetMousePoint() override { return {}; }
    bool OverrideKey(int key, bool, int) override { return key >= -1 && key < 320; }
    int GetTouchCount() override { return 0; }
    std::map<int, SPoint> GetTouchPoints() override { return {}; }
    void SetMaxTouches(int) override {}
    void SetUseTouchHold(bool) override {}
    void SetFlickSensitivity(int) override {}
};

} // namespace orvinta
