// links: engine
// Speed of `$` expressions and of the variable store's save form.
//
// The condition and concatenation cases are the typical `$` parameters of scenarios. DirectLookups does the same
// two hash probes and comparisons in plain C++ with no parsing: the floor for one evaluation. The serialization
// cases compare writing and reading a store of 1000 variables with a memcpy of the resulting bytes.
#include "engine/COrvintaVariables.h"
#include "save/CSerializer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using orvinta::COrvintaVariables;
using orvinta::CSerializer;

// Adds 200 ints and 200 strings under numbered names plus the three names the expressions read,
// 403 values in all; t.i is 42, so in BM_ArrayElement the index t.i - 2 gives 40.
void Fill(COrvintaVariables& vars) {
    for (int i = 0; i < 200; ++i) {
        vars.SetInt("g.flag" + std::to_string(i), i);
        vars.SetString("t.name" + std::to_string(i), "value " + std::to_string(i));
    }
    vars.SetInt("t.i", 42);
    vars.SetInt("g.flag", 1);
    vars.SetString("t.s", "Alice");
}

// With withFrame set, a frame is pushed and its "file" value set before timing, so the same
// expression is evaluated with a call frame on top; each result is read through GetInt.
void Evaluate(benchmark::State& state, const char* expression, bool withFrame) {
    COrvintaVariables vars;
    Fill(vars);
    if (withFrame) {
        vars.PushFrame();
        vars.GetTopFrame()->SetString("file", "bg01");
    }
    for (auto _ : state) {
        const orvinta::CVariant* result = vars.Evaluate(expression);
        benchmark::DoNotOptimize(result->GetInt());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Condition(benchmark::State& state) {
    // Both comparisons hold with t.i at 42 and g.flag at 1, so the right side of && is evaluated
    // too.
    Evaluate(state, "t.i < 100 && g.flag == 1", false);
}
void BM_ConditionInsideCall(benchmark::State& state) {
    Evaluate(state, "t.i < 100 && g.flag == 1", true);
}
void BM_Concatenation(benchmark::State& state) {
    Evaluate(state, "'Hello, ' + t.s + '!'", false);
}
void BM_ArrayElement(benchmark::State& state) {
    Evaluate(state, "t.name(t.i - 2) + '?'", false);
}

// Evaluates 42 * 2 + 1 = 85 and returns it as a string.
void BM_EvaluateToString(benchmark::State& state) {
    COrvintaVariables vars;
    Fill(vars);
    for (auto _ : state)
        benchmark::DoNotOptimize(vars.EvaluateToString("t.i * 2 + 1"));
    state.SetItemsProcessed(state.iterations());
}

// 400 filler entries plus the two names give 402 entries, close to the 403 in Fill; DoNotOptimize
// on both keys keeps the compiler from folding the lookups away.
void BM_DirectLookups(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < 400; ++i)
        map["x" + std::to_string(i)] = i;
    map["t.i"] = 42;
    map["g.flag"] = 1;
    const std::string a = "t.i", b = "g.flag";
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        const int result = (map.find(a)->second < 100) && (map.find(b)->second == 1);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

// The store holds 1000 string values; bytes keeps the size from the last write, which is the same
// each iteration since the store does not change.
void BM_SaveStore(benchmark::State& state) {
    COrvintaVariables vars;
    for (int i = 0; i < 1000; ++i)
        vars.SetString("flag" + std::to_string(i), "some value " + std::to_string(i));
    size_t bytes = 0;
    for (auto _ : state) {
        CSerializer out;
        out.WriteObject(30, vars);
        bytes = out.GetData().GetSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The save bytes are built once outside the loop; each iteration opens them in a new serializer
// and reads them into a new store, and a nonzero Open result ends the case with an error.
void BM_LoadStore(benchmark::State& state) {
    COrvintaVariables vars;
    for (int i = 0; i < 1000; ++i)
        vars.SetString("flag" + std::to_string(i), "some value " + std::to_string(i));
    CSerializer out;
    out.WriteObject(30, vars);
    const orvinta::CMemory data = out.GetData();
    for (auto _ : state) {
        CSerializer in;
        if (in.Open(data)) {
            state.SkipWithError("the stored variables do not open");
            break;
        }
        COrvintaVariables loaded;
        in.ReadObject(30, loaded);
        benchmark::DoNotOptimize(loaded.GetMap().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.GetSize()));
}

// Copies the same byte count that BM_SaveStore and BM_LoadStore report, as their floor.
void BM_MemcpyOfTheSaveBytes(benchmark::State& state) {
    COrvintaVariables vars;
    for (int i = 0; i < 1000; ++i)
        vars.SetString("flag" + std::to_string(i), "some value " + std::to_string(i));
    CSerializer out;
    out.WriteObject(30, vars);
    const orvinta::CMemory data = out.GetData();
    std::vector<uint8_t> copy(data.GetSize());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.GetData(), data.GetSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.GetSize()));
}

} // namespace

BENCHMARK(BM_Condition);
BENCHMARK(BM_ConditionInsideCall);
BENCHMARK(BM_Concatenation);
BENCHMARK(BM_ArrayElement);
BENCHMARK(BM_EvaluateToString);
BENCHMARK(BM_DirectLookups);
BENCHMARK(BM_SaveStore);
BENCHMARK(BM_LoadStore);
BENCHMARK(BM_MemcpyOfTheSaveBytes);
