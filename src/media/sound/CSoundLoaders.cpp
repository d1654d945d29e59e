/*
 * The code picks a decoder for an open file or a name and joins intro and loop pairs. LoadFile
 * offers one open file to each loader in turn. LoadName finds the loader and file name, then
 * LoadWith opens and decodes the file and, for an "_a" stem, attaches the "_b" partner through
 * SetLoopPart. Every file comes from the factory, a default CFileFactory when none is given.
 */
#include "media/sound/CSoundLoaders.h"

#include "media/sound/CVorbis.h"
#include "media/sound/CWave.h"

namespace orvinta {

namespace {

// On failure `sound` is left untouched and the decoder is dropped.
template <class TSound> bool LoadAs(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) {
    auto decoded = std::make_unique<TSound>();
    if (decoded->Open(std::move(file)))
        return true;
    sound = std::move(decoded);
    return false;
}

// Position of the extension's dot in the last path component, or npos.
size_t ExtensionDot(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory, so "data.v2/bgm" gives npos, while
    // "bgm/title.ogg" gives 9.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

void CVorbisLoader::GetExtensions(std::vector<std::string>& extensions) const {
    // The extensions are appended; existing entries are kept.
    extensions.insert(extensions.end(), {"ogg", "OGG"});
}

bool CVorbisLoader::Load(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) const {
    return LoadAs<CVorbis>(sound, std::move(file));
}

void CWaveLoader::GetExtensions(std::vector<std::string>& extensions) const {
    extensions.insert(extensions.end(), {"wav", "WAV"});
}

bool CWaveLoader::Load(std::unique_ptr<CSoundBase>& sound, std::shared_ptr<CFile> file) const {
    return LoadAs<CWave>(sound, std::move(file));
}

CSoundLoaders::CSoundLoaders(std::shared_ptr<const CFileFactory> files) : m_files(std::move(files)) {
    if (!m_files)
        m_files = std::make_shared<CFileFactory>();
    m_loaders.push_back(std::make_unique<CVorbisLoader>());
    m_loaders.push_back(std::make_unique<CWaveLoader>());
}

std::unique_ptr<ISound> CSoundLoaders::LoadFile(std::shared_ptr<CFile> file) const {
    if (!file)
        return nullptr;
    for (const auto& loader : m_loaders) {
        std::unique_ptr<CSoundBase> sound;
        // Every loader gets the same file object; Vorbis is tried before WAV.
        if (!loader->Load(sound, file))
            return sound;
    }
    return nullptr;
}

std::unique_ptr<ISound> CSoundLoaders::LoadWith(const ISoundLoader& loader, const std::string& name,
                                                const std::string& extension) const {
    std::shared_ptr<CFile> file = m_files->Create();
    if (file->Open(name))
        return nullptr;
    std::unique_ptr<CSoundBase> sound;
    if (loader.Load(sound, file))
        return nullptr;
    // "<stem>_a.<ext>" plays once before "<stem>_b.<ext>" repeats.
    const size_t dot = ExtensionDot(name);
    // With no extension (npos) the stem is the whole name.
    const std::string stem = name.substr(0, dot);
    const size_t slash = stem.find_last_of("\\/");
    const size_t stemStart = slash == std::string::npos ? 0 : slash + 1;
    // Only the last path component is tested: "bgm/title_a.ogg" gives the partner
    // "bgm/title_b.ogg".
    if (stem.size() - stemStart >= 2 && stem.compare(stem.size() - 2, 2, "_a") == 0) {
        const std::string partner = stem.substr(0, stem.size() - 2) + "_b." + extension;
        std::shared_ptr<CFile> loopFile = m_files->Create();
        // If the partner cannot be opened, the intro is returned alone with no loop part.
        if (!loopFile->Open(partner)) {
            std::unique_ptr<CSoundBase> loop;
            if (loader.Load(loop, loopFile) || sound->SetLoopPart(std::move(loop)))
                return nullptr;
        }
    }
    return sound;
}

std::unique_ptr<ISound> CSoundLoaders::LoadName(const std::string& name) const {
    const size_t dot = ExtensionDot(name);
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot + 1);
        std::shared_ptr<CFile> probe = m_files->Create();
        // Matching is exact, so "ogg" and "OGG" match but "Ogg" does not. An unlisted extension,
        // or a name that will not open, falls through to the loop below; "title.v2" then tries
        // "title.v2.ogg".
        if (!probe->Open(name)) {
            probe.reset(); // only told that the name exists; the loader opens its own file
            for (const auto& loader : m_loaders) {
                std::vector<std::string> extensions;
                loader->GetExtensions(extensions);
                for (const std::string& e : extensions)
                    if (e == extension)
                        return LoadWith(*loader, name, extension);
            }
        }
    }
    // Candidates are tried in loader order, then in the order of each loader's extensions.
    for (const auto& loader : m_loaders) {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        for (const std::string& e : extensions)
            if (auto sound = LoadWith(*loader, name + "." + e, e))
                return sound;
    }
    return nullptr;
}

} // namespace orvinta
