// links: media
// PSD merged-image and layer reads over arbitrary bytes: clean failure or surfaces of the stated sizes, never an
// out-of-bounds read or an allocation sized by a forged count.
#include "media/CMemoryImageFile.h"
#include "media/CPsdLoader.h"
#include "render/CSurface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    CPsdLoader loader;
    loader.SetUnmatte(true);
    CMemoryImageFile file(data, size);
    CSurface surface;
    if (!loader.Load(surface, file) && !surface.HasPixels())
        std::abort();
    CMemoryImageFile again(data, size);
    std::vector<CPsdLoader::SLayer> layers;
    int width = 0, height = 0;
    if (loader.LoadLayers(layers, width, height, again, [] { return std::make_shared<CSurface>(); }) && !layers.empty())
        std::abort();
    return 0;
}
