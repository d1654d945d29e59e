/*
 * Reads game files through the pack-aware file class and turns scenario text into blocks, labels
 * and parser messages. ParseScenarioText reads tag.ini through ReadGameFile on every call. It
 * hands that file, when present, to the parser together with the current text mode before parsing.
 */
#include "engine/ScriptSource.h"

#include <memory>

#include "config/CIni.h"
#include "encoding/TextMode.h"
#include "fs/COrvintaPackFile.h"
#include "script/COrvintaParser.h"

namespace orvinta {

bool ReadGameFile(const std::string& name, std::string& content) {
    COrvintaPackFile file;
    // Open reports failure with a true result, which becomes this function's false.
    if (file.Open(name))
        return false;
    int64_t size = file.Size();
    content.clear();
    // A size of 0 or below leaves content empty and still returns true.
    if (size > 0) {
        // The size comes from the file system (loose file or pack index), so a read loop bounds it anyway.
        char buffer[65536];
        size_t n;
        while ((n = file.Read(buffer, sizeof buffer)) > 0)
            content.append(buffer, n);
    }
    return true;
}

void ParseScenarioText(const std::string& text, std::vector<CScriptBlock>& blocks,
                       std::unordered_map<std::string, int32_t>& labels, std::vector<std::string>& messages) {
    std::shared_ptr<CIni> tagIni;
    std::string iniText;
    // Without tag.ini the parser gets a null pointer.
    if (ReadGameFile("tag.ini", iniText)) {
        tagIni = std::make_shared<CIni>(GetTextMode());
        tagIni->Parse(std::string_view(iniText));
    }
    COrvintaParser parser(tagIni);
    parser.SetEncoding(GetTextMode());
    parser.SetText(text);
    parser.Parse();
    // blocks is replaced, while labels are merged (a label already in the map takes the new index)
    // and messages are appended.
    blocks = parser.TakeBlockValues();
    for (const auto& [label, index] : parser.GetLabels())
        labels[label] = index;
    for (const std::string& message : parser.GetMessages())
        messages.push_back(message);
}

} // namespace orvinta
