/*
 * Starts programs with posix_spawn, never through a shell. An executable file runs with arguments
 * split by SplitCommandLine; anything else goes to xdg-open, found along PATH. WaitFor turns a
 * child's wait status into an exit code. It serves blocking calls and also a detached thread that
 * reaps non-blocking children.
 */
#include "platform/ShellLaunch.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace orvinta {

namespace {

int64_t WaitFor(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; any other waitpid error reports 0.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows symlinks, so a link to an executable regular file also counts; access checks
    // execute permission for this process.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& options) {
    std::vector<std::string> out;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < options.size(); ++i) {
        char c = options[i];
        if (quoted) {
            // Inside quotes, both a backslash-quote and a doubled quote give one literal quote;
            // outside quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < options.size() && options[i + 1] == '"') {
                current += '"';
                ++i;
            } else if (c == '"' && i + 1 < options.size() && options[i + 1] == '"') {
                current += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord)
                out.push_back(std::move(current));
            current.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = true;
            // Setting inWord here keeps an empty pair of quotes as an empty argument: a "" b gives
            // a, an empty string and b.
            inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(std::move(current));
    return out;
}

int64_t LaunchShellOpen(const std::string& hostFile, const std::string& options, bool block) {
    if (hostFile.empty())
        return 0;
    std::vector<std::string> arguments;
    const char* program = nullptr;
    std::string path = hostFile;
    if (IsExecutableFile(path)) {
        // A relative program path names a file of the game folder, never one found along PATH.
        if (path.find('/') == std::string::npos)
            path = "./" + path;
        arguments.push_back(path);
        for (std::string& argument : SplitCommandLine(options))
            arguments.push_back(std::move(argument));
        // program and argv point into the strings of arguments, so that vector is not changed
        // after this point.
        program = arguments[0].c_str();
    } else {
        // The opener reads an argument starting with '-' as an option; "./-x" names the same file.
        if (path[0] == '-')
            path = "./" + path;
        arguments = {"xdg-open", path};
        program = nullptr;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int failed = program ? posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ)
                         : posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
        return 0;
    if (block)
        return WaitFor(pid);
    // The detached thread only waits for the child, so the finished child does not stay a zombie.
    std::thread([pid] { WaitFor(pid); }).detach();
    return kStillRunningCode;
}

bool WriteClipboardText(const std::string& utf8) {
    // Without an initialised video subsystem there is no clipboard, which counts as failure.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return true;
    return SDL_SetClipboardText(utf8.c_str()) != 0;
}

} // namespace orvinta
