// links: render
// Software compositing speed: one typical 1280x720 frame, per-mode blend throughput, and the opaque full-screen
// copy against memcpy of the same bytes. Every benchmark taking a level runs the scalar, SSE2 and AVX2 kernels.
#include "render/CSurface.h"
#include "render/soft/BlendKernels.h"
#include "render/soft/CImageCompositor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace orvinta {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A sprite shaped like a character: an opaque ellipse with a soft 8-pixel edge, transparent corners.
void FillSprite(CSurface& s, int w, int h, uint32_t seed) {
    (void)s.Create(w, h, kFormatBgra, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = s.GetRow(y);
        for (int x = 0; x < w; ++x) {
            const float dx = (x - w * 0.5f) / (w * 0.5f);
            const float dy = (y - h * 0.5f) / (h * 0.5f);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float edge = (1.0f - r) * w * 0.5f / 8.0f;
            const int a = edge >= 1.0f ? 255 : edge <= 0.0f ? 0 : static_cast<int>(edge * 255.0f);
            const uint32_t h32 = (static_cast<uint32_t>(x * 31 + y * 17) ^ seed) * 2654435761u;
            row[4 * x + 0] = static_cast<uint8_t>(h32 >> 8);
            row[4 * x + 1] = static_cast<uint8_t>(h32 >> 16);
            row[4 * x + 2] = static_cast<uint8_t>(h32 >> 24);
            row[4 * x + 3] = static_cast<uint8_t>(a);
        }
    }
}

void FillNoise(CSurface& s, int w, int h, int format, uint32_t seed) {
    (void)s.Create(w, h, format, 0);
    uint32_t v = seed;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = s.GetRow(y);
        for (int i = 0; i < 4 * w; ++i) {
            v = v * 1664525u + 1013904223u;
            row[i] = static_cast<uint8_t>(v >> 24);
        }
    }
}

ESimdLevel LevelArg(const benchmark::State& state) {
    return static_cast<ESimdLevel>(state.range(0));
}

bool UseLevel(benchmark::State& state) {
    const ESimdLevel level = LevelArg(state);
    if (level > DetectSimdLevel()) {
        state.SkipWithError("this CPU lacks the instruction set");
        return false;
    }
    SetSimdLevel(level);
    state.SetLabel(level == ESimdLevel::Scalar ? "scalar" : level == ESimdLevel::Sse2 ? "sse2" : "avx2");
    return true;
}

