// links: app
// The input side of one frame with 50 layers that have click and rollover handlers: sampling the devices, the
// mode-key and wait-handling role queries of a click wait with two key bindings, handing the pointer to the
// layers and their hit tests and event dispatch in the update pass. The pointer sweeps across the layers and the
// left button is pressed and released on alternate frames, so handlers fire. Measured against the same frame
// with a null input and no layer events (the engine step and update pass alone); the budget is 20 us.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/CMainWindowScene.h"
#include "app/InputWiring.h"
#include "config/CDynamicVariables.h"
#include "engine/COrvinta.h"
#include "input/CInputFrontEnd.h"

namespace orvinta {
namespace {

constexpr int kLayers = 50;

std::string Scene(bool events) {
    std::string text = "[lyc id=bg width=640 height=480 color=000000]\n";
    for (int i = 0; i < kLayers; ++i) {
        const std::string id = "b" + std::to_string(i);
        text += "[lyc id=" + id + " width=60 height=40 color=ff8040]\n";
        text += "[lyprop id=" + id + " left=" + std::to_string(i % 10 * 64) + " top=" + std::to_string(i / 10 * 48) +
                "]\n";
    }
    text += "[flip]\n";
    if (events) {
        for (int i = 0; i < kLayers; ++i) {
            const std::string id = "b" + std::to_string(i);
            text += "[setonclick id=" + id + " label=clicked]\n[setonrollover id=" + id + " label=over]\n";
        }
        text += "[setonpush key=66 label=clicked]\n[setonpush key=67 keyrepeat=1 label=clicked]\n";
    }
    text += "*wait\n[@]\n[jump label=wait]\n*clicked\n[jump label=wait]\n*over\n[jump label=wait]\n";
    return text;
}

struct TRig {
    CMemoryWindow window{640, 480};
    std::shared_ptr<CInputFrontEnd> input;
    std::unique_ptr<COrvinta> engine;
    std::unique_ptr<CMainWindowScene> scene;
    std::unique_ptr<CInputWiring> wiring;
    uint32_t now = 1;
    int frame = 0;
    bool real;

    explicit TRig(bool withInput) : real(withInput) {
        CDynamicVariables::Instance().SetValue("ini.Boot", std::string("main.iet"));
        COrvinta::CSubsystems subsystems;
        if (real) {
            input = std::make_shared<CInputFrontEnd>();
            subsystems.m_input = input;
        }
        engine = std::make_unique<COrvinta>(std::move(subsystems));
        const std::string text = Scene(real);
        engine->SetFileReader([text](const std::string& name, std::string& content) {
            if (name != "main.iet")
                return false;
            content = text;
            return true;
        });
        scene = std::make_unique<CMainWindowScene>(*engine, window, 640, 480, false);
        if (real)
            wiring = std::make_unique<CInputWiring>(*engine, *input, *scene);
        if (scene->Resize() || engine->Reset(false))
            std::abort();
        if (real)
            wiring->ApplyFit(640, 480);
        for (int i = 0; i < 5; ++i)
            Frame();
    }

    void Frame() {
        if (real) {
            CInputDevices& devices = input->GetDevices();
            devices.SetCursor(frame * 7 % 640, frame * 3 % 480);
            devices.SetKey(1, frame % 2 == 0);
        }
        engine->Step(now);
        if (real)
            wiring->UpdatePointer();
        scene->GetScene().UpdatePass();
        now += 16;
        ++frame;
    }
};

void BM_InputFrame50LayerEvents(benchmark::State& state) {
    TRig rig(true);
    for (auto _ : state)
        rig.Frame();
}
BENCHMARK(BM_InputFrame50LayerEvents)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutInput(benchmark::State& state) {
    TRig rig(false);
    for (auto _ : state)
        rig.Frame();
}
BENCHMARK(BM_FrameWithoutInput)->Unit(benchmark::kMicrosecond);

// Sampling alone: 256 keys, 64 controller codes, the override table and the queue walk.
void BM_InputSampleOnly(benchmark::State& state) {
    CInputFrontEnd input;
    SPadState pad;
    input.GetDevices().SetPad(pad);
    uint32_t now = 1;
    for (auto _ : state) {
        input.Update(now += 16);
        benchmark::DoNotOptimize(input.IsTriggered(0));
    }
}
BENCHMARK(BM_InputSampleOnly)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvinta
