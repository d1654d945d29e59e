#include "encoding/TextMode.h"

#include <atomic>

namespace orvinta {

namespace {
// Set once by the boot sequence before any other thread starts; read everywhere afterwards.
std::atomic<ETextMode> s_textMode{Utf8};
} // namespace

ETextMode GetTextMode() { return s_textMode.load(std::memory_order_relaxed); }
void SetTextMode(ETextMode mode) { s_textMode.store(mode, std::memory_order_relaxed); }

} // namespace orvinta
