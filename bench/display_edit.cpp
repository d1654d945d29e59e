// links: display
// The pixel operations of `lyedit`, row by row from one buffer into another as the tag does (the edited pixels go
// to a new surface), against memcpy of the whole image in the same run. Two sizes: 1920x1080 (16 MB in and out,
// which the last-level cache may hold) and 4096x4096 (128 MB, far beyond the caches: bounded by memory). Mpixel/s
// is reported for each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/tags/EditTags.h"

namespace orvinta {
namespace {

struct TImages {
    size_t width;
    size_t height;
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;
    TImages(size_t w, size_t h, bool grayInput) : width(w), height(h), source(w * h * 4), target(w * h * 4) {
        std::mt19937 random(1);
        for (size_t i = 0; i < source.size(); i += 4) {
            const uint32_t bits = static_cast<uint32_t>(random());
            std::memcpy(&source[i], &bits, 4);
            if (grayInput) // every grey level, as after an earlier "gray"
                source[i + 1] = source[i + 2] = source[i];
        }
    }
    size_t Pixels() const { return width * height; }
};

TImages& Images(int64_t size, bool grayInput = false) {
    static TImages s_hd(1920, 1080, false);
    static TImages s_hdGray(1920, 1080, true);
    static TImages s_large(4096, 4096, false);
    if (size == 0)
        return grayInput ? s_hdGray : s_hd;
    return s_large;
}

void Report(benchmark::State& state, const TImages& images) {
    const double pixels = static_cast<double>(images.Pixels()) * static_cast<double>(state.iterations());
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(pixels) * 4);
    state.SetLabel(std::to_string(images.width) + "x" + std::to_string(images.height));
}

void BM_Memcpy(benchmark::State& state) {
    TImages& images = Images(state.range(0));
    for (auto _ : state) {
        std::memcpy(images.target.data(), images.source.data(), images.source.size());
        benchmark::DoNotOptimize(images.target.data());
        benchmark::ClobberMemory();
    }
    Report(state, images);
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

void Edit(benchmark::State& state, TImages& images, EPixelEdit mode) {
    const size_t stride = images.width * 4;
    for (auto _ : state) {
        for (size_t y = 0; y < images.height; ++y)
            EditPixelRow(mode, images.source.data() + y * stride, images.target.data() + y * stride, images.width,
                         0x80C08040);
        benchmark::DoNotOptimize(images.target.data());
        benchmark::ClobberMemory();
    }
    Report(state, images);
}

void BM_Edit(benchmark::State& state, EPixelEdit mode) {
    Edit(state, Images(state.range(0)), mode);
}
BENCHMARK_CAPTURE(BM_Edit, negative, EPixelEdit::Negative)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Edit, gray, EPixelEdit::Gray)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Edit, sepia, EPixelEdit::Sepia)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Edit, add, EPixelEdit::Add)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Edit, multiply, EPixelEdit::Multiply)->Arg(0)->Arg(1);

// Grey input, whose weighted sums lie just above whole numbers (the weights add up to 1.000001): the exact
// remainders must keep these pixels on the fast path.
void BM_EditGrayInput(benchmark::State& state, EPixelEdit mode) {
    Edit(state, Images(0, true), mode);
}
BENCHMARK_CAPTURE(BM_EditGrayInput, gray, EPixelEdit::Gray);
BENCHMARK_CAPTURE(BM_EditGrayInput, sepia, EPixelEdit::Sepia);

} // namespace
} // namespace orvinta
