#include "platform/DesktopLaunch.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orvinta {

bool OpenWithDesktop(const std::string& url) {
    if (url.empty() || url[0] == '-')
        return true;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return true;
    // xdg-open hands the URL to the handler and exits quickly; reap it so no zombie stays behind.
    int status = 0;
    waitpid(pid, &status, 0);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace orvinta
