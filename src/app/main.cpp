// Entry point of the engine. The boot sequence lives in Boot.cpp.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::puts("orvinta: boot not built yet");
    return 0;
}
