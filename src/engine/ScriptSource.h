#pragma once
// Where scenario text comes from and how it becomes blocks: reading game files through the virtual file system
// and handing text to the scenario parser (with the game's tag.ini).
#include <string>
#include <unordered_map>
#include <vector>

#include "script/CScriptBlock.h"

namespace orvinta {

// Reads a whole game file (loose file or pack entry). Returns false when it cannot be opened.
[[nodiscard]] bool ReadGameFile(const std::string& name, std::string& content);

// Parses scenario text; parser messages are appended in the form "(line): text".
void ParseScenarioText(const std::string& text, std::vector<CScriptBlock>& blocks,
                       std::unordered_map<std::string, int32_t>& labels, std::vector<std::string>& messages);

} // namespace orvinta
