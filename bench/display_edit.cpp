// links: display
// The pixel operations of `lyedit` over a 1920x1080 32-bit image, read from one buffer and written to another as
// the tag does (the edited pixels go to a new surface), against memcpy of the same bytes in the same run.
// Mpixel/s is reported for each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/EditTags.h"

namespace orvinta {
namespace {

constexpr size_t kPixels = 1920 * 1080;

struct TImages {
    std::vector<uint8_t> source = std::vector<uint8_t>(kPixels * 4);
    std::vector<uint8_t> target = std::vector<uint8_t>(kPixels * 4);
    TImages() {
        std::mt19937 random(1);
        for (uint8_t& v : source)
            v = static_cast<uint8_t>(random());
    }
};

TImages& Images() {
    static TImages images;
    return images;
}

void Report(benchmark::State& state) {
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels) * 4);
}

void BM_Memcpy(benchmark::State& state) {
    TImages& images = Images();
    for (auto _ : state) {
        std::memcpy(images.target.data(), images.source.data(), kPixels * 4);
        benchmark::DoNotOptimize(images.target.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_Memcpy);

void BM_Edit(benchmark::State& state, EPixelEdit mode) {
    TImages& images = Images();
    for (auto _ : state) {
        EditPixelRow(mode, images.source.data(), images.target.data(), kPixels, 0x80C08040);
        benchmark::DoNotOptimize(images.target.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK_CAPTURE(BM_Edit, negative, EPixelEdit::Negative);
BENCHMARK_CAPTURE(BM_Edit, gray, EPixelEdit::Gray);
BENCHMARK_CAPTURE(BM_Edit, sepia, EPixelEdit::Sepia);
BENCHMARK_CAPTURE(BM_Edit, add, EPixelEdit::Add);
BENCHMARK_CAPTURE(BM_Edit, multiply, EPixelEdit::Multiply);

} // namespace
} // namespace orvinta
