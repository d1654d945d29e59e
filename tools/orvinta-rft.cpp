// links: text
// orvinta-rft: renders a font file into a rendered font file (.rft) and shows what one holds.
//
//   orvinta-rft render [-v 0|1|2|3] [--utf8] [--color RRGGBB] [--only TEXT] FONT SIZE OUT.rft
//   orvinta-rft dump FILE.rft [TEXT]
//
// render draws every character of the version's code table that the font has, at SIZE pixels, each as a PNG of
// its whole cell (advance x line height): grey coverage for versions 0, 1 and 3, RGBA in the colour given
// (default white) with the coverage as alpha for version 2 and for version 3 with --color. Version 3 writes the
// header entry with the font's line metrics; --utf8 chooses its Unicode table (Shift_JIS otherwise). --only TEXT
// (UTF-8) limits the file to those characters. The file is named as games expect it: face + "_" + SIZE + ".rft".
//
// dump prints the version, the header and the number of glyph entries, and for each character of TEXT (UTF-8) the
// code, the entry's offset and size and the decoded image's size and format.
#include "config/CIni.h"
#include "encoding/Encoding.h"
#include "media/CImageLoaders.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "text/font/CFreeTypeFont.h"
#include "text/font/CRenderedFontFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace orvinta;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: orvinta-rft render [-v 0|1|2|3] [--utf8] [--color RRGGBB] [--only TEXT] FONT SIZE OUT.rft\n"
                 "       orvinta-rft dump FILE.rft [TEXT]\n");
    return 2;
}

// Writes v little-endian at byte offset at; 0x12345678 becomes 78 56 34 12. The caller keeps at +
// 4 within the vector.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The table codes of the characters of a UTF-8 text.
std::set<uint16_t> CodesOf(const std::string& utf8, ETextMode mode) {
    // The set removes duplicates and keeps codes in ascending order.
    std::set<uint16_t> codes;
    // In Shift_JIS mode the text is converted first, so the codes are Shift_JIS codes; "A" gives
    // 0x41 either way.
    const std::string text = mode == Sjis ? Utf8ToSjis(utf8) : utf8;
    for (size_t i = 0; i < text.size(); i += CharLengthAt(mode, text, i))
        codes.insert(CharCodeAt(mode, text, i));
    return codes;
}

