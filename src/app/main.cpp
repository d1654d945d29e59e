// Entry point of the engine: the boot sequence (Boot.cpp) prepares the game; the main window (or, with -headless,
// the headless runner) runs it.
#include "app/Boot.h"
#include "app/CHeadlessRunner.h"
#include "app/CMainWindow.h"

int main(int argc, char** argv) {
    orvinta::CBootContext context;
    // -headless runs the game without a window or audio device (CHeadlessRunner.h lists its options).
    context.m_mainWindow = [](const orvinta::CBootState& state) {
        return state.m_arguments.count("headless") ? orvinta::RunHeadless(state) : orvinta::RunGameWindow(state);
    };
    return orvinta::Boot(argc, argv, context);
}
