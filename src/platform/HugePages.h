#pragma once
// Page-size advice for large buffers that are filled soon after they are allocated (a parsed scenario's block list
// and parameter storage). Touching fresh memory costs one page fault per 4 KiB page; backed by 2 MiB pages the same
// buffer faults a few hundred times fewer.
#include <cstddef>

namespace orvinta {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks the system to back the 2 MiB-aligned whole pages inside [data, data + bytes) with huge pages when it touches
// them first. Only a hint: nothing happens where that is not supported or the range holds no whole huge page.
void AdviseHugePages(void* data, size_t bytes);

} // namespace orvinta
