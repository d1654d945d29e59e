// links: script
// Scenario parsing throughput on a generated 10 MB scenario (text lines, tags with quoted values, comments, nested
// if/loop, ruby, labels, multi-byte text), next to memcpy of the same bytes and a plain line-feed count (memchr),
// the least any parser must do.
#include "script/COrvintaParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace orvinta;

namespace {

std::string MakeScenario(size_t size) {
    static const char* const kLines[] = {
        "[lyc id=bg file=\"bg01\" x=0 y=0 alpha=255]\n",
        "\xE3\x80\x8C\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97\xE3\x81\xA0"
        "\xE3\x81\xAD\xE3\x80\x8D@\n",
        "; a comment line that the parser skips\n",
        "[ruby text=\"\xE3\x81\x8D\xE3\x82\x87\xE3\x81\x86\"]\xE4\xBB\x8A\xE6\x97\xA5[/ruby]"
        "\xE3\x81\xAF\xE6\x99\xB4\xE3\x82\x8C\xE3\x80\x82[r]\n",
        "  The quick brown fox jumps over the lazy dog, again and again.[p]\n",
        "[if estimate=\"$f.flag == 1\"]\n",
        "[loop estimate=$t.i<3][eval exp=\"t.i = t.i + 1\"] // count up\n",
        "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A /* inline */ \xE3\x81\x8B\xE3\x81\x8D[l]\n",
        "[/loop]\n",
        "[elseif estimate=$f.flag]\n[font size=24 color=0xFFFFFF]Bold words here.[resetfont]\n",
        "[else]\n",
        "[/if]\n",
        "*label_name\n",
        "[playse file=\"se\\click\" buf=1 loop=0 volume=\"80\"]\n",
    };
    std::string out = "[&linetag allow=0]\n";
    out.reserve(size + 256);
    size_t i = 0;
    while (out.size() < size)
        out += kLines[i++ % (sizeof kLines / sizeof kLines[0])];
    return out;
}

const std::string& Scenario() {
    static const std::string text = MakeScenario(10u << 20);
    return text;
}

// One whole parse, block list freed included; kept out of line so that a profiler can count its instructions alone:
// valgrind --tool=callgrind --toggle-collect='*ParseOnce*' bench_script_parse --benchmark_filter=BM_Parse
[[gnu::noinline]] size_t ParseOnce(const std::string& text) {
    COrvintaParser parser;
    parser.SetEncoding(Utf8);
    parser.SetText(text);
    parser.Parse();
    return parser.GetBlocks().size();
}

void BM_Parse(benchmark::State& state) {
    const std::string& text = Scenario();
    size_t blocks = 0;
    for (auto _ : state) {
        blocks = ParseOnce(text);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The first parse of the process (run it alone, without repetitions): nothing is reused yet, so every page of the
// block list and the parameter storage is faulted in, as when a game opens its first scenario.
void BM_ParseFirst(benchmark::State& state) {
    const std::string& text = Scenario();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseOnce(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& text = Scenario();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CountLines(benchmark::State& state) {
    const std::string& text = Scenario();
    for (auto _ : state) {
        size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_ParseFirst)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond);
