// links: media
// Videos: the Y'CbCr -> BGRA conversion of layer videos (AVX2 and the plain loop, with memcpy of the output as the
// floor), a 1280x720 30 fps Theora layer video played on the engine clock, and full-window movies (1920x1080
// H.264 and MPEG-4, 30 fps) decoded and converted through FFmpeg. The videos are made by ffmpeg's test source
// once per run. For the played videos the counters give the process CPU time (the decode threads included) per
// second of video: CPU time per iteration / 2 s is the share of one core the video needs in real time. The sound benchmark
// measures the A/V drift of a one-minute movie whose audio clock runs through the mixer in lockstep.
#include "fs/CFile.h"
#include "media/sound/CMixer.h"
#include "media/video/CTheora.h"
#include "media/video/CVideo.h"
#include "render/CSurface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orvinta;

std::string MakeVideo(const std::string& name, const std::string& source, const std::string& codec) {
    const std::string folder = (std::filesystem::temp_directory_path() / "orvinta-bench-video").string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    if (!std::filesystem::exists(path)) {
        const std::string command = "ffmpeg -v error -y " + source + " " + codec + " '" + path + "'";
        if (std::system(command.c_str()) != 0)
            return "";
    }
    return path;
}

std::shared_ptr<CFile> Open(const std::string& path) {
    auto file = std::make_shared<CFile>();
    file->SetEncoding(Utf8);
    return file->Open(path) ? nullptr : file;
}

struct SPlanes {
    int width = 1280, height = 720;
    std::vector<uint8_t> y, cb, cr, out;
    SPlanes() {
        std::mt19937 random(1);
        y.resize(size_t(width) * height);
        cb.resize(size_t(width / 2) * height / 2);
        cr.resize(cb.size());
        for (auto* plane : {&y, &cb, &cr})
            for (uint8_t& v : *plane)
                v = uint8_t(random());
        out.resize(size_t(width) * height * 4);
    }
};

template <bool Vector> void BM_ConvertFrame720p(benchmark::State& state) {
    SPlanes p;
    for (auto _ : state) {
        for (int row = 0; row < p.height; ++row) {
            const size_t c = size_t(row / 2) * size_t(p.width / 2);
            uint8_t* out = p.out.data() + size_t(row) * size_t(p.width) * 4;
            if (Vector)
                CTheora::ConvertRow(p.y.data() + size_t(row) * p.width, p.cb.data() + c, p.cr.data() + c, nullptr,
                                    out, p.width, 1);
            else
                CTheora::ConvertRowScalar(p.y.data() + size_t(row) * p.width, p.cb.data() + c, p.cr.data() + c,
                                          nullptr, out, p.width, 1);
        }
        benchmark::DoNotOptimize(p.out.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(p.width) * p.height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(BM_ConvertFrame720p, true)->Name("BM_ConvertFrame720p/avx2")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ConvertFrame720p, false)->Name("BM_ConvertFrame720p/plain_loop")->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame720p(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(1280) * 720 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(1280.0 * 720, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyFrame720p)->Unit(benchmark::kMicrosecond);

// Plays a two-second 30 fps Theora layer video on the engine clock, every frame shown.
void BM_TheoraLayer720p(benchmark::State& state) {
    const std::string path = MakeVideo("layer720.ogv", "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=2",
                                       "-c:v libtheora -q:v 7");
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        CTheora video;
        if (video.Open([] { return std::make_shared<CSurface>(); }, Open(path), false)) {
            state.SkipWithError("the video does not open");
            return;
        }
        for (uint32_t t = 0; video.IsPlaying() && t < 5000; t += 33)
            frames += video.UpdateFrame(t) ? 1 : 0;
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_TheoraLayer720p)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void PlayMovie(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    int64_t shown = 0;
    for (auto _ : state) {
        CVideo movie;
        std::string error;
        if (movie.Open(Open(path), [] { return std::make_shared<CSurface>(); }, nullptr, 1000, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (uint32_t t = 0; movie.IsPlaying() && t < 10000; t += 16)
            movie.UpdateFrame(t);
        shown += movie.GetShownFrames();
    }
    state.counters["frames"] = double(shown) / double(state.iterations());
}

void BM_Movie1080pH264(benchmark::State& state) {
    PlayMovie(state, MakeVideo("movie1080.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2",
                               "-c:v libx264 -preset veryfast -pix_fmt yuv420p"));
}
BENCHMARK(BM_Movie1080pH264)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Movie1080pMpeg4(benchmark::State& state) {
    PlayMovie(state, MakeVideo("movie1080.avi", "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2",
                               "-c:v mpeg4 -q:v 4"));
}
BENCHMARK(BM_Movie1080pMpeg4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A one-minute 640x360 movie with sound through the mixer in lockstep (1/60 s per engine frame): the largest gap
// between the picture on screen and the audio clock, in ms, beyond one picture's duration.
void BM_MovieAvDrift(benchmark::State& state) {
    const std::string path =
        MakeVideo("drift.mp4",
                  "-f lavfi -i testsrc2=size=640x360:rate=30:duration=60 -f lavfi -i sine=frequency=440:duration=60",
                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    int64_t worst = 0;
    for (auto _ : state) {
        auto mixer = std::make_shared<CMixer>(44100);
        CVideo movie;
        std::string error;
        if (movie.Open(Open(path), [] { return std::make_shared<CSurface>(); }, mixer, 1000, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<int16_t> block(735 * 2);
        for (int frame = 0; movie.IsPlaying() && frame < 60 * 70; ++frame) {
            movie.UpdateFrame(uint32_t(frame) * 1000 / 60);
            if (movie.GetShownTime() >= 0)
                worst = std::max(worst, movie.GetClock() - movie.GetShownTime());
            mixer->Mix(block.data(), 735);
        }
    }
    state.counters["max_lag_ms"] = double(worst);
    state.counters["picture_ms"] = 1000.0 / 30;
}
BENCHMARK(BM_MovieAvDrift)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
