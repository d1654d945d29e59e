#pragma once
// Reader for layered Photoshop documents, 8-bit RGB only: the merged image (raw or PackBits) and the layers.
#include "media/IImageLoader.h"

#include <functional>
#include <memory>

namespace orvinta {

class CPsdLoader : public IImageLoader {
public:
    // One layer of a document: what an image layer needs to show it.
    struct SLayer {
        std::string name;
        int left = 0, top = 0;
        int layerMode = 0; // 0 normal, 2 multiply, 4 screen
        double alpha = 1.0;
        std::shared_ptr<ISurface> surface; // no pixels for an empty layer
    };
    using SurfaceFactory = std::function<std::shared_ptr<ISurface>()>;

    void GetExtensions(std::vector<std::string>& extensions) const override;
    // The merged image: format 1 for 3 channels, 2 for 4. With the un-matte flag the white matte of
    // semi-transparent pixels is undone; an all-zero fourth channel means an opaque image. Returns true on FAILURE
    // (not 8-bit RGB, unknown compression, truncated or inconsistent data).
    [[nodiscard]] bool Load(ISurface& surface, CFile& file) override;
    void SetUnmatte(bool on) { m_unmatte = on; }
    bool GetUnmatte() const { return m_unmatte; }

    // Every layer in file order (bottom-most first), with the document size. Layer pixels are stored straight
    // (not matted), so they are taken as they are. A user mask channel fails the read. Returns true on FAILURE,
    // with `layers` empty.
    [[nodiscard]] bool LoadLayers(std::vector<SLayer>& layers, int& width, int& height, CFile& file,
                                  const SurfaceFactory& factory);

private:
    bool m_unmatte = false;
};

} // namespace orvinta
