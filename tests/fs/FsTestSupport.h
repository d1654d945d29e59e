/*
 * Shared helpers for the file-system tests: byte builders, plus a fixture that writes loose files,
 * reads them back, builds archives through CPackWriter and drains a CFile. Tests use relative
 * paths, so everything they create lands in the fixture's own folder.
 */
#pragma once
// A throw-away game folder that is the current directory for one test, with the file system caches reset.
#include "fs/CPackFile.h"
#include "fs/CPackWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orvinta {

// Copies the characters without a terminator, so Bytes("abc") is 3 bytes.
inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Deterministic pseudo-random content, long enough to cross several key periods and word blocks.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    std::mt19937 gen(seed);
    // Keeps the low 8 bits of each 32-bit output, so the same size and seed always give the same
    // bytes.
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    return data;
}

class CGameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous directory is saved first so TearDown can return to it. The folder name
        // joins two random_device draws to make a clash with another run's folder unlikely.
        m_previous = std::filesystem::current_path();
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("orvinta_fs_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        SetTextMode(Utf8);
        // Resets the archive cache and sets root.pfs as the primary pack path, so every test
        // starts from the same lookup state whether or not it builds root.pfs.
        CPackFile::ClearCache();
        CPackFile::SetPrimaryPackPath("root.pfs");
    }
    void TearDown() override {
        // Leaves the folder before removing it. The error_code form of remove_all reports a
        // failure instead of throwing, and the cache is cleared last so no archive opened in the
        // removed folder carries over.
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        CPackFile::ClearCache();
    }

    static void WriteLoose(const std::string& hostPath, const std::vector<uint8_t>& data) {
        std::filesystem::path path(hostPath);
        // Creates any missing parent folders first; binary mode writes the bytes unchanged.
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    static std::vector<uint8_t> ReadLoose(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void BuildPack(const std::string& hostPath, char version,
                          const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
                          CPackWriter::SOptions options = {}) {
        // The version argument always overrides options.version, and each source's second field is
        // left empty.
        options.version = version;
        std::vector<CPackWriter::SSource> sources;
        for (const auto& [name, data] : entries)
            sources.push_back({name, std::string(), data});
        std::string error;
        if (std::filesystem::path(hostPath).has_parent_path())
            std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
        ASSERT_TRUE(CPackWriter::WriteFile(hostPath, sources, options, error)) << error;
    }

    // Everything the file returns from its current position on.
    static std::vector<uint8_t> ReadRest(CFile& file) {
        // Reads 37-byte blocks: a 1000-byte entry takes 27 full reads and a 1-byte read, and then
        // a read of 0 ends the loop.
        std::vector<uint8_t> all, block(37);
        for (size_t n; (n = file.Read(block.data(), block.size())) > 0;)
            all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        return all;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

} // namespace orvinta
