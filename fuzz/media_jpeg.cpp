// links: media
// JPEG decoding over arbitrary bytes: the first half of the input is the colour image, the second the optional
// alpha image. Decoding must fail cleanly or fill a surface of the stated size.
#include "media/CJpg.h"
#include "media/CMemoryImageFile.h"
#include "render/CSurface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    static CJpg jpg;
    CSurface surface;
    CMemoryImageFile file(data, size);
    if (!jpg.Load(surface, file) && !surface.HasPixels())
        std::abort();
    const size_t half = size / 2;
    if (!jpg.DecodeJpeg(surface, data, half, data + half, size - half) && surface.GetFormat() != kFormatBgra)
        std::abort();
    return 0;
}
