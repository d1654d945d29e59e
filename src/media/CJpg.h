#pragma once
// JPEG decoding over libjpeg, with an optional second greyscale JPEG that supplies the alpha channel.
#include "media/IImageLoader.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvinta {

class CJpg : public IImageLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    // Reads the rest of the file into memory and decodes it without alpha. Returns true on FAILURE.
    [[nodiscard]] bool Load(ISurface& surface, CFile& file) override;

    // Decodes a JPEG held in memory: colour images become format 1 (format 2 when alpha data are given), greyscale
    // images format 0 (only without alpha data). The alpha JPEG is decoded as greyscale and must have the same
    // size as the colour image. CMYK and other layouts fail, as do truncated data and libjpeg errors. Safe to call
    // from several threads on one object. Returns true on FAILURE.
    [[nodiscard]] bool DecodeJpeg(ISurface& surface, const uint8_t* data, size_t size,
                                  const uint8_t* alphaData = nullptr, size_t alphaSize = 0);

private:
    // The decoded alpha image, kept between calls (the video decoder decodes one alpha frame per picture).
    std::vector<uint8_t> m_grey;
    std::mutex m_greyLock;
};

} // namespace orvinta
