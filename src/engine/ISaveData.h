#pragma once
// Save data as the engine uses it: the persistent files (global and system data) and full-state saves. The save
// subsystem provides the real one; CNullSaveData writes nothing.
#include <string>

namespace orvinta {

class ISaveData {
public:
    virtual ~ISaveData() = default;
    // Loads the global and system data files into the variable store (first start).
    virtual void LoadPersistent() = 0;
    // Writes the global and system data; with `onlyIfChanged` only when a global variable changed.
    virtual void SavePersistent(bool onlyIfChanged) = 0;
    // Writes the whole state to the named save file.
    virtual void SaveState(const std::string& fileName) = 0;
    // Forgets the per-game state (tag records of the scene) on a reset.
    virtual void ResetGameState() = 0;
};

class CNullSaveData final : public ISaveData {
public:
    void LoadPersistent() override {}
    void SavePersistent(bool) override {}
    void SaveState(const std::string&) override {}
    void ResetGameState() override {}
};

} // namespace orvinta
