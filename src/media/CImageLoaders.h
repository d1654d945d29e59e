#pragma once
// The image loader registry: picks a decoder by extension, falls back to trying each decoder on the content, and
// resolves names given without an extension.
#include "fs/CFileFactory.h"
#include "media/IImageLoader.h"

#include <memory>
#include <vector>

namespace orvinta {

class CImageLoaders : public IImageLoader {
public:
    // `files` makes the file objects (game data: loose files and packs). Loaders are registered before the
    // registry is shared with other threads; loading itself may run on several threads at once.
    explicit CImageLoaders(std::shared_ptr<const CFileFactory> files);

    // The registry has no extensions of its own: the list is left as it is.
    void GetExtensions(std::vector<std::string>& extensions) const override;
    // Tries every registered loader in order on the open file (each from the file's current position) and stops
    // at the first success. Returns true on FAILURE.
    [[nodiscard]] bool Load(ISurface& surface, CFile& file) override;
    // Appends a loader unless it is already registered. Returns true on FAILURE (an empty loader).
    bool Register(std::shared_ptr<IImageLoader> loader);
    // Loads a game file: an existing name goes to the loaders that claim its extension (case-sensitive), then to
    // every loader; a name without a file gets each loader's extensions appended in turn (so "bg01" finds
    // "bg01.png" before "bg01.PNG", "bg01.jpg", ... "bg01.psd"). Returns true on FAILURE.
    [[nodiscard]] bool LoadFile(ISurface& surface, const std::string& name);

    const std::vector<std::shared_ptr<IImageLoader>>& GetLoaders() const { return m_loaders; }

private:
    bool LoadWith(IImageLoader& loader, ISurface& surface, const std::string& name) const;

    std::shared_ptr<const CFileFactory> m_files;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

// The registry the scene uses: PNG, then JPEG, then PSD (with the white matte undone).
std::shared_ptr<CImageLoaders> MakeDefaultImageLoaders(std::shared_ptr<const CFileFactory> files);

} // namespace orvinta
