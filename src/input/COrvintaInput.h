#pragma once
// The engine's input: the sampled input plus a per-frame override table that scripts fill (Lua's overrideKey).
// A non-zero word answers the five queries of its code from its bits (bit 1 push, 2 down, 3 down edge, 4 up edge,
// 5 decide; bit 0 marks the word as set) ahead of every foreground or client-area test, until the next Update.
#include <array>
#include <cstdint>

#include "input/CInput.h"

namespace orvinta {

class COrvintaInput : public CInput {
public:
    explicit COrvintaInput(CInputDevices& devices) : CInput(devices) {}

    void Update(uint32_t now) override;
    bool IsPush(int code) override;
    bool IsDown(int code) override;
    bool IsDownEdge(int code) override;
    bool IsUpEdge(int code) override;
    bool IsDecide(int code) override;

    // Stores (status AND 62) OR 1 for the code, or removes the override when status is absent. key -1 writes all
    // 320 words. Returns false for a key outside -1..319 (nothing is written).
    [[nodiscard]] bool OverrideKey(int key, const int32_t* status);
    uint32_t GetOverride(int code) const { return IsCode(code) ? m_override[size_t(code)] : 0; }

private:
    static bool IsCode(int code) { return code >= 0 && code < keycode::kCount; }
    // The override's answer for the bit, or -1 when the code has no override.
    int Overridden(int code, int bit) const;

    std::array<uint32_t, keycode::kCount> m_override{};
    bool m_anyOverride = false;
};

} // namespace orvinta
