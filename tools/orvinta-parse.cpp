// links: script encoding
// orvinta-parse: shows how a scenario file compiles: the block list, the label table and the parser messages.
//
//   orvinta-parse [-e sjis|euc|utf8] [-t TAGINI] [-u] FILE
//
//   -e  text encoding of the scenario (default sjis)
//   -t  tag.ini to use for line tags (default: tag.ini of the game data in the current folder, if any)
//   -u  print Shift_JIS text as UTF-8
//
// Output, one item per line:
//   # blocks             then  INDEX<TAB>LINE<TAB>[name key="value" ...]
//   # labels             then  NAME<TAB>INDEX
//   # messages           then  FILE(LINE): text
// Control bytes are shown escaped (\n, \t, \r, \xNN), so internal blocks appear as [\x0Bgoto \x0Bindex="4"].
// Exit status: 0 parsed, 1 the file cannot be read, 2 usage error.
#include "config/CIni.h"
#include "encoding/Encoding.h"
#include "script/COrvintaParser.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace orvinta;

namespace {

bool ReadAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

int Usage() {
    std::fprintf(stderr, "usage: orvinta-parse [-e sjis|euc|utf8] [-t TAGINI] [-u] FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    ETextMode mode = Sjis;
    const char* tagIniPath = nullptr;
    const char* file = nullptr;
    bool toUtf8 = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-e") && i + 1 < argc) {
            const char* name = argv[++i];
            if (!std::strcmp(name, "sjis"))
                mode = Sjis;
            else if (!std::strcmp(name, "euc"))
                mode = EucJp;
            else if (!std::strcmp(name, "utf8"))
                mode = Utf8;
            else
                return Usage();
        } else if (!std::strcmp(argv[i], "-t") && i + 1 < argc) {
            tagIniPath = argv[++i];
        } else if (!std::strcmp(argv[i], "-u")) {
            toUtf8 = true;
        } else if (argv[i][0] == '-' || file) {
            return Usage();
        } else {
            file = argv[i];
        }
    }
    if (!file)
        return Usage();

    std::string text;
    if (!ReadAll(file, text)) {
        std::fprintf(stderr, "orvinta-parse: cannot read %s\n", file);
        return 1;
    }
    SetTextMode(mode);
    std::shared_ptr<const CIni> tagIni;
    if (tagIniPath) {
        std::string iniText;
        if (!ReadAll(tagIniPath, iniText)) {
            std::fprintf(stderr, "orvinta-parse: cannot read %s\n", tagIniPath);
            return 1;
        }
        auto ini = std::make_shared<CIni>(mode);
        ini->Parse(iniText);
        tagIni = ini;
    } else {
        tagIni = COrvintaParser::LoadTagIni(mode);
    }

    COrvintaParser parser(tagIni);
    parser.SetEncoding(mode);
    parser.SetText(text);
    parser.Parse();

    auto show = [&](const std::string& s) {
        const std::string escaped = Escape(s);
        return toUtf8 && mode == Sjis ? SjisToUtf8(escaped) : escaped;
    };
    std::string out = "# blocks\n";
    const auto& blocks = parser.GetBlocks();
    for (size_t i = 0; i < blocks.size(); ++i)
        out += std::to_string(i) + '\t' + std::to_string(blocks[i].GetLine()) + '\t' +
               show(blocks[i].GetTagText()) + '\n';
    out += "# labels\n";
    for (const auto& [name, index] : parser.GetLabels())
        out += show(name) + '\t' + std::to_string(index) + '\n';
    out += "# messages\n";
    for (const auto& message : parser.GetMessages())
        out += file + show(message) + '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
