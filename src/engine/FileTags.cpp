// The `file` tag: copying a game file out of the game data, deleting a file, clearing the file caches.
#include "config/CDynamicVariables.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/EngineMessages.h"
#include "fs/FileHelpers.h"

namespace orvinta {

namespace {

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    char next = path[folder.size()];
    return next == '\\' || next == '/';
}

} // namespace

// Files the scenario writes or deletes stay inside the game folder or the save folder: a relative path, or an
// absolute one below GameDataPath or SaveDataPath, and never a ".." component.
bool IsWritableGamePath(const std::string& path) {
    if (path.empty())
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
    if (!absolute)
        return true;
    CDynamicVariables& config = CDynamicVariables::Instance();
    return StartsWithFolder(path, config.GetString("GameDataPath")) ||
           StartsWithFolder(path, config.GetString("SaveDataPath"));
}

void TagFile(COrvinta& engine, const CScriptBlock& block, bool) {
    const std::string& command = block.GetParameter("command");
    if (command == "copy") {
        const std::string& target = block.GetParameter("dst");
        if (!IsWritableGamePath(target)) {
            engine.LogBlock(1, block, kMsgCannotCreate);
            return;
        }
        switch (CopyGameFile(block.GetParameter("src"), target, GetTextMode())) {
        case ECopyResult::Copied:
            break;
        case ECopyResult::SourceMissing:
            engine.LogBlock(1, block, kMsgFileNotFound);
            break;
        case ECopyResult::CannotCreate:
        case ECopyResult::WriteFailed:
            engine.LogBlock(1, block, kMsgCannotCreate);
            break;
        }
    } else if (command == "delete") {
        const std::string& target = block.GetParameter("target");
        if (IsWritableGamePath(target))
            RemoveFile(target, GetTextMode());
        else
            engine.LogBlock(1, block, kMsgPathRefused);
    } else if (command == "clear_cache") {
        ClearFileCaches();
    }
}

void RegisterFileTags(CTagTable& table, COrvinta& engine) {
    table.Add("file", &TagFile, engine);
}

} // namespace orvinta
