/*
 * Maps scetween's param and ease names to tween numbers, and stores one tween in save data under
 * ids 1 to 9.
 */
#include "text/CTweenInfo.h"

#include "display/tween/Easing.h"
#include "save/CSerializer.h"

#include <bit>

namespace orvinta {

// For example, "entirealpha" sets entire and returns 2 (kTweenAlpha); a name that matches nothing,
// with or without the prefix, resets entire to false and returns kTweenNone.
int CTweenInfo::ParamFromName(std::string_view name, bool& entire) {
    static constexpr std::string_view kNames[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
    entire = name.starts_with("entire");
    if (entire)
        name.remove_prefix(6);
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i])
            return i;
    entire = false;
    return kTweenNone;
}

int CTweenInfo::EaseFromTweenName(std::string_view name) {
    if (name == "none")
        return 0;
    const int ease = EaseFromName(name);
    // An EaseFromName result of 0 becomes 31, so only the literal "none" gives 0.
    return ease == 0 ? 31 : ease;
}

void CTweenInfo::Serialize(CSerializer& s) const {
    s.WriteInt(1, param);
    s.WriteBool(2, entire);
    s.WriteInt(3, ease);
    s.WriteUInt(4, std::bit_cast<uint32_t>(diff));
    s.WriteInt(5, time);
    s.WriteInt(6, delay);
    s.WriteBool(7, randomDelay);
    s.WriteInt(8, yoyo);
    s.WriteBool(9, out);
}

// Each field changes only when its read call returns false and keeps its current value otherwise;
// diff is rebuilt from its stored bit pattern.
void CTweenInfo::Deserialize(CSerializer& s) {
    int32_t value = 0;
    if (!s.ReadInt(1, value))
        param = value;
    s.ReadBool(2, entire);
    if (!s.ReadInt(3, value))
        ease = value;
    uint32_t bits = 0;
    if (!s.ReadUInt(4, bits))
        diff = std::bit_cast<float>(bits);
    if (!s.ReadInt(5, value))
        time = value;
    if (!s.ReadInt(6, value))
        delay = value;
    s.ReadBool(7, randomDelay);
    if (!s.ReadInt(8, value))
        yoyo = value;
    s.ReadBool(9, out);
}

} // namespace orvinta
