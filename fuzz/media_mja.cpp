// links: media
// `.mja` layer videos over arbitrary bytes: opening walks the frame index; every frame is then shown once on the
// clock (JPEG colour and mask decoding). Must fail cleanly or play to its end.
#include "media/CMemoryImageFile.h"
#include "media/video/CMja.h"
#include "render/CSurface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    auto file = std::make_shared<CMemoryImageFile>(data, size);
    CMja video;
    if (video.Open([] { return std::make_shared<CSurface>(); }, file, false))
        return 0;
    if (!video.GetSurface() || !video.GetSurface()->HasPixels())
        std::abort();
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    const uint32_t duration = video.GetFrameDuration();
    for (size_t i = 0; i <= video.GetFrameCount() + 1 && video.IsPlaying(); ++i)
        video.UpdateFrame(uint32_t(i) * duration);
    if (video.IsPlaying() || finished != 1)
        std::abort();
    return 0;
}