void BM_Frame(benchmark::State& state) {
    if (!UseLevel(state)) {
        return;
    }
    CSurface target;
    (void)target.Create(kWidth, kHeight, kFormatBgrx, 0);
    CSurface background;
    FillNoise(background, kWidth, kHeight, kFormatBgrx, 1);
    CSurface sprites[3];
    for (int i = 0; i < 3; ++i) {
        FillSprite(sprites[i], 600, 700, static_cast<uint32_t>(i + 7));
    }
    CSurface window;
    FillNoise(window, kWidth, 250, kFormatBgra, 3);
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            window.GetRow(y)[4 * x + 3] = 200; // a translucent message window
        }
    }
    CSurface rotated;
    FillSprite(rotated, 300, 300, 99);

    CImageCompositor comps[6];
    TImageDraw draws[6];
    draws[0].surface = &background;
    for (int i = 0; i < 3; ++i) {
        draws[1 + i].surface = &sprites[i];
        draws[1 + i].matrix.Translate(static_cast<float>(40 + 320 * i), 20);
    }
    draws[4].surface = &window;
    draws[4].alpha = 0.8f;
    draws[4].matrix.Translate(0, kHeight - 250);
    draws[5].surface = &rotated;
    draws[5].matrix.Translate(900, 300).Rotate(25).Scale(1.3f, 1.3f).Translate(-150, -150);
    int fresh = 0;
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i) {
            comps[i].DrawInto(target, fresh, draws[i], false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    SetSimdLevel(DetectSimdLevel());
}
BENCHMARK(BM_Frame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Throughput of one full-screen straight-alpha layer in modes normal (0), add (1), multiply (2) and screen (4),
// at full and reduced opacity.
void BM_Blend(benchmark::State& state) {
    if (!UseLevel(state)) {
        return;
    }
    const int mode = static_cast<int>(state.range(1));
    const int f = static_cast<int>(state.range(2));
    CSurface target;
    FillNoise(target, kWidth, kHeight, kFormatBgrx, 5);
    CSurface src;
    FillNoise(src, kWidth, kHeight, kFormatBgra, 6);
    const BlendRowFn row = GetBlendRow(kFormatBgrx, kFormatBgra, mode, f);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            row(target.GetRow(y), src.GetRow(y), kWidth, f, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    SetSimdLevel(DetectSimdLevel());
}
BENCHMARK(BM_Blend)
    ->ArgsProduct({{0, 1, 2}, {kLayerModeNormal, kLayerModeAdd, kLayerModeMultiply, kLayerModeScreen}, {255, 204}})
    ->Unit(benchmark::kMicrosecond);

// Each mode into a full-screen target with alpha (intermediate rendering), straight-alpha source; colour key
// (3) with an opaque source. Level 0 is the scalar reference these modes ran on before they had SIMD kernels.
void BM_BlendIntoAlpha(benchmark::State& state) {
    if (!UseLevel(state)) {
        return;
    }
    const int mode = static_cast<int>(state.range(1));
    const int f = static_cast<int>(state.range(2));
    const int format = mode == kLayerModeColorKey ? kFormatBgrx : kFormatBgra;
    CSurface target;
    FillNoise(target, kWidth, kHeight, kFormatBgra, 5);
    CSurface src;
    FillNoise(src, kWidth, kHeight, format, 6);
    const BlendRowFn row = GetBlendRow(kFormatBgra, format, mode, f);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            row(target.GetRow(y), src.GetRow(y), kWidth, f, 0x123456);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    SetSimdLevel(DetectSimdLevel());
}
BENCHMARK(BM_BlendIntoAlpha)
    ->ArgsProduct({{0, 1, 2}, {kLayerModeNormal, kLayerModeAdd, kLayerModeMultiply, kLayerModeColorKey, kLayerModeScreen}, {255, 204}})
    ->Unit(benchmark::kMicrosecond);

// The opaque background: a full-screen format 1 layer at full opacity through the compositor...
void BM_OpaqueCopy(benchmark::State& state) {
    CSurface target;
    (void)target.Create(kWidth, kHeight, kFormatBgrx, 0);
    CSurface background;
    FillNoise(background, kWidth, kHeight, kFormatBgrx, 1);
    CImageCompositor comp;
    TImageDraw draw;
    draw.surface = &background;
    int fresh = 0;
    for (auto _ : state) {
        comp.DrawInto(target, fresh, draw, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * target.GetByteSize());
}
BENCHMARK(BM_OpaqueCopy)->Unit(benchmark::kMicrosecond);

// ...against memcpy of the same bytes, the physical limit.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a(static_cast<size_t>(kWidth) * kHeight * 4, 1);
    std::vector<uint8_t> b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// Preparing a rotated and scaled 300x300 sprite (what a matrix change costs once); level 0 is the scalar
// four-tap average, level 1 and up the SSE2 one.
void BM_Resample(benchmark::State& state) {
    if (!UseLevel(state)) {
        return;
    }
    CSurface target;
    (void)target.Create(kWidth, kHeight, kFormatBgrx, 0);
    CSurface sprite;
    FillSprite(sprite, 300, 300, 99);
    CImageCompositor comp;
    TImageDraw draw;
    draw.surface = &sprite;
    draw.matrix.Translate(640, 360).Rotate(25).Scale(1.3f, 1.3f).Translate(-150, -150);
    int fresh = 0;
    for (auto _ : state) {
        comp.DrawInto(target, fresh, draw, true);
        benchmark::ClobberMemory();
    }
    TSourceView view;
    TRect<int> destination;
    (void)comp.Prepare(draw, TRect<int>(0, 0, kWidth, kHeight), true, view, destination);
    state.SetItemsProcessed(state.iterations() * view.width * view.height); // resampled pixels
    SetSimdLevel(DetectSimdLevel());
}
BENCHMARK(BM_Resample)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvinta
