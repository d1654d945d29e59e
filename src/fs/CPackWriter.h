#pragma once
// Builds pack archives of any version: the heart of the orvinta-pack tool, also used by tests and benchmarks.
// The engine itself only reads archives.
#include "fs/CPackIndex.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvinta {

class CPackWriter {
public:
    struct SSource {
        std::string name;          // entry name: game bytes, '\\' between folders
        std::string hostFile;      // read from this host file when not empty...
        std::vector<uint8_t> data; // ...otherwise these bytes
    };

    struct SOptions {
        char version = '9';
        TPackKey indexTable = GetIndexTable();
        // Bytes of an executable ("MZ" ...) that the archive is appended to; empty for a stand-alone archive.
        std::vector<uint8_t> executable;
        // With an executable: store the archive start in the last 4 bytes of the file and 0 at offset 28,
        // instead of the start at offset 28.
        bool startAtEnd = false;
    };

    // Writes the whole file to `out`. Returns false with a message in `error` on failure.
    [[nodiscard]] static bool Write(std::FILE* out, const std::vector<SSource>& sources, const SOptions& options,
                                    std::string& error);
    // Writes to the host file `hostPath` (created or truncated).
    [[nodiscard]] static bool WriteFile(const std::string& hostPath, const std::vector<SSource>& sources,
                                        const SOptions& options, std::string& error);
};

} // namespace orvinta
