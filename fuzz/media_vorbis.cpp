// links: media
// Ogg Vorbis through libvorbisfile and our read/seek/tell callbacks over arbitrary bytes: the decoder must refuse
// the stream or decode whole frames of the announced layout and stop; rewinding and decoding from memory too.
#include "media/CMemoryImageFile.h"
#include "media/sound/CVorbis.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    CVorbis vorbis;
    if (vorbis.Open(std::make_shared<CMemoryImageFile>(data, size)))
        return 0;
    if (vorbis.GetChannels() < 1 || vorbis.GetChannels() > 2 || vorbis.GetSampleRate() <= 0)
        std::abort();
    std::vector<uint8_t> buffer(8192);
    // A bound on the work per input: an hour of stereo audio would be far beyond any seed.
    for (int pass = 0; pass < 2; ++pass) {
        size_t total = 0;
        for (int got; (got = vorbis.Read(buffer.data(), 8192)) > 0 && total < (size_t(1) << 26);) {
            if (got % vorbis.GetBlockAlign() != 0)
                std::abort();
            total += size_t(got);
        }
        vorbis.Rewind();
        vorbis.LoadToMemory();
    }
    return 0;
}
