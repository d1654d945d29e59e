// links: media
// WAV parser over arbitrary bytes: it must refuse the file or report a format the mixer can play and a data size
// no larger than the bytes present; reading (from the file and from memory) never returns more than that.
#include "media/CMemoryImageFile.h"
#include "media/sound/CWave.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    for (bool inMemory : {false, true}) {
        CWave wave;
        if (wave.Open(std::make_shared<CMemoryImageFile>(data, size)))
            continue;
        if ((wave.GetChannels() != 1 && wave.GetChannels() != 2) ||
            (wave.GetBitsPerSample() != 8 && wave.GetBitsPerSample() != 16) || wave.GetSampleRate() <= 0 ||
            wave.GetDataSize() < 0 || size_t(wave.GetDataSize()) > size)
            std::abort();
        if (inMemory)
            wave.LoadToMemory();
        std::vector<uint8_t> buffer(4096);
        size_t total = 0;
        for (int got; (got = wave.Read(buffer.data(), 4096)) > 0;) {
            if (got % wave.GetBlockAlign() != 0)
                std::abort();
            total += size_t(got);
        }
        if (total != size_t(wave.GetDataSize()))
            std::abort();
    }
    return 0;
}
