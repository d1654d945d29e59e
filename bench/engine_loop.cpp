// links: engine
// The execution loop: a million non-waiting tags in one frame (var assignments with internal jumps, if blocks,
// macro calls), and the cost of an idle frame while the scenario waits for a click. The baseline is the least
// work one `var data=` must do: storing a string under a name in a hash map.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "config/CDynamicVariables.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"

using namespace orvinta;

namespace {

constexpr int kBody = 1000;       // blocks per loop iteration
constexpr int kIterations = 1000; // iterations per frame: about a million tags

// A loop that runs `body` kBody times per iteration, kIterations times, then stops.
std::string LoopScript(const std::string& body) {
    std::string s = "[var name=t.i data=0]\n*top\n[loop estimate=$t.i<" + std::to_string(kIterations) + "]\n";
    for (int i = 0; i < kBody - 1; ++i)
        s += body;
    s += "[var name=t.i data=$t.i+1]\n[/loop]\n[stop]\n";
    return s;
}

class CBenchEngine {
public:
    explicit CBenchEngine(std::map<std::string, std::string> files) : m_files(std::move(files)) {
        CDynamicVariables::Instance().SetValue("ini.Boot", std::string("main.iet"));
        m_engine.SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_files.find(name);
            if (it == m_files.end())
                return false;
            content = it->second;
            return true;
        });
        if (m_engine.Reset(false))
            std::abort(); // the bench's own script is always there
    }
    // Runs the boot script from its start to its stop in one frame.
    void RunFrame() {
        if (m_engine.Jump(std::string(), "main.iet"))
            std::abort();
        m_engine.Step(m_now += 16);
    }
    COrvinta& Engine() { return m_engine; }

private:
    std::map<std::string, std::string> m_files;
    COrvinta m_engine;
    uint32_t m_now = 1;
};

void RunLoop(benchmark::State& state, const std::string& body, int tagsPerBody,
             std::map<std::string, std::string> extra = {}) {
    extra["main.iet"] = LoopScript(body);
    CBenchEngine bench(std::move(extra));
    for (auto _ : state)
        bench.RunFrame();
    if (bench.Engine().GetStatus() != EStatus::Stopped)
        state.SkipWithError("the scenario did not reach its stop");
    // Per iteration: the loop tag, the counter and the internal jump back, plus the body's tags.
    const int64_t tags = int64_t(kIterations) * (3 + int64_t(kBody - 1) * tagsPerBody);
    state.SetItemsProcessed(state.iterations() * tags);
}

void BM_VarDataAndInternalJumps(benchmark::State& state) {
    RunLoop(state, "[var name=t.a data=1]\n", 1);
}
BENCHMARK(BM_VarDataAndInternalJumps)->Unit(benchmark::kMillisecond);

void BM_IfBlocks(benchmark::State& state) {
    // A true and a false condition with a body each: if, var, if (false jumps over its body).
    RunLoop(state, "[if estimate=1][var name=t.b data=2][/if][if estimate=0][var name=t.c data=3][/if]\n", 3);
}
BENCHMARK(BM_IfBlocks)->Unit(benchmark::kMillisecond);

void BM_MacroCalls(benchmark::State& state) {
    // The macro tag, the var inside the macro and its return.
    RunLoop(state, "[setx value=7]\n", 3, {{"macro.iet", "*setx\n[var name=t.x data=1]\n[return]\n"}});
}
BENCHMARK(BM_MacroCalls)->Unit(benchmark::kMillisecond);

void BM_ExpressionParameters(benchmark::State& state) {
    RunLoop(state, "[var name=t.a data=$t.i+1]\n", 1);
}
BENCHMARK(BM_ExpressionParameters)->Unit(benchmark::kMillisecond);

// Baseline: storing "1" under "t.a" in a hash map, the least a `var data=` assignment does.
void BM_BaselineHashMapAssign(benchmark::State& state) {
    std::unordered_map<std::string, std::string> map;
    const std::string name = "t.a", value = "1";
    for (auto _ : state) {
        for (int i = 0; i < kIterations * kBody; ++i) {
            map[name] = value;
            benchmark::DoNotOptimize(map);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kIterations) * kBody);
}
BENCHMARK(BM_BaselineHashMapAssign)->Unit(benchmark::kMillisecond);

// A frame while the scenario waits for a click and nothing changes.
void BM_IdleFrameInClickWait(benchmark::State& state) {
    std::map<std::string, std::string> files = {{"main.iet", "[var name=t.a data=1]@[var name=t.b data=2]\n"}};
    CBenchEngine bench(std::move(files));
    bench.RunFrame();
    if (bench.Engine().GetStatus() != EStatus::ClickWait)
        state.SkipWithError("the scenario is not in its click wait");
    uint32_t now = 100000;
    for (auto _ : state)
        bench.Engine().Step(now += 16);
}
BENCHMARK(BM_IdleFrameInClickWait);

} // namespace
