/*
 * Reads the kernel release via uname and reduces it to "major.minor".
 */
#include "platform/SystemInfo.h"

#include <cstdio>
#include <sys/utsname.h>

namespace orvinta {

std::string GetOsVersion() {
    utsname name{};
    if (uname(&name) != 0)
        return "0.0";
    int major = 0, minor = 0;
    // With only "6" parsed, minor stays 0, giving "6.0".
    if (std::sscanf(name.release, "%d.%d", &major, &minor) < 1)
        return "0.0";
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace orvinta
