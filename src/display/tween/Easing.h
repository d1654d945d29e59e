#pragma once
// Easing curves shared by layer tweens, transitions, text effects and sound fades: the classic (t, b, c, d)
// equations, with t the elapsed time of the current run, b the start value, c the change and d the duration.
#include <string_view>

namespace orvinta {

enum class EEase : int {
    Linear = 0,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

inline constexpr int EASE_COUNT = 31;

// The eased value at time t. `ease` outside 0..30 is linear. `shape` is the overshoot of the back curves or the
// amplitude of the elastic curves, `period` the period of the elastic curves; 0 selects the default for either.
// A duration of 0 or less yields the end value b + c.
double Ease(int ease, double t, double b, double c, double d, double shape = 0, double period = 0);

// Script name ("easeout_quad") to index; anything unknown, including "none", is 0 (linear).
int EaseFromName(std::string_view name);
// Index to script name; "linear" for 0 and for indices out of range.
std::string_view EaseName(int ease);

} // namespace orvinta
