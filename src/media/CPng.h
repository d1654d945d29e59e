#pragma once
// PNG decoding and encoding over libpng, plus reading of tEXt comments.
#include "media/IImageLoader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace orvinta {

class CPng : public IImageLoader {
public:
    // Receives encoded bytes; returns false when they could not be stored (the encode then fails).
    using WriteFunction = std::function<bool(const uint8_t* data, size_t size)>;
    using Comments = std::map<std::string, std::string>;

    void GetExtensions(std::vector<std::string>& extensions) const override;
    // Grey loads as format 0, RGB as 1, palette as 1 (2 with a tRNS chunk), grey+alpha and RGBA as 2; 16-bit
    // samples are reduced to 8. Returns true on FAILURE (not a PNG, unsupported layout, libpng error, or
    // dimensions the surface refuses).
    [[nodiscard]] bool Load(ISurface& surface, CFile& file) override;

    // When on, the whole file is read into memory before decoding (off by default).
    void SetReadWholeFile(bool on) { m_readWholeFile = on; }
    bool GetReadWholeFile() const { return m_readWholeFile; }

    // Collects every tEXt chunk as keyword -> text (a later chunk with the same keyword wins). Reads from the
    // file's current position, which must be the PNG signature. Returns true on FAILURE (bad signature, or a
    // chunk cut short before IEND).
    [[nodiscard]] static bool ReadTextChunks(CFile& file, Comments& comments);

    // Encodes a surface as an 8-bit PNG: grey for format 0, RGB for format 1 (the fourth byte dropped), RGBA for
    // format 2; no interlace, no filtering. Each comment becomes an uncompressed tEXt chunk ahead of the image
    // data; keywords that cannot be stored (empty, longer than 79 bytes, or containing a zero byte) are left
    // out. Returns true on FAILURE (no pixels, unknown format, or the writer refused bytes).
    [[nodiscard]] static bool EncodePng(const ISurface& surface, const WriteFunction& writer,
                                        const Comments& comments = {});
    [[nodiscard]] static bool EncodePng(const ISurface& surface, std::vector<uint8_t>& out,
                                        const Comments& comments = {});
    // EncodePng into a file (folders along the path are created). A failed encode or write removes the partial
    // file. Returns true on FAILURE.
    [[nodiscard]] static bool SavePng(const ISurface& surface, const std::string& path, ETextMode mode,
                                      const Comments& comments = {});

private:
    bool m_readWholeFile = false;
};

} // namespace orvinta
