// links: engine
// The precompiled scenario reader over arbitrary bytes: it must never read past the data, never allocate from a
// forged count, and every label must point inside the block list or just past its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/CPrecompiledScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs without the magic get it prepended, so the reader is reached without guessing it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 3, "OSB") != 0)
        bytes.insert(0, std::string("OSB\x01\0", 5));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!orvinta::CPrecompiledScript::IsPrecompiled(p, bytes.size()))
        return 0;
    orvinta::CPrecompiledScript::CResult result = orvinta::CPrecompiledScript::Read(p, bytes.size());
    // Every block needs at least 17 bytes of record, every label 9.
    if (result.m_blocks.size() > bytes.size() / 17 + 1)
        std::abort();
    for (const auto& [name, index] : result.m_labels)
        if (index < 0 || static_cast<size_t>(index) > result.m_blocks.size())
            std::abort();
    return 0;
}
