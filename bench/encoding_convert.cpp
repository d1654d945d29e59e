// links: encoding
// Shift_JIS <-> UTF-8 throughput on a few MB of Japanese scenario text, next to glibc iconv and memcpy.
#include "encoding/Encoding.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>

using namespace orvinta;

namespace {

// Reads the sample text once on first call and repeats it whole until it reaches at least 4u << 20
// = 4,194,304 bytes, so the result may run past 4 MiB by up to one sample.
const std::string& Utf8Text() {
    static const std::string text = [] {
        std::ifstream in(ORVINTA_SOURCE_DIR "/tests/encoding/inputs/japanese.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string sample = ss.str();
        std::string out;
        while (out.size() < (4u << 20))
            out += sample;
        return out;
    }();
    return text;
}

// Converted once by the engine's own Utf8ToSjis, so the Shift_JIS input is exactly what the engine
// would produce from the same text.
const std::string& SjisText() {
    static const std::string text = Utf8ToSjis(Utf8Text());
    return text;
}

// The output buffer is twice the input size; the results of iconv are not checked, and throughput
// is counted on input bytes.
void RunIconv(benchmark::State& state, const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 2, '\0');
    for (auto _ : state) {
        char* inp = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outp = out.data();
        size_t outLeft = out.size();
        // The call with all null arguments resets the conversion state, so each iteration starts
        // from the initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &inp, &inLeft, &outp, &outLeft);
        benchmark::DoNotOptimize(outp);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_SjisToUtf8(benchmark::State& state) {
    const std::string& in = SjisText();
    for (auto _ : state)
        benchmark::DoNotOptimize(SjisToUtf8(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_SjisToUtf8_GlibcIconv(benchmark::State& state) {
    RunIconv(state, "CP932", "UTF-8", SjisText());
}

void BM_Utf8ToSjis(benchmark::State& state) {
    const std::string& in = Utf8Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToSjis(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Utf8ToSjis_GlibcIconv(benchmark::State& state) {
    RunIconv(state, "UTF-8", "CP932", Utf8Text());
}

// Shift_JIS to EUC-JP through the engine's TranslateEncoding, with no iconv case beside it.
void BM_SjisToEuc_Engine(benchmark::State& state) {
    const std::string& in = SjisText();
    for (auto _ : state)
        benchmark::DoNotOptimize(TranslateEncoding(in, EncodingSjis, EncodingEucJp));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& in = SjisText();
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// No byte count is set, so this case reports time per call only.
void BM_DetectEncoding(benchmark::State& state) {
    const std::string& in = SjisText();
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectEncoding(in, 8192));
}

} // namespace

BENCHMARK(BM_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToUtf8_GlibcIconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToSjis_GlibcIconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToEuc_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectEncoding);
