/*
 * Rounds the range inward to 2 MiB boundaries and advises huge pages only for that inner part.
 */
#include "platform/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvinta {

void AdviseHugePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
    // Example: data at 0x1000 with 4 MiB gives first 0x200000 and last 0x400000, exactly one huge
    // page.
    const uintptr_t last = (begin + bytes) & ~(uintptr_t{kHugePageBytes} - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace orvinta
