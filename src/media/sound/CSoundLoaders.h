#pragma once
// Sound loaders by extension: Ogg Vorbis first, then WAV. Loading by name also joins an intro with its loop part:
// "title_a.ogg" is followed by "title_b.ogg" when that file exists.
#include "fs/CFileFactory.h"
#include "media/sound/ISound.h"

#include <memory>
#include <string>
#include <vector>

namespace orvinta {

class CSoundBase;

class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Decodes the open file into a new sound. Returns true on FAILURE.
    [[nodiscard]] virtual bool Load(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) const = 0;
};

class CVorbisLoader final : public ISoundLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    [[nodiscard]] bool Load(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) const override;
};

class CWaveLoader final : public ISoundLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    [[nodiscard]] bool Load(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) const override;
};

class CSoundLoaders {
public:
    // `files` makes the file objects (game data: loose files and pack entries).
    explicit CSoundLoaders(std::shared_ptr<const CFileFactory> files);

    // Asks each loader in order to decode the open file; the first success wins. Null on failure.
    std::unique_ptr<ISound> LoadFile(std::shared_ptr<CFile> file) const;
    // A name with an extension goes to the loader that lists exactly that extension; otherwise name + "." + each
    // extension of each loader is tried in order. A name whose stem ends in "_a" gets its "_b" partner as loop
    // part; a partner that exists but cannot be decoded, or differs in format, fails the load. Null on failure.
    std::unique_ptr<ISound> LoadName(const std::string& name) const;

private:
    std::unique_ptr<ISound> LoadWith(const ISoundLoader& loader, const std::string& name,
                                     const std::string& extension) const;

    std::shared_ptr<const CFileFactory> m_files;
    std::vector<std::unique_ptr<ISoundLoader>> m_loaders;
};

} // namespace orvinta
