// links: app
// The -input script parser over arbitrary bytes, then delivery of every frame it names into a device state: a
// parsed script holds only events whose codes, axes, hats and values fit their tables, so delivery never writes
// outside them.
#include "app/CInputScript.h"
#include "platform/CInputDevices.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    std::string error;
    std::optional<CInputScript> script = CInputScript::Parse(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!script) {
        if (error.rfind("line ", 0) != 0)
            std::abort(); // every refusal names its line
        return 0;
    }
    CInputDevices devices;
    int wheels = 0, buttons = 0;
    CInputScript::STargets targets;
    targets.devices = &devices;
    targets.toWindow = [](float x, float y, int& wx, int& wy) {
        wx = static_cast<int>(x);
        wy = static_cast<int>(y);
    };
    targets.wheel = [&](int key) {
        if (key != 136 && key != 137)
            std::abort();
        ++wheels;
    };
    targets.windowButton = [&](int button) {
        if (button < 0 || button > 2)
            std::abort();
        ++buttons;
    };
    int64_t last = 0;
    for (const CInputScript::SEvent& e : script->GetEvents()) {
        if (e.frame < last)
            std::abort(); // ordered by frame
        last = e.frame;
    }
    // Deliver the distinct frames in order (at most a few thousand, whatever the numbers say).
    int64_t delivered = 0;
    for (const CInputScript::SEvent& e : script->GetEvents()) {
        if (e.frame == delivered)
            continue;
        delivered = e.frame;
        script->Deliver(delivered, targets);
    }
    return 0;
}
