#pragma once
// File factories hand loaders on other threads a way to make their own file objects.
#include "fs/COrvintaPackFile.h"

#include <memory>

namespace orvinta {

class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    // A new plain file.
    virtual std::shared_ptr<CFile> Create() const { return std::make_shared<CFile>(); }
};

class COrvintaPackFileFactory : public CFileFactory {
public:
    // A new game-data file (loose files, packs and aliases).
    std::shared_ptr<CFile> Create() const override { return std::make_shared<COrvintaPackFile>(); }
};

} // namespace orvinta
