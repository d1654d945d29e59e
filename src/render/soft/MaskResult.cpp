#include "render/soft/MaskResult.h"

#include <algorithm>
#include <cstring>

#include "render/ISurface.h"

namespace orvinta {

namespace {

using mask_detail::TMaskRowParams;

// The widest soft edge the multiply form is exact for: (u * m) >> 17 equals floor(u * 128 / A) for all
// 0 <= u <= 2A as long as 2A^2 < 2^17.
constexpr int kMaxFastVague = 255;

// A step beyond [-A - 1, 256 + A] gives the same alpha for every rule value as the nearest bound, so it is
// clamped there first and the sums below cannot overflow.
TMaskRowParams MakeParams(int vague, int step) {
    TMaskRowParams p;
    const int a = std::max(vague, 0);
    const int b = std::clamp(step, -a - 1, 256 + a);
    if (a == 0) {
        // A hard edge: r <= B is opaque. clamp(B + 1 - r, 0, 1) is 1 exactly then.
        p.c = b + 1;
        p.hi = 1;
        p.m = 255 << 17;
    } else {
        p.c = b + a;
        p.hi = 2 * a;
        p.m = static_cast<int32_t>(((int64_t{1} << 24) + a - 1) / a);
    }
    return p;
}

void BuildMaskRowScalar(uint8_t* out, const uint8_t* rule, size_t count, const TMaskRowParams& p) {
    const uint32_t m = static_cast<uint32_t>(p.m);
    for (size_t i = 0; i < count; ++i) {
        const int32_t u = std::clamp(p.c - static_cast<int32_t>(rule[i]), 0, p.hi);
        out[i] = static_cast<uint8_t>(std::min<uint32_t>(255u, (static_cast<uint32_t>(u) * m) >> 17));
    }
}

} // namespace

uint8_t MaskAlpha(int rule, int vague, int step) {
    const int64_t a = std::max(vague, 0);
    const int64_t b = step;
    const int64_t r = rule;
    if (r <= b - a)
        return 255;
    if (r < b + a)
        return static_cast<uint8_t>((b + a - r) * 256 / (2 * a));
    return 0;
}

void BuildMaskRow(uint8_t* out, const uint8_t* rule, size_t count, int vague, int step) {
    BuildMaskRow(out, rule, count, vague, step, GetSimdLevel());
}

void BuildMaskRow(uint8_t* out, const uint8_t* rule, size_t count, int vague, int step, ESimdLevel level) {
    if (vague > kMaxFastVague) {
        // Wider edges are rare: one table of the 256 possible answers.
        uint8_t table[256];
        for (int r = 0; r < 256; ++r)
            table[r] = MaskAlpha(r, vague, step);
        for (size_t i = 0; i < count; ++i)
            out[i] = table[rule[i]];
        return;
    }
    const TMaskRowParams params = MakeParams(vague, step);
    if (std::min(level, DetectSimdLevel()) == ESimdLevel::Avx2)
        mask_detail::BuildMaskRowAvx2(out, rule, count, params);
    else
        BuildMaskRowScalar(out, rule, count, params);
}

bool ComputeMaskResult(ISurface& result, const ISurface& rule, int vague, int step) {
    if (rule.GetFormat() != kFormatGrey8 || !rule.HasPixels() || !result.HasPixels() ||
        result.GetWidth() != rule.GetWidth() || result.GetHeight() != rule.GetHeight())
        return false;
    const int width = rule.GetWidth();
    const int height = rule.GetHeight();
    if (result.GetFormat() == kFormatGrey8) {
        for (int y = 0; y < height; ++y)
            BuildMaskRow(result.GetRow(y), rule.GetRow(y), static_cast<size_t>(width), vague, step);
        return true;
    }
    if (result.GetFormat() != kFormatBgra)
        return false;
    // Only the alpha byte of each pixel changes.
    uint8_t line[1024];
    for (int y = 0; y < height; ++y) {
        uint8_t* row = result.GetRow(y);
        const uint8_t* src = rule.GetRow(y);
        for (int x = 0; x < width; x += 1024) {
            const int n = std::min(1024, width - x);
            BuildMaskRow(line, src + x, static_cast<size_t>(n), vague, step);
            for (int i = 0; i < n; ++i)
                row[4 * (x + i) + 3] = line[i];
        }
    }
    return true;
}

bool MergeMaskAlpha(ISurface& destination, const ISurface& source, const ISurface& alpha) {
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    if (destination.GetFormat() != kFormatBgra || BytesPerPixelOf(source.GetFormat()) != 4 ||
        alpha.GetFormat() != kFormatGrey8 || !destination.HasPixels() || !source.HasPixels() || !alpha.HasPixels() ||
        destination.GetWidth() != width || destination.GetHeight() != height || alpha.GetWidth() != width ||
        alpha.GetHeight() != height)
        return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = destination.GetRow(y);
        const uint8_t* in = source.GetRow(y);
        const uint8_t* a = alpha.GetRow(y);
        // Plain enough for the compiler to vectorise.
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, in + 4 * x, 4);
            pixel = (pixel & 0x00FFFFFFu) | (uint32_t{a[x]} << 24);
            std::memcpy(out + 4 * x, &pixel, 4);
        }
    }
    return true;
}

} // namespace orvinta
