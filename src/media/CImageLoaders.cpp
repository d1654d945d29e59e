/*
 * Keeps an ordered list of image loaders and tries them in turn until one fills the surface;
 * throughout, false means success and true means failure. Load retries one open file from the same
 * position for each loader. LoadFile opens the name only to test that it exists, then lets each
 * loader open its own file through the factory, trying loaders with a matching extension first.
 * MakeDefaultImageLoaders registers CPng, CJpg and CPsdLoader, which fixes their trial order.
 */
#include "media/CImageLoaders.h"

#include "fs/CFileName.h"
#include "media/CJpg.h"
#include "media/CPng.h"
#include "media/CPsdLoader.h"

#include <algorithm>

namespace orvinta {

// A null factory is replaced by a default one, so m_files is never null.
CImageLoaders::CImageLoaders(std::shared_ptr<const CFileFactory> files)
    : m_files(files ? std::move(files) : std::make_shared<const CFileFactory>()) {}

void CImageLoaders::GetExtensions(std::vector<std::string>&) const {}

// Each loader starts from the position the file had on entry; a failed seek stops with failure.
bool CImageLoaders::Load(ISurface& surface, CFile& file) {
    const int64_t start = file.Tell();
    for (const auto& loader : m_loaders) {
        if (file.Seek(start, 0) != 0)
            return true;
        if (!loader->Load(surface, file))
            return false;
    }
    return true;
}

bool CImageLoaders::Register(std::shared_ptr<IImageLoader> loader) {
    if (!loader)
        return true;
    // A loader already in the list (same pointer) is not added twice; either way the call reports
    // success.
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
        m_loaders.push_back(std::move(loader));
    return false;
}

bool CImageLoaders::LoadWith(IImageLoader& loader, ISurface& surface, const std::string& name) const {
    const std::shared_ptr<CFile> file = m_files->Create();
    // Fails when no file is created or the name does not open; otherwise returns the loader's own
    // result.
    return !file || file->Open(name) || loader.Load(surface, *file);
}

bool CImageLoaders::LoadFile(ISurface& surface, const std::string& name) {
    std::vector<std::string> extensions;
    std::shared_ptr<CFile> probe = m_files->Create();
    if (probe && !probe->Open(name)) {
        probe.reset(); // only told that the name exists; each loader opens its own file
        const std::string extension = CFileName(name).GetExtension();
        if (!extension.empty()) {
            for (const auto& loader : m_loaders) {
                loader->GetExtensions(extensions);
                if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() &&
                    !LoadWith(*loader, surface, name))
                    return false;
            }
        }
        // Content sniffing: the extension is missing, unknown or wrong.
        for (const auto& loader : m_loaders)
            if (!LoadWith(*loader, surface, name))
                return false;
        // Reached only when every loader failed.
        return true;
    }
    // The name did not open, so it is retried with each extension a loader reports: for example,
    // "logo" with "png" becomes "logo.png".
    for (const auto& loader : m_loaders) {
        loader->GetExtensions(extensions);
        for (const auto& extension : extensions)
            if (!LoadWith(*loader, surface, name + "." + extension))
                return false;
    }
    return true;
}

std::shared_ptr<CImageLoaders> MakeDefaultImageLoaders(std::shared_ptr<const CFileFactory> files) {
    auto loaders = std::make_shared<CImageLoaders>(std::move(files));
    loaders->Register(std::make_shared<CPng>());
    loaders->Register(std::make_shared<CJpg>());
    auto psd = std::make_shared<CPsdLoader>();
    psd->SetUnmatte(true);
    loaders->Register(std::move(psd));
    return loaders;
}

} // namespace orvinta
