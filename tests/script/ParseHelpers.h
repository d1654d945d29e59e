#pragma once
// Small helpers shared by the parser tests: parse a text and render the blocks in a compact, readable form.
#include "config/CIni.h"
#include "script/COrvintaParser.h"

#include <memory>
#include <string>
#include <vector>

namespace orvinta::test {

// "line:[name key=value ...]" with the internal lead byte 0x0B shown as '~' (so "~goto" and "~index").
inline std::string Render(const CScriptBlock& block) {
    std::string out = std::to_string(block.GetLine()) + ":[";
    auto put = [&out](const std::string& s) {
        for (char c : s)
            out += c == '\x0B' ? '~' : c;
    };
    put(block.GetName());
    for (const auto& [key, value] : block.GetParameters()) {
        out += ' ';
        put(key);
        out += '=';
        put(value);
    }
    out += ']';
    return out;
}

struct SParsed {
    std::vector<std::string> blocks;
    COrvintaParser::TLabels labels;
    std::vector<std::string> messages;
    COrvintaParser::TBlockValues raw;
};

inline std::shared_ptr<const CIni> MakeIni(const std::string& text, ETextMode mode = Utf8) {
    auto ini = std::make_shared<CIni>(mode);
    ini->Parse(text);
    return ini;
}

inline SParsed ParseText(const std::string& text, ETextMode mode = Utf8, std::shared_ptr<const CIni> ini = nullptr) {
    COrvintaParser parser(std::move(ini));
    parser.SetEncoding(mode);
    parser.SetText(text);
    parser.Parse();
    SParsed out;
    for (const auto& block : parser.GetBlocks())
        out.blocks.push_back(Render(block));
    out.labels = parser.GetLabels();
    out.messages = parser.GetMessages();
    out.raw = parser.GetBlocks();
    return out;
}

// Most text cases are easier to read with line tags off, so that a line starting with a letter is text.
inline const std::string kNoLineTags = "[&linetag allow=0]";

} // namespace orvinta::test
