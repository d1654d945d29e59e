#pragma once
// Facts about the running system that scenarios can read.
#include <string>

namespace orvinta {

// Kernel release as "major.minor" (for example "6.1"); "0.0" when it cannot be read.
std::string GetOsVersion();

} // namespace orvinta
