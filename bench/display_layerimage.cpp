// links: display
// Loading a layer image that is already decoded: LoadLayerImage (what lyc and the other layer tags call) against
// the surface manager's own Acquire/Release and against a bare hash-map lookup of the name.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "display/tags/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/CSurfaceManager.h"
#include "render/soft/CSoftwareRenderer.h"

namespace {

using namespace orvinta;
namespace fs = std::filesystem;

// A game folder with one 64x64 image, the current directory while it exists.
struct SGame {
    fs::path old = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("bench_layerimage_" + std::to_string(getpid()));
    SGame() {
        fs::create_directories(dir);
        CSurface surface;
        (void)surface.Create(64, 64, kFormatBgra, 0);
        surface.Fill(0x80FF0000);
        (void)CPng::SavePng(surface, (dir / "bg01.png").string(), Utf8);
        fs::current_path(dir);
    }
    ~SGame() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

struct SScene {
    SGame game;
    COrvinta engine;
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<COrvintaLayer> root = std::make_shared<COrvintaLayer>(renderer, Sjis);
    CLayerTags tags{engine, renderer, root, nullptr};
    SScene() { tags.SetSurfaceManager(MakeLayerSurfaceManager(renderer, 64 << 20)); }
};

// A layer already shows the image; another one asks for it (the in-use path).
void LoadLayerImageHit(benchmark::State& state) {
    SScene scene;
    std::shared_ptr<const ISurface> shown = LoadLayerImage(scene.tags, "bg01");
    if (!shown) {
        state.SkipWithError("image did not load");
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<const ISurface> again = LoadLayerImage(scene.tags, "bg01");
        benchmark::DoNotOptimize(again.get());
    }
}

void ManagerAcquireReleaseHit(benchmark::State& state) {
    SScene scene;
    CSurfaceManager& manager = *scene.tags.GetSurfaceManager();
    std::shared_ptr<const ISurface> shown = manager.Acquire("bg01");
    for (auto _ : state) {
        std::shared_ptr<const ISurface> again = manager.Acquire("bg01");
        benchmark::DoNotOptimize(again.get());
        manager.Release(again.get());
    }
    manager.Release(shown.get());
}

// The floor: finding the name in a hash map and copying the shared pointer.
void HashLookup(benchmark::State& state) {
    std::unordered_map<std::string, std::shared_ptr<ISurface>> map;
    map["bg01"] = std::make_shared<CSurface>();
    const std::string name = "bg01";
    for (auto _ : state) {
        std::shared_ptr<ISurface> found = map.find(name)->second;
        benchmark::DoNotOptimize(found.get());
    }
}

} // namespace

BENCHMARK(LoadLayerImageHit);
BENCHMARK(ManagerAcquireReleaseHit);
BENCHMARK(HashLookup);
BENCHMARK_MAIN();
