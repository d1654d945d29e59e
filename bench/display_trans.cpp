// links: display
// Screen transitions at 1280x720: the mask result of one rule frame (AVX2 and scalar kernels) against memcpy of
// the same bytes, and whole transition frames (fore page, back-page capture, mask, composite, present) against a
// plain drawn frame and memcpy of one frame's pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/tree/CScene.h"
#include "display/transition/CTransition.h"
#include "display/tween/CTweenRegistry.h"
#include "render/soft/MaskResult.h"
#include "render/CSurface.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

// The screen size every case here uses; the pixel count is kept as size_t so byte counts built
// from it, up to kPixels * 4 = 3,686,400, are computed in size_t.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

// Builds one grey byte per pixel from mt19937 seeded with 7, so every run, and both SIMD cases,
// see the same rule; a nonzero return from Create counts as failure and stops the program.
std::shared_ptr<CSurface> NoiseRule() {
    auto rule = std::make_shared<CSurface>();
    if (rule->Create(kWidth, kHeight, kFormatGrey8, 0))
        std::abort();
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rule->GetRow(y)[x] = static_cast<uint8_t>(random());
    return rule;
}

// Times ComputeMaskResult over the whole 1280x720 rule at the SIMD level given by the argument,
// then restores the previous level so later cases in the same process run at it.
void BM_MaskResult(benchmark::State& state) {
    const ESimdLevel before = GetSimdLevel();
    SetSimdLevel(static_cast<ESimdLevel>(state.range(0)));
    auto rule = NoiseRule();
    CSurface result;
    if (result.Create(kWidth, kHeight, kFormatGrey8, 0))
        std::abort();
    // The step climbs by one per iteration from -64 to 319 and then wraps back to -64, a cycle of
    // 384 frames, so the timing averages over the whole sweep rather than one fixed step.
    int step = -64;
    for (auto _ : state) {
        if (!ComputeMaskResult(result, *rule, 64, step))
            std::abort();
        step = step < 319 ? step + 1 : -64;
        benchmark::ClobberMemory();
    }
    // The label comes from GetSimdLevel after the loop rather than from the argument, so it names
    // the level that was in effect while timing.
    const bool avx2 = GetSimdLevel() == ESimdLevel::Avx2;
    SetSimdLevel(before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
    state.SetLabel(avx2 ? "avx2" : "scalar");
}
// The arguments 0 and 2 are cast to ESimdLevel at the start of BM_MaskResult.
BENCHMARK(BM_MaskResult)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Copies kPixels bytes, the size of one grey rule frame, and counts items as pixels, so its
// items/s sits directly beside BM_MaskResult.
void BM_MemcpyRuleFrame(benchmark::State& state) {
    std::vector<uint8_t> from(kPixels, 1);
    std::vector<uint8_t> to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_MemcpyRuleFrame)->Unit(benchmark::kMicrosecond);

// Four bytes per pixel, one BGRX frame; items are still counted as pixels to match the transition
// and plain frame cases.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(kPixels * 4, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

// The mask kernel and memcpy over 64 MB of rule bytes, far beyond the caches: whether the kernel keeps up with memory.
constexpr size_t kLargeBytes = size_t{64} << 20;

// The whole 64 MB buffer is passed to BuildMaskRow as one row, with the same -64 to 319 step sweep
// as BM_MaskResult.
void BM_MaskRowLarge(benchmark::State& state) {
    std::vector<uint8_t> rule(kLargeBytes);
    std::mt19937 random(7);
    for (uint8_t& r : rule)
        r = static_cast<uint8_t>(random());
    std::vector<uint8_t> out(kLargeBytes);
    int step = -64;
    for (auto _ : state) {
        BuildMaskRow(out.data(), rule.data(), rule.size(), 64, step);
        step = step < 319 ? step + 1 : -64;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeBytes));
}
BENCHMARK(BM_MaskRowLarge)->Unit(benchmark::kMillisecond);

void BM_MemcpyLarge(benchmark::State& state) {
    std::vector<uint8_t> from(kLargeBytes, 1);
    std::vector<uint8_t> to(kLargeBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeBytes));
}
BENCHMARK(BM_MemcpyLarge)->Unit(benchmark::kMillisecond);

// A full-screen picture shown and another waiting on the back page.
struct TTransBench {
    CMemoryWindow window{kWidth, kHeight};
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
    std::shared_ptr<COrvintaLayer> root;
    std::unique_ptr<CScene> scene;
    std::shared_ptr<CTransition> transition;
    std::shared_ptr<CSurface> rule = NoiseRule();
    uint32_t now = 1;

    // Fills a full-screen BGRX surface with random bytes, all kWidth * 4 bytes of each row;
    // different seeds give different pictures.
    std::shared_ptr<ILayer> Picture(uint32_t seed) {
        auto surface = std::make_shared<CSurface>();
        if (surface->Create(kWidth, kHeight, kFormatBgrx, 0))
            std::abort();
        std::mt19937 random(seed);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                surface->GetRow(y)[x] = static_cast<uint8_t>(random());
        std::shared_ptr<ILayer> layer = renderer->CreateLayer();
        layer->SetSurface(surface);
        return layer;
    }

    // Picture(1) is set and committed, then Picture(2) replaces "bg" after the commit; the single
    // Frame runs once on that tree before any case starts timing.
    TTransBench() {
        if (renderer->Initialize(&window))
            std::abort();
        CScene::InstallLayerFactory(*renderer, nullptr);
        root = std::make_shared<COrvintaLayer>(renderer, Sjis);
        scene = std::make_unique<CScene>(renderer, root);
        // The transition gets the scene and the tween registry; Frame moves it by calling StepAll
        // on that registry.
        transition = std::make_shared<CTransition>(renderer, kWidth, kHeight, scene.get(), tweens);
        (void)root->SetChild("bg", Picture(1));
        root->Commit();
        (void)root->SetChild("bg", Picture(2));
        scene->Frame(true);
    }

    // Any type other than kRule starts a crossfade; the rule start uses the shared noise rule, and
    // both return values are ignored.
    void Start(int type) {
        if (type == CTransition::kRule)
            (void)transition->StartRule(rule, 64, 1000, nullptr);
        else
            (void)transition->StartCrossfade(1000, nullptr);
    }

    // One frame 2 ms of clock later (the step or alpha moves every frame); restarts a finished transition.
    void Frame(int type, bool recapture) {
        now += 2;
        tweens->StepAll(now);
        // When the transition has gone back to kNone it is started again, so every timed frame
        // runs with a transition under way.
        if (transition->GetState() == CTransition::kNone)
            Start(type);
        // Without recapture, SetTransition is called only in the setup frame that
        // BM_TransitionFrame runs before its loop.
        if (recapture)
            scene->SetTransition(transition);
        scene->UpdatePass();
        scene->DrawPass();
    }
};

// range(0) picks the transition type and range(1), when nonzero, makes each frame call
// SetTransition again.
void BM_TransitionFrame(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool recapture = state.range(1) != 0;
    TTransBench b;
    // Starting once and running one frame with recapture true puts the transition on the scene
    // before timing, so the captured-once cases do not time that first frame.
    b.Start(type);
    b.Frame(type, true);
    for (auto _ : state)
        b.Frame(type, recapture);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
    state.SetLabel(std::string(type == CTransition::kRule ? "rule" : "crossfade") +
                   (recapture ? ", back page captured every frame" : ", captured once"));
}
// Four cases: rule and crossfade, each with the back page set every frame and set once.
BENCHMARK(BM_TransitionFrame)
    ->Args({CTransition::kRule, 1})
    ->Args({CTransition::kRule, 0})
    ->Args({CTransition::kCrossfade, 1})
    ->Args({CTransition::kCrossfade, 0})
    ->Unit(benchmark::kMillisecond);

// The same scene without a transition: the fore page drawn and presented.
void BM_PlainFrame(benchmark::State& state) {
    TTransBench b;
    for (auto _ : state) {
        // Invalidate before each pass makes every iteration a drawn frame of the same scene, with
        // no transition started.
        b.scene->Invalidate();
        b.scene->UpdatePass();
        b.scene->DrawPass();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvinta
