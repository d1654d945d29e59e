#pragma once
// Sound fixtures made by outside tools at test time: sox synthesises and converts WAV files, oggenc encodes them,
// oggdec decodes them to the PCM our decoders must reproduce.
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvinta {

inline bool HaveSoundTools() {
    return std::system("command -v sox >/dev/null 2>&1 && command -v oggenc >/dev/null 2>&1 && "
                       "command -v oggdec >/dev/null 2>&1") == 0;
}

// The oracles are part of the build's package list (tools/dev.sh), so a missing one fails the test.
#define REQUIRE_SOUND_TOOLS()                                                                                        \
    ASSERT_TRUE(::orvinta::HaveSoundTools()) << "sox and vorbis-tools (oggenc, oggdec) are needed: tools/dev.sh"

inline void RunTool(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
}

// A tone of `seconds` at `rate` with `channels` (each channel its own pitch) and `bits` per sample.
inline void MakeTone(const std::string& wav, int rate, int channels, int bits, double seconds) {
    const std::string pitches = channels == 2 ? "sine 440 sine 587" : "sine 523";
    RunTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " + std::to_string(bits) +
        " -e " + (bits == 8 ? "unsigned-integer" : "signed-integer") + " " + wav + " synth " +
        std::to_string(seconds) + " " + pitches + " vol 0.6");
}

inline void Encode(const std::string& wav, const std::string& ogg) {
    RunTool("oggenc -Q -q 3 -o " + ogg + " " + wav);
}

// The PCM oggdec makes of an Ogg Vorbis file: 16-bit signed little-endian, interleaved.
inline std::vector<uint8_t> OggdecPcm(const CTempFolder& folder, const std::string& ogg) {
    const std::string raw = folder / "oggdec.raw";
    std::system(("oggdec -Q -R -b 16 -e 0 -s 1 -o " + raw + " " + ogg).c_str());
    return ReadBytes(raw);
}

// The sample data sox reads from a WAV file, in the file's own sample format.
inline std::vector<uint8_t> SoxPcm(const CTempFolder& folder, const std::string& wav) {
    const std::string raw = folder / "sox.raw";
    std::system(("sox " + wav + " -t raw " + raw).c_str());
    return ReadBytes(raw);
}

} // namespace orvinta
