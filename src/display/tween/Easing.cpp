/*
 * Computes eased values: Ease maps elapsed time t within a duration d to a value that starts at b
 * and moves by c, along the curve picked by an EEase index. EaseFromName and EaseName convert
 * between that index and the strings in NAMES, whose order must match the enum. The elastic curves
 * get amplitude, phase and period from ElasticParameters, and the bounce curves are built from
 * OutBounce, mirroring or halving its time. Linear and indices outside the enum use straight
 * interpolation.
 */
#include "display/tween/Easing.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace orvinta {

namespace {

// The constants are single-precision values widened to double, so that curves match the original float tables
// bit for bit rather than the mathematically exact values.
constexpr double HALF_PI = 1.5707963705062866;
constexpr double PI = 3.1415927410125732;
constexpr double TWO_PI = 6.2831854820251465;
constexpr double BACK_OVERSHOOT = 1.7015800476074219;
constexpr double BACK_INOUT_FACTOR = 1.524999976158142;
constexpr double ELASTIC_PERIOD = 0.30000001192092896;
constexpr double ELASTIC_INOUT_PERIOD = 0.45000001788139343;

// NAMES[i] is the name of enum value i, with "linear" at index 0.
constexpr std::array<std::string_view, EASE_COUNT> NAMES = {
    "linear",           "easein_quad",    "easeout_quad",    "easeinout_quad",    "easein_cubic",  "easeout_cubic",
    "easeinout_cubic",  "easein_quart",   "easeout_quart",   "easeinout_quart",   "easein_quint",  "easeout_quint",
    "easeinout_quint",  "easein_expo",    "easeout_expo",    "easeinout_expo",    "easein_circ",   "easeout_circ",
    "easeinout_circ",   "easein_sine",    "easeout_sine",    "easeinout_sine",    "easein_back",   "easeout_back",
    "easeinout_back",   "easein_elastic", "easeout_elastic", "easeinout_elastic", "easein_bounce", "easeout_bounce",
    "easeinout_bounce",
};

// Returns b0 at t = 0 and rises by about c over d in four parabolic segments of u = t / d; the
// other bounce curves pass b0 = 0 to get only the offset.
double OutBounce(double t, double b0, double c, double d) {
    double u = t / d;
    if (u < 0.3636363744735718)
        return c * 7.5625 * u * u + b0;
    if (u < 0.7272727489471436) {
        u -= 0.5454545617103577;
        return c * (7.5625 * u * u + 0.75) + b0;
    }
    if (u < 0.9090909361839294) {
        u -= 0.8181818127632141;
        return c * (7.5625 * u * u + 0.9375) + b0;
    }
    u -= 0.9545454382896423;
    return c * (7.5625 * u * u + 0.984375) + b0;
}

struct TElastic {
    double a;
    double s;
    double p;
};

// A zero shape gives an amplitude of c and a zero period gives d * defaultPeriod. Example: c =
// 100, d = 1000, shape = 0 and period = 0 give p ≈ 300, a = 100 and s ≈ 75.
TElastic ElasticParameters(double c, double d, double shape, double period, double defaultPeriod) {
    TElastic e{shape, 0, period != 0 ? period : d * defaultPeriod};
    // The amplitude must cover the change, or asin(c / a) has no value. The comparison uses the exact |c|: with
    // |c| truncated to an integer first, a change of 0.5 (an alpha fade) against an amplitude of 0.3 passed the
    // test and every value became NaN.
    if (e.a == 0 || std::fabs(c) > e.a) {
        e.a = c;
        e.s = e.p * 0.25;
    } else {
        // s is the phase in time units: asin(c / a) scaled from radians by p / 2π.
        e.s = e.p / TWO_PI * std::asin(c / e.a);
    }
    return e;
}

} // namespace

