// links: media
// Decoding a 1920x1080 PNG and JPEG through the engine's loaders, next to libpng/libjpeg used directly on the same
// bytes into a preallocated buffer, and memcpy of the decoded pixels as the floor. Also a surface cache hit.
#include "media/CJpg.h"
#include "media/CMemoryImageFile.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/CSurfaceManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

namespace {

using namespace orvinta;

// Every decoding benchmark reports 1920 * 1080 * 4 = 8,294,400 bytes per iteration, the size of
// one decoded four-byte-per-pixel picture.
constexpr int kWidth = 1920, kHeight = 1080;

// A photo-like picture: smooth gradients with a little noise, so both codecs see realistic data.
const CSurface& Picture() {
    // Built on first call; a nonzero return from Create aborts, since every benchmark depends on
    // this picture.
    static CSurface surface = [] {
        CSurface s;
        if (s.Create(kWidth, kHeight, kFormatBgrx, 0))
            std::abort();
        std::mt19937 gen(1);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = s.GetRow(y);
            for (int x = 0; x < kWidth; ++x) {
                // gen() % 9 - 4 gives noise in -4..4, added to all three colour channels.
                const int noise = static_cast<int>(gen() % 9) - 4;
                // Channel 0 ramps with x: at x = 960, 960 * 255 / 1920 = 127 before noise; the
                // clamp keeps the edges inside 0..255.
                row[4 * x + 0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
                row[4 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
                // The sine keeps this channel within 28..228, and the noise moves it to 24..232 at
                // most, so it needs no clamp.
                row[4 * x + 2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y) / 60.0) + noise);
                row[4 * x + 3] = 255;
            }
        }
        return s;
    }();
    return surface;
}

const std::vector<uint8_t>& PngBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        if (CPng::EncodePng(Picture(), out))
            std::abort();
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& JpegBytes() {
    static std::vector<uint8_t> bytes = [] {
        // The JPEG is encoded with libjpeg straight from the picture's rows at quality 90, so both
        // decoders read identical bytes.
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        // The extended BGRX colour space matches the surface's four-byte rows; libjpeg skips the
        // fourth byte.
        info.in_color_space = JCS_EXT_BGRX;
        // jpeg_set_defaults derives its settings from in_color_space, so it must come after that
        // field is set.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // JSAMPROW is non-const, which is why the const_cast is needed; the compressor only
            // reads the row.
            JSAMPROW row = const_cast<uint8_t*>(Picture().GetRow(static_cast<int>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // jpeg_mem_dest allocated the output with malloc, so the bytes are copied into the vector
        // and the buffer is released with free.
        std::vector<uint8_t> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return bytes;
}

void PngEngine(benchmark::State& state) {
    CPng png;
    for (auto _ : state) {
        // A fresh memory file and an empty surface each iteration keep every load independent of
        // the last.
        CMemoryImageFile file(PngBytes());
        CSurface surface;
        if (png.Load(surface, file))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(surface.GetRow(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void PngLibpngDirect(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    for (auto _ : state) {
        png_image image;
        // The simplified libpng API needs a zeroed png_image with its version set before
        // begin_read.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, PngBytes().data(), PngBytes().size()))
            state.SkipWithError("begin failed");
        // Setting the format after the header read makes finish_read convert to BGRA. The stride
        // of 0 packs rows at width * 4 bytes into the preallocated buffer.
        image.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            state.SkipWithError("finish failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void JpegEngine(benchmark::State& state) {
    CJpg jpg;
    for (auto _ : state) {
        CSurface surface;
        if (jpg.DecodeJpeg(surface, JpegBytes().data(), JpegBytes().size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(surface.GetRow(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void JpegLibjpegDirect(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, JpegBytes().data(), JpegBytes().size());
        jpeg_read_header(&info, TRUE);
        // The output colour space has to be chosen between read_header and start_decompress.
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // Each scanline lands at its own row offset, packed at kWidth * 4 bytes.
            JSAMPROW row = pixels.data() + size_t{info.output_scanline} * kWidth * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void MemcpyPixels(benchmark::State& state) {
    // The source is the size of one decoded picture, giving the floor for writing that many
    // pixels.
    std::vector<uint8_t> from(size_t{kWidth} * kHeight * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}

void SurfaceCacheHit(benchmark::State& state) {
    // The factory makes empty surfaces; the loader gives any name a 4x4 BGRA surface.
    CSurfaceManager manager(
        CSurfaceManager::SurfaceFactory([] { return std::make_shared<CSurface>(); }),
        [](ISurface& s, const std::string&) { return s.Create(4, 4, kFormatBgra, 0); }, int64_t{1} << 20);
    // Warm-up acquires and releases 200 distinct names. image150 is among them, so the timed loop
    // asks for a name that has already been loaded once.
    for (int i = 0; i < 200; ++i)
        manager.Release(manager.Acquire("image" + std::to_string(i)).get());
    const std::string name = "image150";
    for (auto _ : state) {
        auto surface = manager.Acquire(name);
        manager.Release(surface.get());
        benchmark::DoNotOptimize(surface.get());
    }
}

} // namespace

// Decodes are reported in milliseconds; the cache lookup keeps the default unit.
BENCHMARK(PngEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(PngLibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegLibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(SurfaceCacheHit);
BENCHMARK_MAIN();
