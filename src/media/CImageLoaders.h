#pragma once
// The image loader registry: picks a decoder by extension, falls back to trying each decoder on the content, and
// resolves names given without an extension.
#include "fs/CFileFactory.h"
#include "media/IImageLoader.h"

#include <memory>
#include <vector>

namespace orvinta {

// What the calling tag reports when LoadFile fails (Shift_JIS bytes of
// "指定されたファイルは見つからないか、非対応形式です。").
inline constexpr const char* kImageNotFoundMessage =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8c\xa9\x82\xc2\x82\xa9"
    "\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x94\xf1\x91\xce\x89\x9e\x8c\x60\x8e\xae\x82\xc5\x82\xb7\x81\x42";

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
