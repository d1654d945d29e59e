// links: media
// Ogg Theora layer videos over arbitrary bytes, read through our file objects by the decode thread: opening must
// fail cleanly or give a picture, and playing must end (the decode thread stops at the end of the data) without a
// hang.
#include "media/CMemoryImageFile.h"
#include "media/video/CTheora.h"
#include "render/CSurface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    auto file = std::make_shared<CMemoryImageFile>(data, size);
    CTheora video;
    if (video.Open([] { return std::make_shared<CSurface>(); }, file, false))
        return 0;
    if (!video.GetSurface() || video.GetWidth() <= 0 || video.GetHeight() <= 0)
        std::abort();
    video.SetDelayMargin(data[size / 2] & 1 ? 50 : -1);
    // Every update gets one more frame at least, so a stream of n frames ends within n + 2 updates; 4096 updates
    // cover any stream this size can hold at the one-byte-per-frame minimum.
    for (uint32_t step = 0; step < 4096 && video.IsPlaying(); ++step)
        video.UpdateFrame(step * 1000);
    if (video.IsPlaying() && size < 4000)
        std::abort();
    video.Close();
    return 0;
}
