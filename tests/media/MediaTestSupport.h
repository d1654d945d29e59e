#pragma once
// Shared helpers for the image decoder tests: temporary folders, file bytes, and the outside decoders used as
// oracles (/usr/bin/python3 with pypng and psd-tools, djpeg).
#include "render/CSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvinta {

inline const std::string kGoImageData = "/usr/share/go-1.19/src/image/";

inline std::string SourcePath(const std::string& relative) {
    return std::string(ORVINTA_SOURCE_DIR) + "/" + relative;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A fresh folder under the system temporary folder, removed with the object.
class CTempFolder {
public:
    CTempFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("orvinta_media_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

// Pixels of a surface, row by row, in its own byte layout.
inline std::vector<uint8_t> SurfaceBytes(const ISurface& surface) {
    std::vector<uint8_t> bytes;
    const size_t rowBytes = size_t(surface.GetWidth()) * surface.GetBytesPerPixel();
    for (int y = 0; y < surface.GetHeight(); ++y)
        bytes.insert(bytes.end(), surface.GetRow(y), surface.GetRow(y) + rowBytes);
    return bytes;
}

// What tests/media/png_oracle.py made of one file.
struct SOracleImage {
    int format = -1, width = 0, height = 0;
    std::string filters;
    std::vector<uint8_t> pixels;
};

// Decodes the files with pypng; the result is keyed by file name (without folder).
inline std::map<std::string, SOracleImage> PngOracle(const std::vector<std::string>& files) {
    CTempFolder out;
    std::string command = "/usr/bin/python3 " + SourcePath("tests/media/png_oracle.py") + " " + out.Path().string();
    for (const auto& f : files)
        command += " '" + f + "'";
    std::map<std::string, SOracleImage> result;
    if (RunCommand(command) != 0)
        return result;
    for (const auto& f : files) {
        const std::string name = std::filesystem::path(f).filename().string();
        const auto bytes = ReadBytes(out.Path() / (name + ".bin"));
        const auto newline = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
        if (newline == bytes.end())
            continue;
        SOracleImage image;
        std::istringstream header(std::string(bytes.begin(), newline));
        header >> image.format >> image.width >> image.height >> image.filters;
        image.pixels.assign(newline + 1, bytes.end());
        result[name] = std::move(image);
    }
    return result;
}

} // namespace orvinta
