#pragma once
// Helpers of the tests that run the real program headless: running a command and capturing its output, decoding a
// -shot PNG with Python's png module (independent of our encoder), counting messages in a log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvinta::shot {

namespace fs = std::filesystem;

// Runs a shell command and returns what it wrote to standard output; the exit status goes to *exitStatus.
inline std::string Capture(const std::string& command, int* exitStatus = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

struct TImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Decodes a PNG as 8-bit RGB; empty when it cannot be read.
inline TImage ReadPng(const fs::path& file) {
    const std::string script = "import png,sys\n"
                               "w,h,rows,info=png.Reader(filename=sys.argv[1]).asRGB8()\n"
                               "print(w,h)\n"
                               "for r in rows: print(' '.join('%02x%02x%02x'%(r[i],r[i+1],r[i+2]) "
                               "for i in range(0,len(r),3)))\n";
    const std::string text = Capture("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>/dev/null");
    TImage image;
    if (std::sscanf(text.c_str(), "%d %d", &image.width, &image.height) != 2)
        return {};
    for (size_t pos = text.find('\n'); pos != std::string::npos && pos + 1 < text.size();
         pos = text.find_first_of(" \n", pos + 1))
        image.rgb.push_back(static_cast<uint32_t>(std::strtoul(text.c_str() + pos + 1, nullptr, 16)));
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height)
        return {};
    return image;
}

// A fresh copy of the game folder <games>/<name> (tests/scenarios/<name> by default) for the running test: CTest
// runs tests in parallel, and two tests sharing a copy would remove each other's files.
inline fs::path CopyGame(const std::string& name,
                         const fs::path& games = fs::path(ORVINTA_SOURCE_DIR) / "tests" / "scenarios") {
    const fs::path game = fs::path(ORVINTA_BIN_DIR) / ".." / "tests" / "shot-runs" /
                          (name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(game);
    fs::create_directories(game);
    fs::copy(games / name, game, fs::copy_options::recursive);
    return game;
}

inline std::string Program() {
    return (fs::path(ORVINTA_BIN_DIR) / "orvinta").string();
}

// Runs the real program on a game folder headless on the fixed clock with more options; returns what it wrote to
// standard error (its messages).
inline std::string RunHeadless(const fs::path& game, const std::string& options, int* exitStatus) {
    return Capture("'" + Program() + "' -game '" + game.string() + "' -headless -clock fixed " + options +
                       " 2>&1 >/dev/null",
                   exitStatus);
}

// Where RunShots saves frame n of a game.
inline fs::path ShotFile(const fs::path& game, int frame) {
    return game / ("shot" + std::to_string(frame) + ".png");
}

// Runs a game for `frames` frames, saving each listed frame to ShotFile; returns the messages.
inline std::string RunShots(const fs::path& game, int frames, const std::vector<int>& shots, int* exitStatus) {
    std::string list;
    for (int f : shots)
        list += (list.empty() ? "'" : ",'") + std::to_string(f) + ":" + ShotFile(game, f).string() + "'";
    return RunHeadless(game, "-frames " + std::to_string(frames) + " -shot " + list, exitStatus);
}

// Each of the three colour channels of two 0xRRGGBB pixels within tolerance.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>(actual >> shift & 0xFF), e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got " << actual << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Occurrences of text in log.
inline int Count(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
        ++n;
    return n;
}

} // namespace orvinta::shot