double Ease(int ease, double t, double b, double c, double d, double shape, double period) {
    // A zero, negative or NaN duration returns the end value at once, which also keeps every
    // branch below from dividing by zero.
    if (!(d > 0))
        return b + c;
    double u;
    // Values outside the enum match no case and reach the linear formula after the switch.
    switch (static_cast<EEase>(ease)) {
    // Breaks out to the linear formula after the switch.
    case EEase::Linear:
        break;
    case EEase::InQuad:
        u = t / d;
        // Example: t = 1, d = 2, b = 0, c = 10 gives u = 0.5 and a value of 2.5.
        return c * u * u + b;
    case EEase::OutQuad:
        u = t / d;
        // With the same numbers: 0 - 10 * 0.5 * (-1.5) = 7.5, the mirror of InQuad.
        return b - c * u * (u - 2);
    case EEase::InOutQuad:
        // In-out curves measure u in half-durations, and u < 1 is the first half. With t = 3, d =
        // 4, b = 0, c = 10: u = 1.5, shifted to 0.5, gives 0 - 5 * (0.5 * -1.5 - 1) = 8.75.
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * u * u + b;
        u -= 1;
        return b - c / 2 * (u * (u - 2) - 1);
    case EEase::InCubic:
        u = t / d;
        return c * u * u * u + b;
    case EEase::OutCubic:
        u = t / d - 1;
        return c * (u * u * u + 1) + b;
    case EEase::InOutCubic:
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * u * u * u + b;
        u -= 2;
        return c / 2 * (u * u * u + 2) + b;
    case EEase::InQuart:
        u = t / d;
        return c * u * u * u * u + b;
    case EEase::OutQuart:
        u = t / d - 1;
        return b - c * (u * u * u * u - 1);
    case EEase::InOutQuart:
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * u * u * u * u + b;
        u -= 2;
        return b - c / 2 * (u * u * u * u - 2);
    case EEase::InQuint:
        u = t / d;
        return c * u * u * u * u * u + b;
    case EEase::OutQuint:
        u = t / d - 1;
        return c * (u * u * u * u * u + 1) + b;
    case EEase::InOutQuint:
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * u * u * u * u * u + b;
        u -= 2;
        return c / 2 * (u * u * u * u * u + 2) + b;
    case EEase::InExpo:
        // pow(2, -10) is not 0, so t = 0 returns b exactly instead.
        return t == 0 ? b : c * std::pow(2.0, 10 * (t / d - 1)) + b;
    case EEase::OutExpo:
        // Likewise t = d returns the end value exactly instead of a value just short of it.
        return t == d ? b + c : c * (1 - std::pow(2.0, -10 * t / d)) + b;
    case EEase::InOutExpo:
        if (t == 0)
            return b;
        if (t == d)
            return b + c;
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * std::pow(2.0, 10 * (u - 1)) + b;
        return c / 2 * (2 - std::pow(2.0, -10 * (u - 1))) + b;
    case EEase::InCirc:
        u = t / d;
        return b - c * (std::sqrt(1 - u * u) - 1);
    case EEase::OutCirc:
        u = t / d - 1;
        return c * std::sqrt(1 - u * u) + b;
    case EEase::InOutCirc:
        u = t / (d / 2);
        if (u < 1)
            return b - c / 2 * (std::sqrt(1 - u * u) - 1);
        u -= 2;
        return c / 2 * (std::sqrt(1 - u * u) + 1) + b;
    case EEase::InSine:
        // At t = 0 the cosine is 1 and the result is b; at t = d it is close to b + c.
        return b + c - c * std::cos(t / d * HALF_PI);
    case EEase::OutSine:
        return c * std::sin(t / d * HALF_PI) + b;
    case EEase::InOutSine:
        return b - c / 2 * (std::cos(PI * t / d) - 1);
    case EEase::InBack: {
        // A zero shape selects the default overshoot. (s + 1) * u - s stays negative while u < s /
        // (s + 1), so the value first dips below b.
        const double s = shape != 0 ? shape : BACK_OVERSHOOT;
        u = t / d;
        return c * u * u * ((s + 1) * u - s) + b;
    }
    case EEase::OutBack: {
        const double s = shape != 0 ? shape : BACK_OVERSHOOT;
        u = t / d - 1;
        return c * (u * u * ((s + 1) * u + s) + 1) + b;
    }
    case EEase::InOutBack: {
        // The in-out form scales the overshoot by BACK_INOUT_FACTOR.
        const double s = (shape != 0 ? shape : BACK_OVERSHOOT) * BACK_INOUT_FACTOR;
        u = t / (d / 2);
        if (u < 1)
            return c / 2 * u * u * ((s + 1) * u - s) + b;
        u -= 2;
        return c / 2 * (u * u * ((s + 1) * u + s) + 2) + b;
    }
    case EEase::InElastic: {
        // The endpoints are returned exactly, because the sine term is not zero there.
        if (t == 0)
            return b;
        u = t / d;
        if (u == 1)
            return b + c;
        const TElastic e = ElasticParameters(c, d, shape, period, ELASTIC_PERIOD);
        u -= 1;
        // After the shift u runs from -1 to 0, so pow(2, 10 * u) grows towards 1 as the end nears.
        return b - e.a * std::pow(2.0, 10 * u) * std::sin((u * d - e.s) * TWO_PI / e.p);
    }
    case EEase::OutElastic: {
        if (t == 0)
            return b;
        u = t / d;
        if (u == 1)
            return b + c;
        const TElastic e = ElasticParameters(c, d, shape, period, ELASTIC_PERIOD);
        return e.a * std::pow(2.0, -10 * u) * std::sin((u * d - e.s) * TWO_PI / e.p) + c + b;
    }
    case EEase::InOutElastic: {
        if (t == 0)
            return b;
        u = t / (d / 2);
        if (u == 2)
            return b + c;
        const TElastic e = ElasticParameters(c, d, shape, period, ELASTIC_INOUT_PERIOD);
        // The half is decided before u is shifted by 1, since both halves use the shifted u.
        const bool firstHalf = u < 1;
        u -= 1;
        const double wave = std::sin((u * d - e.s) * TWO_PI / e.p);
        if (firstHalf)
            return b - 0.5 * e.a * std::pow(2.0, 10 * u) * wave;
        return 0.5 * e.a * std::pow(2.0, -10 * u) * wave + c + b;
    }
    case EEase::InBounce:
        // OutBounce played backwards: at t = d it evaluates OutBounce(0) = 0 and returns b + c.
        return c - OutBounce(d - t, 0, c, d) + b;
    case EEase::OutBounce:
        return OutBounce(t, b, c, d);
    case EEase::InOutBounce:
        // Each half runs OutBounce over doubled time at half height. The first half is mirrored
        // from d - 2t, and the second starts at 0.5 * c.
        if (t < d / 2)
            return 0.5 * (c - OutBounce(d - 2 * t, 0, c, d)) + b;
        return 0.5 * OutBounce(2 * t - d, 0, c, d) + 0.5 * c + b;
    }
    return b + c * t / d;
}

int EaseFromName(std::string_view name) {
    // The loop starts at 1, so "linear" and any unknown name both give 0.
    for (int i = 1; i < EASE_COUNT; ++i)
        if (NAMES[i] == name)
            return i;
    return 0;
}

std::string_view EaseName(int ease) {
    // Out-of-range indices report "linear", as Ease treats them.
    return ease > 0 && ease < EASE_COUNT ? NAMES[ease] : NAMES[0];
}

} // namespace orvinta
