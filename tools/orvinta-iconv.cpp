// links: encoding
// orvinta-iconv: converts scenario text between the encodings the engine knows, or guesses a file's encoding.
//
//   orvinta-iconv -f FROM -t TO [FILE...]   convert (standard input without FILE); output to standard output
//   orvinta-iconv -d [FILE...]              print the detected encoding of each file
//
// Encodings: sjis, euc, jis, iso2022jp, utf8, utf16be, utf16le, ascii, or a number 2-9; FROM may be "auto"
// (detected from the first 8192 bytes). Undecodable bytes and unencodable characters become "?".
#include "encoding/Encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace orvinta;

namespace {

// Shared by ParseEncoding and NameOf, so command-line names and detection output use the same
// spelling for each code.
struct CName {
    const char* name;
    int code;
};

const CName kNames[] = {{"ascii", EncodingAnsi},      {"sjis", EncodingSjis},           {"jis", EncodingJis},
                        {"euc", EncodingEucJp},       {"iso2022jp", EncodingIso2022Jp}, {"utf8", EncodingUtf8},
                        {"utf16be", EncodingUtf16Be}, {"utf16le", EncodingUtf16Le},     {"utf32be", EncodingUtf32Be},
                        {"utf32le", EncodingUtf32Le}};

// Marks "auto"; it differs from the -1 that ParseEncoding returns for an unknown name.
constexpr int kAuto = -2;

int ParseEncoding(const std::string& text) {
    if (text == "auto")
        return kAuto;
    for (const CName& n : kNames)
        if (text == n.name)
            return n.code;
    // A single digit 2-9 is taken as the encoding code itself, so "5" yields 5.
    if (text.size() == 1 && text[0] >= '2' && text[0] <= '9')
        return text[0] - '0';
    return -1;
}

// Codes without a table name, such as bare digit codes, print as "?".
const char* NameOf(int code) {
    if (code == EncodingEmpty)
        return "empty";
    for (const CName& n : kNames)
        if (n.code == code)
            return n.name;
    return "?";
}

// A null path reads standard input. False comes only from a file that cannot be opened.
bool ReadAll(const char* path, std::string& out) {
    if (!path) {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: orvinta-iconv -f FROM -t TO [FILE...]\n"
                         "       orvinta-iconv -d [FILE...]\n"
                         "encodings: ascii sjis jis euc iso2022jp utf8 utf16be utf16le, 2-9, or auto for FROM\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int from = -1, to = -1;
    bool detect = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option takes a value only when one follows; a trailing "-f" falls through to the
        // usage branch because it starts with '-'.
        if ((arg == "-f" || arg == "-t") && i + 1 < argc) {
            const int code = ParseEncoding(argv[++i]);
            // "auto" is refused for -t because output needs a concrete encoding.
            if (code == -1 || (arg == "-t" && code == kAuto)) {
                std::fprintf(stderr, "orvinta-iconv: unknown encoding '%s'\n", argv[i]);
                return 2;
            }
            (arg == "-f" ? from : to) = code;
        } else if (arg == "-d" || arg == "--detect") {
            detect = true;
        } else if (arg == "-h" || arg == "--help") {
            return Usage();
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Usage();
        } else {
            files.push_back(arg == "-" ? nullptr : argv[i]);
        }
    }
    // In detect mode any -f or -t is ignored.
    if (!detect && (from == -1 || to == -1))
        return Usage();
    if (files.empty())
        files.push_back(nullptr);

    std::ios::sync_with_stdio(false);
    int status = 0;
    for (const char* path : files) {
        std::string text;
        if (!ReadAll(path, text)) {
            std::fprintf(stderr, "orvinta-iconv: cannot read %s: %s\n", path, std::strerror(errno));
            status = 1;
            continue;
        }
        // Detection runs even when FROM is explicit and looks only at the first 8192 bytes.
        const CDetectedEncoding guess = DetectEncoding(text, 8192);
        if (detect) {
            std::printf("%s: %s%s\n", path ? path : "-", NameOf(guess.encoding),
                        guess.certainty == EncodingGuess && guess.encoding != EncodingEmpty ? " (guess)" : "");
            continue;
        }
        // With auto, the detected encoding is used as it stands, including EncodingEmpty for empty
        // input.
        const int source = from == kAuto ? guess.encoding : from;
        const std::string out = TranslateEncoding(text, source, to);
        // Results for several files are written back to back with nothing between them.
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    }
    std::cout.flush();
    return status;
}