int Render(int argc, char** argv) {
    int version = 1;
    bool utf8 = false;
    bool colorGiven = false;
    uint32_t color = 0xFFFFFF;
    std::string only;
    bool limited = false;
    int i = 2;
    // Options are read only up to the first argument that does not start with '-'.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "-v" && i + 1 < argc) {
            // atoi turns non-numeric text into 0, which is a valid version.
            version = std::atoi(argv[++i]);
        } else if (option == "--utf8") {
            utf8 = true;
        } else if (option == "--color" && i + 1 < argc) {
            // Parsed as hexadecimal RRGGBB; unparsable text gives 0, black.
            color = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
            colorGiven = true;
        } else if (option == "--only" && i + 1 < argc) {
            only = argv[++i];
            limited = true;
        } else {
            return Usage();
        }
    }
    // Exactly FONT, SIZE and OUT must remain, and --utf8 is allowed only with version 3.
    if (argc - i != 3 || version < 0 || version > 3 || (utf8 && version != 3))
        return Usage();
    const std::string fontPath = argv[i];
    const int size = std::atoi(argv[i + 1]);
    const std::string outPath = argv[i + 2];
    // Decides both the cell format and the COLOR_32 header value.
    const bool colored = version == 2 || (version == 3 && colorGiven);
    const ETextMode mode = utf8 ? Utf8 : Sjis;
    // The index version of the file (rft2 shares rft1's table).
    const int tableVersion = version == 2 ? 1 : version;

    CFreeTypeFont font(mode, std::make_shared<CFileFactory>());
    // The size is checked before Select; a nonzero Select result is a failure.
    if (size <= 0 || font.Select(fontPath, CFont::kShiftJisCharset, size, false, false, false)) {
        std::fprintf(stderr, "orvinta-rft: %s: %s\n", fontPath.c_str(), font.GetLastError().c_str());
        return 1;
    }
    // Empty without --only. The limited flag keeps an explicit empty --only apart from no --only,
    // and then no glyph is written.
    const std::set<uint16_t> wanted = CodesOf(only, mode);
    const auto& ranges = CRenderedFontFile::Ranges(tableVersion, utf8);
    size_t entries = 0;
    for (const auto& range : ranges)
        entries += range.end - range.start + 1u;
    // A 4-byte tag plus an 8-byte (offset, size) slot per code of every range, zero-filled so
    // absent codes read as size 0: one range 0x20-0x7E has 95 codes, giving 764 bytes.
    std::vector<uint8_t> file(4 + 8 * entries, 0);
    // Copies exactly four bytes, "rft" and the one version digit, with no terminator.
    std::memcpy(file.data(), ("rft" + std::to_string(version)).c_str(), 4);
    // Appends the data and records its absolute offset and size in the code's slot. EntryPosition
    // is dereferenced without a check, so the code must lie in the table.
    const auto addEntry = [&](uint16_t code, const std::vector<uint8_t>& data) {
        const auto position = CRenderedFontFile::EntryPosition(tableVersion, utf8, code);
        PutU32(file, *position, static_cast<uint32_t>(file.size()));
        PutU32(file, *position + 4, static_cast<uint32_t>(data.size()));
        file.insert(file.end(), data.begin(), data.end());
    };
    // The header is stored as the entry for code 0, which is why the glyph loop skips code 0.
    if (version == 3) {
        std::string header = "[FONT]\r\n";
        header += std::string("CHARSET=") + (utf8 ? "UTF-8" : "SHIFT_JIS") + "\r\n";
        header += "STRIKEOUT_SIZE=" + std::to_string(font.GetStrikeoutThickness()) + "\r\n";
        header += "STRIKEOUT_POSITION=" + std::to_string(font.GetStrikeoutPosition()) + "\r\n";
        header += "UNDERSCORE_SIZE=" + std::to_string(font.GetUnderlineThickness()) + "\r\n";
        header += "UNDERSCORE_POSITION=" + std::to_string(font.GetUnderlinePosition()) + "\r\n";
        header += std::string("COLOR_32=") + (colored ? "1" : "0") + "\r\n";
        addEntry(0, std::vector<uint8_t>(header.begin(), header.end()));
    }
    size_t glyphs = 0;
    for (const auto& range : ranges) {
        for (uint32_t code = range.start; code <= range.end; ++code) {
            if (code == 0 || (limited && !wanted.count(static_cast<uint16_t>(code))))
                continue;
            if (!font.HasChar(static_cast<uint16_t>(code)))
                continue;
            SGlyph glyph;
            // Characters whose glyph fails (nonzero) or whose cell has no width are left out.
            if (font.GetGlyph(static_cast<uint16_t>(code), glyph) || glyph.cellWidth <= 0)
                continue;
            CSurface cell;
            // The cell is the glyph's full cell; the bitmap is then placed at left, top within it.
            if (cell.Create(glyph.cellWidth, glyph.cellHeight, colored ? kFormatBgra : kFormatGrey8, 0))
                continue;
            cell.Clear();
            for (int y = 0; y < glyph.rows; ++y) {
                uint8_t* row = cell.GetRow(glyph.top + y);
                for (int x = 0; x < glyph.width; ++x) {
                    const uint8_t c = glyph.bitmap[y * glyph.pitch + x];
                    if (colored) {
                        // The pixel byte order is B, G, R, A: colour FF8000 stores 00, 80, FF,
                        // then the coverage as alpha.
                        uint8_t* p = row + (glyph.left + x) * 4;
                        p[0] = static_cast<uint8_t>(color);
                        p[1] = static_cast<uint8_t>(color >> 8);
                        p[2] = static_cast<uint8_t>(color >> 16);
                        p[3] = c;
                    } else {
                        row[glyph.left + x] = c;
                    }
                }
            }
            std::vector<uint8_t> png;
            if (CPng::EncodePng(cell, png))
                continue;
            addEntry(static_cast<uint16_t>(code), png);
            ++glyphs;
        }
    }
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The whole table is written in one call, and the stream state is checked once afterwards.
    if (!out) {
        std::fprintf(stderr, "orvinta-rft: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: rft%d, %zu glyphs, %zu bytes\n", outPath.c_str(), version, glyphs, file.size());
    return 0;
}

