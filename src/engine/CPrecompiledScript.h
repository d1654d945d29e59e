#pragma once
// Reader of the precompiled scenario form: "OSB", a version byte, a zero byte, then a record count and records
// (type 0 block: name, line, parameter pairs; type 1 label; other types skipped). Integers are 32-bit
// little-endian; a string is a length L followed by L+1 bytes whose text ends at the first zero byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/CScriptBlock.h"

namespace orvinta {

class CPrecompiledScript {
public:
    // True when the data starts with the precompiled magic ("OSB", any byte, zero).
    static bool IsPrecompiled(const uint8_t* data, size_t size);

    // Reads the records that follow the 5-byte header. A record that does not fit in the data ends the read
    // (a forged count or length never leads past the data or into a huge allocation); the blocks and labels read
    // before it are kept and `complete` is false.
    struct CResult {
        std::vector<CScriptBlock> m_blocks;
        std::unordered_map<std::string, int32_t> m_labels;
        bool m_complete = true;
    };
    static CResult Read(const uint8_t* data, size_t size);

    // Writer of the same form, for tools and tests.
    static std::string Write(const std::vector<CScriptBlock>& blocks,
                             const std::vector<std::pair<std::string, int32_t>>& labels);
};

} // namespace orvinta
