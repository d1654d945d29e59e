// links: fs
// Pack archives: loading a 100,000-entry version '9' index, opening entries by name, reading a scrambled entry,
// and a repeated missing name; each next to its physical baseline (memcpy, the raw read plus SHA-1, fopen).
#include "fs/CPackFile.h"
#include "fs/CPackIndex.h"
#include "fs/CPackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvinta;

namespace {

constexpr int kEntries = 100000;
constexpr size_t kBigEntry = 64u << 20;
constexpr size_t kBlock = 1u << 20;

std::string EntryName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\image\\chapter%02d\\cg_%06d.png", i % 40, i);
    return name;
}

// One game folder per process, the current directory for all benchmarks.
struct SFixture {
    std::filesystem::path folder;
    size_t indexSize = 0;
    SFixture() {
        folder = std::filesystem::temp_directory_path() / "orvinta_bench_fs";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::string error;
        std::vector<CPackWriter::SSource> many;
        for (int i = 0; i < kEntries; ++i)
            many.push_back({EntryName(i), std::string(), {uint8_t(i)}});
        CPackWriter::SOptions options;
        options.version = '9';
        if (!CPackWriter::WriteFile("index.pfs", many, options, error))
            std::fprintf(stderr, "%s\n", error.c_str());
        std::vector<uint8_t> big(kBigEntry);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = uint8_t(i * 7);
        for (char version : {'9', '6'}) {
            options.version = version;
            std::vector<CPackWriter::SSource> one = {{"big.bin", std::string(), big}};
            if (!CPackWriter::WriteFile(std::string("big") + version + ".pfs", one, options, error))
                std::fprintf(stderr, "%s\n", error.c_str());
        }
        std::FILE* f = std::fopen("index.pfs", "rb");
        uint8_t head[7];
        if (f && std::fread(head, 1, 7, f) == 7)
            indexSize = head[3] | head[4] << 8 | head[5] << 16 | size_t(head[6]) << 24;
        if (f)
            std::fclose(f);
        CPackFile::SetPrimaryPackPath("index.pfs");
    }
};

SFixture& Fixture() {
    static SFixture fixture;
    return fixture;
}

void BM_LoadIndex100k(benchmark::State& state) {
    Fixture();
    CPackFile file;
    for (auto _ : state) {
        CPackFile::ClearCache();
        auto pack = file.LoadPack("index.pfs", true); // the index alone: no patch-part search
        benchmark::DoNotOptimize(pack);
        if (!pack || pack->GetEntryCount() != kEntries)
            state.SkipWithError("index did not load");
    }
}
BENCHMARK(BM_LoadIndex100k)->Unit(benchmark::kMillisecond);

void BM_LoadIndex100kWithPatchSearch(benchmark::State& state) {
    Fixture();
    CPackFile file;
    for (auto _ : state) {
        CPackFile::ClearCache();
        benchmark::DoNotOptimize(file.LoadPack("index.pfs", false));
    }
}
BENCHMARK(BM_LoadIndex100kWithPatchSearch)->Unit(benchmark::kMillisecond);

// Baseline: the unavoidable part of loading, reading the index bytes into a new buffer and hashing them.
void BM_Baseline_ReadIndexAndSha1(benchmark::State& state) {
    size_t size = Fixture().indexSize;
    for (auto _ : state) {
        std::vector<uint8_t> buffer(size);
        std::FILE* f = std::fopen("index.pfs", "rb");
        std::fseek(f, 7, SEEK_SET);
        size_t got = std::fread(buffer.data(), 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(ComputeContentKey(buffer.data(), got));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Baseline_ReadIndexAndSha1)->Unit(benchmark::kMillisecond);

void BM_OpenEntryByName(benchmark::State& state) {
    Fixture();
    CPackFile file;
    if (file.Open(EntryName(1))) { // loads and caches the primary pack
        state.SkipWithError("entry not found");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (file.Open(EntryName(i++ % kEntries)))
            state.SkipWithError("entry not found");
    }
}
BENCHMARK(BM_OpenEntryByName);

// Baseline: one fopen/fclose of the archive, the only disk work an entry open needs beyond the loose-file probe.
void BM_Baseline_FopenArchive(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        std::FILE* f = std::fopen("index.pfs", "rb");
        benchmark::DoNotOptimize(f);
        std::fclose(f);
    }
}
BENCHMARK(BM_Baseline_FopenArchive);

void ReadBig(benchmark::State& state, const char* archive) {
    Fixture();
    std::vector<uint8_t> buffer(kBlock);
    CPackFile file;
    auto pack = file.LoadPack(archive, true);
    for (auto _ : state) {
        if (file.OpenPackEntry(pack, "big.bin")) {
            state.SkipWithError("entry not found");
            break;
        }
        size_t total = 0;
        for (size_t n; (n = file.Read(buffer.data(), buffer.size())) > 0;)
            total += n;
        benchmark::DoNotOptimize(buffer.data());
        if (total != kBigEntry)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigEntry));
}
void BM_ReadScrambledEntry(benchmark::State& state) {
    ReadBig(state, "big9.pfs");
}
void BM_ReadPlainEntry(benchmark::State& state) {
    ReadBig(state, "big6.pfs");
}
BENCHMARK(BM_ReadScrambledEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainEntry)->Unit(benchmark::kMillisecond);

// Baseline: memcpy of the same amount in the same block size, from a buffer the size of the entry.
void BM_Baseline_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source(kBigEntry, 1), target(kBlock);
    for (auto _ : state) {
        for (size_t at = 0; at < kBigEntry; at += kBlock)
            std::memcpy(target.data(), source.data() + at, kBlock);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigEntry));
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMillisecond);

void BM_MissingNameAgain(benchmark::State& state) {
    Fixture();
    CPackFile file;
    if (!file.Open("nowhere\\deep\\missing.png")) { // the first miss probes every folder level once
        state.SkipWithError("a missing name opened");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Open("nowhere\\deep\\missing.png"));
}
BENCHMARK(BM_MissingNameAgain);

} // namespace
