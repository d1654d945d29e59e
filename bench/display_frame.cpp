// links: display
// Cost of one scene frame at 1280x720: an idle frame (update pass and the "anything changed" query, no
// composite) against a fully drawn frame and against memcpy of one frame's pixels, plus the copy-on-write insert
// into a committed layer tree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/tree/CLayer.h"
#include "display/tree/CScene.h"
#include "render/CSurface.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct TBenchScene {
    CMemoryWindow window{kWidth, kHeight};
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<COrvintaLayer> root;
    std::unique_ptr<CScene> scene;

    std::shared_ptr<ILayer> Image(int w, int h, int format, uint32_t colour) {
        auto surface = std::make_shared<CSurface>();
        if (surface->Create(w, h, format, 0))
            return nullptr;
        surface->Fill(colour);
        std::shared_ptr<ILayer> layer = renderer->CreateLayer();
        layer->SetSurface(surface);
        return layer;
    }

    // A background, 3 large sprites with alpha, a message window at alpha 0.8, 40 small buttons and a group with
    // intermediate rendering.
    TBenchScene() {
        if (renderer->Initialize(&window))
            std::abort();
        CScene::InstallLayerFactory(*renderer, nullptr);
        root = std::make_shared<COrvintaLayer>(renderer, Sjis);
        scene = std::make_unique<CScene>(renderer, root);
        (void)root->SetChild("0", Image(kWidth, kHeight, kFormatBgrx, 0x304050));
        for (int i = 0; i < 3; ++i) {
            auto s = Image(600, 700, kFormatBgra, 0xC0A08070);
            s->SetLeft(static_cast<float>(50 + 300 * i));
            (void)root->SetChild(std::to_string(10 + i), s);
        }
        auto window = Image(kWidth, 250, kFormatBgra, 0xFF202020);
        window->SetTop(470);
        window->SetAlpha(0.8f);
        (void)root->SetChild("20", window);
        for (int i = 0; i < 40; ++i) {
            auto b = Image(32, 32, kFormatBgra, 0xFF8090A0);
            b->SetLeft(static_cast<float>(20 + 30 * i));
            b->SetTop(20);
            (void)root->SetChild("ui.b" + std::to_string(i), b);
        }
        (void)root->SetChild("grp.a", Image(100, 100, kFormatBgrx, 0xFF0000));
        auto group = std::dynamic_pointer_cast<CLayerSet>(root->Find("grp"));
        group->SetIntermediateRender(true);
        group->SetAlpha(0.5f);
        root->Commit();
        for (int i = 0; i < 4; ++i)
            scene->Frame(true);
    }
};

void BM_IdleFrame(benchmark::State& state) {
    TBenchScene b;
    for (auto _ : state) {
        bool drew = b.scene->Frame(true);
        benchmark::DoNotOptimize(drew);
    }
    state.counters["presents"] = b.window.GetPresentCount();
}
BENCHMARK(BM_IdleFrame);

void BM_DrawnFrame(benchmark::State& state) {
    TBenchScene b;
    for (auto _ : state) {
        b.scene->UpdatePass();
        b.scene->DrawPass();
    }
}
BENCHMARK(BM_DrawnFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(size_t{kWidth} * kHeight * 4, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

// The first change after a commit copies the child map (shared references only); later changes do not.
void BM_InsertAfterCommit(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    auto root = std::make_shared<COrvintaLayer>(nullptr, Sjis);
    for (int i = 0; i < children; ++i)
        (void)root->SetChild(std::to_string(i), std::make_shared<CLayer>(nullptr));
    std::shared_ptr<ILayer> extra = std::make_shared<CLayer>(nullptr);
    for (auto _ : state) {
        root->Commit();
        (void)root->SetChild("new", extra);
        (void)root->SetChild("new", nullptr);
    }
}
BENCHMARK(BM_InsertAfterCommit)->Arg(10)->Arg(100);

} // namespace
} // namespace orvinta
