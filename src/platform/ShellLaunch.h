#pragma once
// Starting programs and opening documents for scenario code (the Lua callShellExecute and writeClipboard). Never
// through a shell: arguments reach the program exactly as split here.
#include <cstdint>
#include <string>
#include <vector>

namespace orvinta {

// The exit code reported for a program that was started without waiting (the code Windows reports for a
// process that is still running), so scripts written for that value keep working.
inline constexpr int64_t kStillRunningCode = 259;

// Splits an option string into arguments: blanks separate, double quotes group (a quote inside a quoted part is
// written as two quotes, or escaped with a backslash), nothing is expanded.
std::vector<std::string> SplitCommandLine(const std::string& options);

// Opens `hostFile` (a UTF-8 host path or a URL). An executable regular file is started with the arguments of
// `options`; anything else (documents, folders, URLs) is handed to the desktop opener "xdg-open" with the file as
// its single argument. With `block` the call waits for the started program and returns its exit code (128 + the
// signal number when a signal ended it); without, it returns kStillRunningCode and the program is reaped in the
// background. Returns 0 when nothing could be started.
int64_t LaunchShellOpen(const std::string& hostFile, const std::string& options, bool block);

// Puts UTF-8 text on the system clipboard. Returns true on FAILURE (no video subsystem, for example headless).
bool WriteClipboardText(const std::string& utf8);

} // namespace orvinta
