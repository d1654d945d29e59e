#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "display/tween/Easing.h"

namespace orvinta {
namespace {

// inputs/easing_oracle.txt holds values of an independent implementation of the classic equations (see
// inputs/easing_oracle.js for the command that made it). That implementation uses exact double constants where
// the curves here use single-precision ones widened to double, which moves results by a few parts in 1e8 of the
// change; 1e-6 of |c| is far above that and far below any wrong term or wrong branch.
TEST(Easing, MatchesIndependentImplementation) {
    std::ifstream in(ORVINTA_SOURCE_DIR "/tests/display/inputs/easing_oracle.txt");
    ASSERT_TRUE(in) << "oracle table missing";
    std::string line;
    int rows = 0;
    bool seen[EASE_COUNT] = {};
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int ease;
        double t, b, c, d, s, expected;
        ASSERT_TRUE(fields >> ease >> t >> b >> c >> d >> s >> expected) << line;
        ASSERT_GT(ease, 0);
        ASSERT_LT(ease, EASE_COUNT);
        seen[ease] = true;
        const double got = Ease(ease, t, b, c, d, s);
        EXPECT_NEAR(got, expected, 1e-6 * std::fabs(c))
            << EaseName(ease) << " t=" << t << " b=" << b << " c=" << c << " d=" << d << " s=" << s;
        ++rows;
    }
    EXPECT_GT(rows, 1000);
    for (int i = 1; i < EASE_COUNT; ++i)
        EXPECT_TRUE(seen[i]) << EaseName(i);
}

// The single-precision constants are part of the behaviour: values that differ from the exact-constant curves in
// the last digits. Spot checks computed by hand with those constants.
TEST(Easing, UsesSinglePrecisionConstants) {
    // in_sine at the end: 1 - cos(HALF_PI) where HALF_PI is pi/2 rounded to float, so not exactly 1.
    EXPECT_EQ(Ease(int(EEase::InSine), 1000, 0, 1, 1000), 1 - std::cos(1.5707963705062866));
    EXPECT_NE(Ease(int(EEase::InSine), 1000, 0, 1, 1000), 1.0);
    // in_back at u = 0.5 with the float overshoot.
    const double s = 1.7015800476074219;
    EXPECT_EQ(Ease(int(EEase::InBack), 500, 0, 1, 1000), 0.25 * ((s + 1) * 0.5 - s));
}

TEST(Easing, ExactEndpointsAndDefaults) {
    EXPECT_EQ(Ease(int(EEase::InExpo), 0, 7, 3, 100), 7.0);
    EXPECT_EQ(Ease(int(EEase::OutExpo), 100, 7, 3, 100), 10.0);
    EXPECT_EQ(Ease(int(EEase::OutElastic), 100, 7, 3, 100), 10.0);
    EXPECT_EQ(Ease(int(EEase::InOutElastic), 100, 7, 3, 100), 10.0);
    EXPECT_EQ(Ease(0, 500, 0, 255, 1000), 127.5);
    EXPECT_EQ(Ease(99, 500, 0, 255, 1000), 127.5) << "unknown index is linear";
    EXPECT_EQ(Ease(int(EEase::OutBounce), 5, 1, 2, 0), 3.0) << "zero duration gives the end value";
}

// With an amplitude smaller than the change the amplitude grows to the change; a change below 1 (alpha runs
// 0..1) must be compared untruncated, or asin(c / a) is taken of a value above 1.
TEST(Easing, ElasticAmplitudeBelowChangeStaysFinite) {
    for (int ease : {int(EEase::InElastic), int(EEase::OutElastic), int(EEase::InOutElastic)}) {
        for (double t : {10.0, 250.0, 500.0, 900.0}) {
            const double small = Ease(ease, t, 0, 0.5, 1000, 0.3);
            EXPECT_TRUE(std::isfinite(small)) << EaseName(ease) << " t=" << t;
            EXPECT_EQ(small, Ease(ease, t, 0, 0.5, 1000, 0)) << "amplitude below the change acts as the default";
        }
    }
    // An amplitude above the change keeps it and shifts the phase by asin(c / a).
    const double p = 1000 * 0.30000001192092896;
    const double sh = p / 6.2831854820251465 * std::asin(0.5 / 2.0);
    const double u = 0.5;
    EXPECT_DOUBLE_EQ(Ease(int(EEase::OutElastic), 500, 0, 0.5, 1000, 2.0),
                     2.0 * std::pow(2.0, -10 * u) * std::sin((u * 1000 - sh) * 6.2831854820251465 / p) + 0.5);
}

TEST(Easing, NameTableRoundTrips) {
    EXPECT_EQ(EaseFromName("easein_quad"), 1);
    EXPECT_EQ(EaseFromName("easeinout_elastic"), 27);
    EXPECT_EQ(EaseFromName("easeinout_bounce"), 30);
    for (std::string_view unknown : {"none", "", "linear", "EASEIN_QUAD", "easein_quad "})
        EXPECT_EQ(EaseFromName(unknown), 0) << unknown;
    for (int i = 1; i < EASE_COUNT; ++i)
        EXPECT_EQ(EaseFromName(EaseName(i)), i);
    EXPECT_EQ(EaseName(-1), "linear");
    EXPECT_EQ(EaseName(EASE_COUNT), "linear");
}

} // namespace
} // namespace orvinta
