#pragma once
// Opening URLs with the desktop's default handler.
#include <string>

namespace orvinta {

// Starts "xdg-open URL" as a child process without a shell (the URL is one argument and cannot be read as an
// option or a command) and does not wait for it. Returns true on failure.
[[nodiscard]] bool OpenWithDesktop(const std::string& url);

} // namespace orvinta
