#pragma once
// An image decoder: fills a surface (B, G, R(, A) bytes) from an open file.
#include "fs/CFile.h"
#include "render/ISurface.h"

#include <string>
#include <vector>

namespace orvinta {

class IImageLoader {
public:
    virtual ~IImageLoader() = default;
    // Replaces `extensions` with the file extensions this loader reads, in preference order.
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Decodes the open file (read from its current position) into `surface`. Returns true on FAILURE.
    [[nodiscard]] virtual bool Load(ISurface& surface, CFile& file) = 0;
};

} // namespace orvinta
