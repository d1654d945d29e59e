// links: script
// Scenario parser over arbitrary bytes. The first byte picks the text mode, the rest is the scenario; a fixed
// tag.ini gives line tags something to map. The parser must stay inside the text, finish, and produce a
// consistent result: every jump target and label within the block list, every line within the text.
#include "config/CIni.h"
#include "script/COrvintaParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    if (size == 0)
        return 0;
    static const std::shared_ptr<const CIni> s_ini = [] {
        auto ini = std::make_shared<CIni>(Utf8);
        ini->Parse("[msg]\n0=name\n1=face\n[&autoinsert]\n0=target\n1=command\n[if]\n0=estimate\n");
        return ini;
    }();
    const ETextMode mode = static_cast<ETextMode>(data[0] % 3);
    // A heap copy of exactly the scenario bytes, so that any read past the end is caught.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view visible(text);
    visible = visible.substr(0, visible.find('\0'));
    int32_t lines = 1;
    for (char c : visible)
        lines += c == '\n';

    COrvintaParser parser(data[0] & 0x80 ? nullptr : s_ini);
    parser.SetEncoding(mode);
    parser.SetText(text);
    parser.Parse();

    const auto& blocks = parser.GetBlocks();
    const auto count = static_cast<int64_t>(blocks.size());
    for (const auto& block : blocks) {
        if (block.GetLine() < 0 || block.GetLine() > lines)
            std::abort();
        // Jump targets the parser set (an author may write internal names and parameters by hand; those are the
        // author's business and are not checked).
        const std::string& name = block.GetName();
        const bool parserGoto = name == CScriptBlock::s_gotoName && block.GetLine() == 0;
        if (parserGoto || name == "if" || name == "elseif" || name == "loop") {
            const std::string& target = block.GetParameter(CScriptBlock::s_indexName);
            if (target.empty() || target.size() > 10 || target.find_first_not_of("0123456789") != std::string::npos ||
                std::stoll(target) > count)
                std::abort();
        }
        (void)block.GetTagText();
        (void)block.GetListText();
    }
    for (const auto& [name, index] : parser.GetLabels())
        if (index < 0 || index > count)
            std::abort();
    return 0;
}