int Dump(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return Usage();
    const std::string path = argv[2];
    auto files = std::make_shared<CFileFactory>();
    CRenderedFontFile probe(files);
    // OpenGlyph returns false on success, so an entry for code 0 means a header is present.
    const bool hasHeader = !probe.OpenGlyph(path, 0);
    // Without a header, the file is rejected only if none of the three probe codes opens.
    if (!hasHeader && probe.OpenGlyph(path, 0x41) && probe.OpenGlyph(path, 0x8140) && probe.OpenGlyph(path, 0x3042)) {
        std::fprintf(stderr, "orvinta-rft: %s is no rendered font file (or holds none of A, U+3000, U+3042)\n",
                     path.c_str());
        return 1;
    }
    bool utf8 = false;
    if (hasHeader) {
        std::string header(static_cast<size_t>(probe.Size()), '\0');
        // The string is shrunk to the bytes actually read.
        header.resize(probe.Read(header.data(), header.size()));
        CIni ini(Sjis);
        ini.Parse(header);
        // The code table is chosen from CHARSET in the header; without a header it is Shift_JIS.
        utf8 = ini.GetString("FONT", "CHARSET", "") == "UTF-8";
        std::printf("header:\n%s\n", header.c_str());
    }
    const int version = probe.GetVersion();
    std::printf("version %d%s, %s table\n", version, probe.IsColor() ? " (colour)" : "", utf8 ? "UTF-8" : "Shift_JIS");
    const ETextMode mode = utf8 ? Utf8 : Sjis;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads past the end of the file give 0, so a truncated table counts as empty slots.
    const auto le32 = [&](size_t at) {
        return at + 4 > bytes.size() ? 0u
                                     : uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                           uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
    };
    size_t present = 0, outside = 0;
    for (const auto& range : CRenderedFontFile::Ranges(version, utf8))
        for (uint32_t code = range.start; code <= range.end; ++code) {
            const size_t at = *CRenderedFontFile::EntryPosition(version, utf8, static_cast<uint16_t>(code));
            const uint64_t offset = le32(at), size = le32(at + 4);
            if (code == 0 || size == 0)
                continue;
            // An entry is outside when its data runs past the file end: 1000 bytes, offset 990 and
            // size 20 is outside.
            ++(offset + size <= bytes.size() ? present : outside);
        }
    std::printf("%zu glyph entries, %zu outside the file\n", present, outside);
    if (argc == 4) {
        auto images = MakeDefaultImageLoaders(files);
        // A fresh CRenderedFontFile is used per code; a nonzero Load result means the entry's
        // bytes are not a decodable image.
        for (uint16_t code : CodesOf(argv[3], mode)) {
            CRenderedFontFile file(files);
            if (file.OpenGlyph(path, code)) {
                std::printf("0x%04X: no entry\n", code);
                continue;
            }
            CSurface image;
            const int64_t size = file.Size();
            if (images->Load(image, file))
                std::printf("0x%04X: %lld bytes, not an image\n", code, static_cast<long long>(size));
            else
                std::printf("0x%04X: %lld bytes, %dx%d format %d\n", code, static_cast<long long>(size),
                            image.GetWidth(), image.GetHeight(), image.GetFormat());
        }
    }
    return 0;
}

} // namespace

// Dispatches on the first word; each command parses its own remaining arguments.
int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "render")
        return Render(argc, argv);
    if (command == "dump")
        return Dump(argc, argv);
    return Usage();
}
