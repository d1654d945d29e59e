// links: media
// PNG loader and tEXt reader over arbitrary bytes: both must fail cleanly or produce a surface of the size the
// header states, never read out of bounds or allocate from forged sizes.
#include "media/CMemoryImageFile.h"
#include "media/CPng.h"
#include "render/CSurface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    for (bool whole : {false, true}) {
        CPng png;
        png.SetReadWholeFile(whole);
        CMemoryImageFile file(data, size);
        CSurface surface;
        if (!png.Load(surface, file)) {
            if (!surface.HasPixels() || surface.GetRow(surface.GetHeight() - 1) == nullptr)
                std::abort();
            std::vector<uint8_t> encoded;
            if (CPng::EncodePng(surface, encoded))
                std::abort();
        }
    }
    CMemoryImageFile file(data, size);
    CPng::Comments comments;
    (void)CPng::ReadTextChunks(file, comments);
    return 0;
}
