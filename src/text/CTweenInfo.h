#pragma once
// One text tween: how characters (or whole blocks) of a message layer move, fade, scale or turn as they are typed
// in or out. Lists of them are filled by `scetween` and played by `@`, `rp`, `scein` and `sceout`.
#include "save/ISerializable.h"

#include <string_view>

namespace orvinta {

// The animated property of a text tween.
enum ETextTweenParam : int {
    kTweenLeft = 0,
    kTweenTop = 1,
    kTweenAlpha = 2,
    kTweenXScale = 3,
    kTweenYScale = 4,
    kTweenRotate = 5,
    kTweenNone = 6, // makes no tween
};

struct CTweenInfo : public ISerializable {
    int param = kTweenNone;
    bool entire = false; // whole blocks instead of single characters
    int ease = 31;       // ease number 0-30; 31 (unknown name) runs linearly
    float diff = 0;      // the change, alpha already divided by 255 and scales by 100
    int time = 0;        // ms
    int delay = 0;       // ms per typing sequence number
    bool randomDelay = false;
    int yoyo = 0;
    bool out = false; // played on text that leaves (out, hide, backlog_*_out)

    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

    // "left" 0 ... "rotate" 5, and the same names with "entire" in front; anything else kTweenNone.
    static int ParamFromName(std::string_view name, bool& entire);
    // "none" 0, "easein_quad" 1 ... "easeinout_bounce" 30, anything else 31.
    static int EaseFromTweenName(std::string_view name);

    friend bool operator==(const CTweenInfo& a, const CTweenInfo& b) {
        return a.param == b.param && a.entire == b.entire && a.ease == b.ease && a.diff == b.diff && a.time == b.time &&
               a.delay == b.delay && a.randomDelay == b.randomDelay && a.yoyo == b.yoyo && a.out == b.out;
    }
};

} // namespace orvinta
