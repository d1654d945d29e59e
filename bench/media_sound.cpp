// links: media
// Sound costs against their limits, each iteration one stretch of audio, so CPU time per iteration over that stretch
// is the share of one core:
// - mixing 16 playing 44.1 kHz stereo voices with pans and changing volumes (fades), per 10 ms of output, next to
//   SDL_MixAudioFormat mixing the same 16 buffers (the library a port would otherwise use; it has no pan) and
//   memcpy of the voices' bytes (the floor);
// - decoding one Ogg Vorbis music stream plus four voice streams through our file callbacks, per second of audio,
//   next to libvorbisfile reading the same files from disk on its own;
// - the start latency of a sound on a running SDL device (the disk driver writing to /dev/null in real time):
//   from Play to the first mixed block that carries it.
#include "media/sound/CMixer.h"
#include "media/sound/CSoundPlayer.h"
#include "media/sound/CVorbis.h"
#include "media/CMemoryImageFile.h"
#include "platform/IAudioOutput.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>
// clang-format off
#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>
// clang-format on

namespace {

using namespace orvinta;

constexpr int kBlock = 441; // 10 ms at 44.1 kHz

std::vector<int16_t> Noise(size_t samples, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<int16_t> v(samples);
    for (auto& s : v)
        s = static_cast<int16_t>(int(gen() % 20000) - 10000);
    return v;
}

void BM_Mix16Voices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto mixer = std::make_shared<CMixer>(44100);
    std::vector<std::unique_ptr<ISoundBuffer>> buffers;
    for (int v = 0; v < voices; ++v) {
        SPcmFormat format{2, 44100, 16};
        auto buffer = mixer->CreateBuffer(format, 2 * 44100 * 4);
        const std::vector<int16_t> noise = Noise(2 * 2 * 44100, unsigned(v));
        std::memcpy(buffer->Lock(0, buffer->GetSize()), noise.data(), size_t(buffer->GetSize()));
        buffer->SetPan(PanToHundredthsDb(v * 120 - 900));
        if (buffer->Play(true))
            state.SkipWithError("cannot play");
        buffers.push_back(std::move(buffer));
    }
    std::vector<int16_t> out(2 * kBlock);
    int step = 0;
    for (auto _ : state) {
        // Every voice fades: a new volume per block, as the engine sets once per frame.
        for (int v = 0; v < voices; ++v)
            buffers[size_t(v)]->SetVolume(VolumeToHundredthsDb(200 + (step * 7 + v * 50) % 800));
        mixer->Mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        ++step;
    }
}
BENCHMARK(BM_Mix16Voices)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_SdlMixAudioFormat16Voices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> sources;
    for (int v = 0; v < voices; ++v)
        sources.push_back(Noise(2 * kBlock, unsigned(v)));
    std::vector<int16_t> out(2 * kBlock);
    int step = 0;
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 2);
        for (int v = 0; v < voices; ++v)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                               reinterpret_cast<const Uint8*>(sources[size_t(v)].data()), AUDIO_S16SYS,
                               Uint32(kBlock * 4), 16 + (step + v) % 100);
        benchmark::DoNotOptimize(out.data());
        ++step;
    }
}
BENCHMARK(BM_SdlMixAudioFormat16Voices)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVoiceBytes(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const std::vector<int16_t> source = Noise(size_t(2 * kBlock * voices), 1);
    std::vector<int16_t> out(source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MemcpyVoiceBytes)->Arg(16)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> DemoFile(const char* name) {
    std::ifstream in(std::string(ORVINTA_SOURCE_DIR) + "/samples/demo/sound/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes `seconds` of audio from a stream that loops; returns the bytes decoded.
size_t DecodeSeconds(CVorbis& vorbis, double seconds, std::vector<uint8_t>& buffer) {
    const size_t want = size_t(seconds * vorbis.GetSampleRate()) * size_t(vorbis.GetBlockAlign());
    size_t done = 0;
    while (done < want) {
        const int got = vorbis.Read(buffer.data(), int(std::min(buffer.size(), want - done)));
        if (got <= 0) {
            vorbis.Rewind();
            continue;
        }
        done += size_t(got);
    }
    return done;
}

// One second of music (44.1 kHz stereo) and one second of each of four voices (22.05 kHz mono), decoded in the
// half-buffer steps a player asks for.
void BM_DecodeMusicAndFourVoices(benchmark::State& state) {
    const std::vector<uint8_t> music = DemoFile("bgm_b.ogg");
    const std::vector<uint8_t> voice = DemoFile("voice_welcome.ogg");
    if (music.empty() || voice.empty()) {
        state.SkipWithError("samples/demo/sound is missing");
        return;
    }
    std::vector<std::unique_ptr<CVorbis>> streams;
    streams.push_back(std::make_unique<CVorbis>());
    if (streams[0]->Open(std::make_shared<CMemoryImageFile>(music)))
        state.SkipWithError("cannot open the music");
    for (int v = 0; v < 4; ++v) {
        streams.push_back(std::make_unique<CVorbis>());
        if (streams.back()->Open(std::make_shared<CMemoryImageFile>(voice)))
            state.SkipWithError("cannot open the voice");
    }
    std::vector<uint8_t> buffer(176400 / 4); // a 250 ms half
    for (auto _ : state)
        for (auto& stream : streams)
            benchmark::DoNotOptimize(DecodeSeconds(*stream, 1.0, buffer));
}
BENCHMARK(BM_DecodeMusicAndFourVoices)->Unit(benchmark::kMillisecond);

// The same seconds through libvorbisfile's own stdio reading, without our callbacks or loop handling.
void BM_VorbisfileDirect(benchmark::State& state) {
    const std::string folder = std::string(ORVINTA_SOURCE_DIR) + "/samples/demo/sound/";
    const char* names[] = {"bgm_b.ogg", "voice_welcome.ogg", "voice_welcome.ogg", "voice_welcome.ogg",
                           "voice_welcome.ogg"};
    std::vector<OggVorbis_File> files(5);
    for (size_t i = 0; i < 5; ++i)
        if (ov_fopen((folder + names[i]).c_str(), &files[i]) != 0) {
            state.SkipWithError("cannot open");
            return;
        }
    std::vector<char> buffer(176400 / 4);
    for (auto _ : state) {
        for (auto& f : files) {
            const vorbis_info* info = ov_info(&f, -1);
            const long want = info->rate * info->channels * 2;
            long done = 0;
            int section = 0;
            while (done < want) {
                const long got = ov_read(&f, buffer.data(), int(std::min<long>(long(buffer.size()), want - done)),
                                         0, 2, 1, &section);
                if (got <= 0) {
                    ov_pcm_seek(&f, 0);
                    continue;
                }
                done += got;
            }
        }
    }
    for (auto& f : files)
        ov_clear(&f);
}
BENCHMARK(BM_VorbisfileDirect)->Unit(benchmark::kMillisecond);

int64_t Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall time from Play to the device callback that first mixes the sound, on SDL's disk driver running in real time.
void BM_StartLatencyOnDevice(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    std::string error;
    std::unique_ptr<IAudioOutput> device = OpenSdlAudioOutput(error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto mixer = std::make_shared<CMixer>(device->GetRate());
    std::atomic<int64_t> heardAt{0};
    device->Start([&](int16_t* out, int frames) {
        mixer->Mix(out, frames);
        for (int i = 0; i < 2 * frames; ++i)
            if (out[i] != 0) {
                int64_t expected = 0;
                heardAt.compare_exchange_strong(expected, Nanoseconds());
                break;
            }
    });
    SPcmFormat format{2, 44100, 16};
    double worst = 0;
    for (auto _ : state) {
        auto buffer = mixer->CreateBuffer(format, 44100 * 4);
        const std::vector<int16_t> noise = Noise(2 * 44100, 3);
        std::memcpy(buffer->Lock(0, buffer->GetSize()), noise.data(), size_t(buffer->GetSize()));
        heardAt = 0;
        const int64_t start = Nanoseconds();
        if (buffer->Play(false))
            state.SkipWithError("cannot play");
        while (heardAt.load() == 0)
            std::this_thread::yield();
        const double seconds = double(heardAt.load() - start) * 1e-9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        buffer->Stop();
    }
    device->Stop();
    state.counters["worst_ms"] = worst * 1000;
    state.counters["device_block_ms"] = 1000.0 * device->GetBlockFrames() / device->GetRate();
}
BENCHMARK(BM_StartLatencyOnDevice)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
