// links: app
// The Lua host on its hot paths, each beside what a program calling Lua itself would pay:
// - `calllua` of an empty function run by the engine (tag lookup, parameter table, protected call) against a bare
//   lua_pcall of the same function from C;
// - a frame with an onEnterFrame handler and a 20-entry tag filter that sees ten tags, against the same frame
//   without any Lua;
// - `lyprop` run by Lua through the engine object against the same tag in the scenario, both a thousand times in
//   one frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainWindowScene.h"
#include "config/CDynamicVariables.h"
#include "engine/COrvinta.h"
#include "lua/CLua.h"
#include "lua/LuaHeaders.h"
#include "render/soft/CSoftwareRenderer.h"

using namespace orvinta;

namespace {

class CBenchLua {
public:
    explicit CBenchLua(const std::string& mainScript, bool withScene = false) {
        m_files["main.iet"] = mainScript;
        CDynamicVariables::Instance().SetValue("ini.Boot", std::string("main.iet"));
        m_lua = std::make_shared<CLua>();
        COrvinta::CSubsystems subsystems;
        subsystems.m_lua = m_lua;
        m_engine = std::make_unique<COrvinta>(std::move(subsystems));
        m_lua->Attach(*m_engine);
        m_engine->SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_files.find(name);
            if (it == m_files.end())
                return false;
            content = it->second;
            return true;
        });
        if (withScene) {
            m_screen = std::make_unique<CMemoryWindow>(64, 48);
            m_scene = std::make_unique<CMainWindowScene>(*m_engine, *m_screen, 64, 48, false);
            if (m_scene->Resize())
                std::abort();
        }
        if (m_engine->Reset(false))
            std::abort();
    }
    ~CBenchLua() {
        m_scene.reset();
        m_engine.reset();
    }
    void Step() { m_engine->Step(m_now += 16); }
    COrvinta& Engine() { return *m_engine; }
    CLua& Lua() { return *m_lua; }

private:
    std::map<std::string, std::string> m_files;
    std::shared_ptr<CLua> m_lua;
    std::unique_ptr<COrvinta> m_engine;
    std::unique_ptr<CMemoryWindow> m_screen;
    std::unique_ptr<CMainWindowScene> m_scene;
    uint32_t m_now = 1;
};

const char* const kEmptyFunction = "[lua]\nfunction empty(e, p) end\n[/lua]\n[stop]\n";

void BM_CallLuaTag(benchmark::State& state) {
    CBenchLua bench(kEmptyFunction);
    bench.Step();
    const CScriptBlock block("calllua", {{"function", "empty"}, {"who", "alice"}}, 1);
    for (auto _ : state)
        bench.Engine().ExecuteTag(false, block);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallLuaTag);

// What calling the same function costs a C program: look it up, push two arguments (an empty table), lua_pcall.
void BM_BareLuaPcall(benchmark::State& state) {
    CBenchLua bench(kEmptyFunction);
    bench.Step();
    lua_State* L = bench.Lua().GetState();
    for (auto _ : state) {
        lua_getglobal(L, "empty");
        lua_pushnil(L);
        lua_createtable(L, 0, 2);
        if (lua_pcall(L, 2, 0, 0) != 0)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLuaPcall);

// A frame whose execution loop runs ten `var` tags, then waits one millisecond (the next frame goes on).
std::string FrameScript(bool withLua) {
    std::string s;
    if (withLua) {
        s += "[lua]\nticks = 0\nfunction tick(e) ticks = ticks + 1 end\nfunction pass(e, p) return 0 end\n"
             "function setup(e)\n  local f = {}\n";
        const char* names[] = {"lyc", "lyprop", "lydel", "lytween", "trans", "print", "rt", "rp", "font", "wait",
                               "splay", "sstop", "seplay", "voice", "video", "save", "load", "jump", "call", "var"};
        for (const char* name : names)
            s += std::string("  f['") + name + "'] = pass\n";
        s += "  e:setTagFilter(f)\n  e:setEventHandler{onEnterFrame = 'tick'}\nend\n[/lua]\n[calllua function=setup]\n";
    }
    s += "*top\n";
    for (int i = 0; i < 10; ++i)
        s += "[var name=t.v" + std::to_string(i) + " data=" + std::to_string(i) + "]\n";
    s += "[wait time=1]\n[jump label=top]\n";
    return s;
}

void RunFrames(benchmark::State& state, bool withLua) {
    CBenchLua bench(FrameScript(withLua));
    bench.Step();
    for (auto _ : state)
        bench.Step();
    if (bench.Engine().GetStatus() != EStatus::Waiting)
        state.SkipWithError("the scenario is not in its wait");
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameWithEnterFrameAndTagFilter(benchmark::State& state) {
    RunFrames(state, true);
}
BENCHMARK(BM_FrameWithEnterFrameAndTagFilter);

void BM_FrameWithoutLua(benchmark::State& state) {
    RunFrames(state, false);
}
BENCHMARK(BM_FrameWithoutLua);

// One box layer, then two ways to move it a thousand times: a Lua loop calling `tag`, and a thousand parsed lyprop
// blocks. Each benchmark iteration jumps to its label and runs one frame to the stop.
std::string LayerScript() {
    std::string s = "[lyc id=box color=ff0000 width=8 height=8]\n[stop]\n"
                    "[lua]\nfunction move(e, p)\n"
                    "  for i = 1, 1000 do e:tag{'lyprop', id = 'box', left = i % 100, top = 3} end\n"
                    "end\n[/lua]\n"
                    "*lua\n[calllua function=move]\n[stop]\n*scenario\n";
    for (int i = 1; i <= 1000; ++i)
        s += "[lyprop id=box left=" + std::to_string(i % 100) + " top=3]\n";
    return s + "[stop]\n";
}

void RunLayerFrames(benchmark::State& state, const char* label) {
    CBenchLua bench(LayerScript(), true);
    bench.Step();
    for (auto _ : state) {
        if (bench.Engine().Jump(label, "main.iet"))
            std::abort();
        bench.Step();
    }
    if (bench.Engine().GetStatus() != EStatus::Stopped)
        state.SkipWithError("the scenario did not reach its stop");
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LypropFromLua(benchmark::State& state) {
    RunLayerFrames(state, "lua");
}
BENCHMARK(BM_LypropFromLua);

void BM_LypropFromScenario(benchmark::State& state) {
    RunLayerFrames(state, "scenario");
}
BENCHMARK(BM_LypropFromScenario);

} // namespace
