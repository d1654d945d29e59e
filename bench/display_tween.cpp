// links: display
// One frame of the tween registry with 10,000 active float tweens (a mix of easing curves, some yoyo-ing),
// against a plain loop that writes the same number of linearly interpolated floats: the floor for touching that
// many properties through no indirection at all. The tag path builds the same number of tweens with `lytween` on
// real layers, so each step also goes through the layer's setter and its dirty marking.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/tree/CScene.h"
#include "display/tween/CTweenRegistry.h"
#include "display/tween/TTween.h"
#include "display/tags/TweenTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "render/soft/CSoftwareRenderer.h"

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

// 10,000 endless tweens made by `lytween` on 1,000 layers (left, top, alpha, xscale, yscale, rotate, ...).
void BM_LytweenStepAll(benchmark::State& state) {
    COrvinta engine;
    auto renderer = std::make_shared<CSoftwareRenderer>();
    CScene::InstallLayerFactory(*renderer, nullptr);
    auto registry = std::make_shared<CTweenRegistry>();
    auto services = std::make_shared<TLayerServices>();
    services->tweens = registry;
    auto root = std::make_shared<COrvintaLayer>(renderer, Sjis, services);
    CLayerTags layers(engine, renderer, root, nullptr, services);
    CTweenTags tweens(engine, layers, registry);
    static const char* const params[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
    for (int i = 0; i < TWEENS; ++i) {
        const std::string id = std::to_string(i % 1000);
        if (i < 1000)
            TagLyc(layers, CScriptBlock("lyc", {{"id", id}, {"width", "8"}, {"height", "8"}, {"color", "ffffff"}}),
                   false);
        TagLytween(tweens,
                   CScriptBlock("lytween", {{"id", id},
                                            {"param", params[i % 6]},
                                            {"from", "0"},
                                            {"to", "100"},
                                            {"time", std::to_string(500 + i % 1000)},
                                            {"ease", std::string(EaseName(i % 31))},
                                            {"yoyo", "-1"}}),
                   false);
    }
    if (registry->GetActiveCount() != size_t(TWEENS))
        state.SkipWithError("lytween did not register every tween");
    uint32_t now = 1;
    for (auto _ : state) {
        registry->StepAll(now);
        now += 16;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TWEENS);
}
BENCHMARK(BM_LytweenStepAll)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvinta
