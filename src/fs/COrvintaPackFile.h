#pragma once
// The engine's game-data file: CPackFile plus alias prefixes. ":img/a.png" opens data/image/a.png when the alias
// "img" names the folder "data/image" (set from Lua with setMagicPath).
#include "fs/CPackFile.h"

#include <map>
#include <string>

namespace orvinta {

class COrvintaPackFile : public CPackFile {
public:
    std::shared_ptr<CFile> Clone(bool copyState) const override;
    // Returns true on FAILURE. A path starting with ':' must name a known alias; ":/x" and unknown aliases fail
    // without touching the disk.
    [[nodiscard]] bool Open(const std::string& path) override;

    // Sets (or, with an empty folder, keeps as an empty prefix) the folder of an alias.
    static void SetMagicPath(const std::string& alias, const std::string& folder);
    static void ClearMagicPaths();
    static std::map<std::string, std::string> GetMagicPaths();
};

} // namespace orvinta
