// links: display
// One frame of the tween registry with 10,000 active float tweens (a mix of easing curves, some yoyo-ing),
// against a plain loop that writes the same number of linearly interpolated floats: the floor for touching that
// many properties through no indirection at all.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/CTweenRegistry.h"
#include "display/TTween.h"

namespace orvinta {
namespace {

constexpr int TWEENS = 10000;

void BM_TweenRegistryStepAll(benchmark::State& state) {
    std::vector<float> properties(TWEENS);
    CTweenRegistry registry;
    for (int i = 0; i < TWEENS; ++i) {
        TTweenParams p;
        p.ease = i % 31;
        p.from = i;
        p.to = i + 100;
        p.duration = 500 + i % 1000;
        p.yoyo = -1; // endless, so every tween stays active however long the benchmark runs
        float* target = &properties[i];
        registry.RegisterTween(std::make_unique<TTween<float>>(p, [target](float v) { *target = v; }));
    }
    uint32_t now = 1;
    for (auto _ : state) {
        registry.StepAll(now);
        now += 16;
        benchmark::DoNotOptimize(properties.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TWEENS);
}
BENCHMARK(BM_TweenRegistryStepAll)->Unit(benchmark::kMicrosecond);

void BM_PlainLerpLoop(benchmark::State& state) {
    std::vector<float> properties(TWEENS);
    std::vector<float> from(TWEENS), to(TWEENS);
    for (int i = 0; i < TWEENS; ++i) {
        from[i] = float(i);
        to[i] = float(i + 100);
    }
    uint32_t now = 1;
    for (auto _ : state) {
        const float u = float(now % 1000) / 1000.0f;
        for (int i = 0; i < TWEENS; ++i)
            properties[i] = from[i] + (to[i] - from[i]) * u;
        now += 16;
        benchmark::DoNotOptimize(properties.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TWEENS);
}
BENCHMARK(BM_PlainLerpLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvinta
