// links: app
// Idle cost of the frame loop at 1280x720: one frame of a game waiting at a click (engine step, update pass, the
// redraw query; no composite, no present) against a frame that must composite and present, and against memcpy
// of one frame's pixels. Idle CPU per second is 60 x the idle frame time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "config/CDynamicVariables.h"
#include "app/CMainWindowScene.h"
#include "engine/COrvinta.h"

namespace orvinta {
namespace {

const char kScene[] = "[lyc id=0 width=1280 height=720 color=203050]\n"
                      "[lyc id=10 width=1280 height=300 color=304870]\n[lyprop id=10 top=420]\n"
                      "[lyc id=20.a width=200 height=200 color=80ffd040]\n[lyprop id=20.a left=900 top=60 rotate=30]\n"
                      "[lyc id=20.b width=300 height=300 color=40ffffff]\n[lyprop id=20.b left=850 layermode=add]\n"
                      "[lyc id=30 width=400 height=300 color=c08050]\n[lyprop id=30 left=200 top=300 xscale=120]\n"
                      "[flip]\n*wait\n[wait time=100000000]\n";

struct TRig {
    CMemoryWindow window{1280, 720};
    COrvinta engine;
    CMainWindowScene scene{engine, window, 1280, 720, false};
    uint32_t now = 1;
    TRig() {
        CDynamicVariables::Instance().SetValue("ini.Boot", std::string("main.iet"));
        engine.SetFileReader([](const std::string& name, std::string& content) {
            if (name != "main.iet")
                return false;
            content = kScene;
            return true;
        });
        if (scene.Resize() || engine.Reset(false))
            std::abort();
        for (int i = 0; i < 5; ++i)
            Frame();
    }
    bool Frame() {
        engine.Step(now);
        now += 17;
        return scene.Frame(true);
    }
};

void BM_IdleFrame(benchmark::State& state) {
    TRig rig;
    int drawn = 0;
    for (auto _ : state)
        drawn += rig.Frame() ? 1 : 0;
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_IdleFrame);

void BM_DrawnFrame(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        rig.scene.Invalidate();
        benchmark::DoNotOptimize(rig.Frame());
    }
}
BENCHMARK(BM_DrawnFrame)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(1280 * 720 * 4, 1), to(1280 * 720 * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvinta

BENCHMARK_MAIN();
