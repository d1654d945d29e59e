// links: engine
// Throughput of the `var` text functions over 64 KiB of mixed bytes: Base64 against OpenSSL's EVP_EncodeBlock
// (what a user would otherwise call) and memcpy, URL encoding and decoding, and character counting in Shift_JIS.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include <openssl/evp.h>

#include "engine/VarFunctions.h"

namespace orvinta {
namespace {

// Built once on first use from a generator seeded with 1, so every run sees the same 64 KiB. For
// each byte, one draw decides the kind: about a third of the bytes become a second draw cut to a
// char, which can be any byte value, and the rest become lowercase letters.
const std::string& Input() {
    static const std::string text = [] {
        std::mt19937 random(1);
        std::string s(64 * 1024, '\0');
        for (char& c : s)
            c = static_cast<char>(random() % 3 == 0 ? random() : 'a' + random() % 26);
        return s;
    }();
    return text;
}

// Throughput is always counted against the 64 KiB source, not the output. For UrlDecode this means
// the original size is reported, even though the encoded text it actually walks is longer.
void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Input().size()));
}

void BM_Memcpy(benchmark::State& state) {
    std::string out(Input().size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), Input().data(), Input().size());
        benchmark::DoNotOptimize(out.data());
    }
    Bytes(state);
}

void BM_Base64Encode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Encode(Input()));
    Bytes(state);
}

void BM_OpenSslEncodeBlock(benchmark::State& state) {
    // EVP_EncodeBlock writes 4 characters per 3-byte group plus a terminating NUL: (65536 + 2) / 3
    // * 4 + 1 = 87385 bytes, allocated once outside the timed loop.
    std::string out((Input().size() + 2) / 3 * 4 + 1, '\0');
    for (auto _ : state) {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(Input().data()), static_cast<int>(Input().size()));
        benchmark::DoNotOptimize(out.data());
    }
    Bytes(state);
}

void BM_UrlEncode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlEncode(Input()));
    Bytes(state);
}

void BM_UrlDecode(benchmark::State& state) {
    // Encoded once before timing, so the loop measures decoding alone.
    const std::string encoded = UrlEncode(Input());
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlDecode(encoded));
    Bytes(state);
}

void BM_CountCharactersSjis(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(CountCharacters(Input(), Sjis));
    Bytes(state);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Base64Encode);
BENCHMARK(BM_OpenSslEncodeBlock);
BENCHMARK(BM_UrlEncode);
BENCHMARK(BM_UrlDecode);
BENCHMARK(BM_CountCharactersSjis);

} // namespace
} // namespace orvinta

// Supplies main for this benchmark binary.
BENCHMARK_MAIN();
