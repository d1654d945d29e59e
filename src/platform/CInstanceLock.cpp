/*
 * Guards a single running instance with a nonblocking exclusive flock on a per-name file. The open
 * descriptor in m_fd is the lock: Acquire builds the name with LockFileName, then opens and locks
 * the file. Release and the destructor close the descriptor, which drops the lock. Acquire first
 * releases any lock this object already holds.
 */
#include "platform/CInstanceLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace orvinta {

CInstanceLock::~CInstanceLock() {
    Release();
}

void CInstanceLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::string CInstanceLock::LockFileName(const std::string& name) {
    static const char s_hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (plain) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('%');
            // Example: the byte '\' (0x5C) becomes %5C, so the name Global\Game gives
            // orvinta-Global%5CGame.lock.
            escaped.push_back(s_hex[c >> 4]);
            escaped.push_back(s_hex[c & 15]);
        }
    }
    constexpr size_t kMaxEscaped = 160; // well below the 255-byte limit of a file name
    if (escaped.size() > kMaxEscaped) {
        uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a over the original name
        for (unsigned char c : name)
            hash = (hash ^ c) * 0x100000001b3ull;
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
        // Keeps 143 characters, so with the 17-character suffix (a dash and 16 hex digits) the
        // escaped part is exactly 160.
        escaped.resize(kMaxEscaped - 17);
        // Do not leave a cut %XX sequence behind.
        const size_t percent = escaped.rfind('%');
        if (percent != std::string::npos && percent + 3 > escaped.size())
            escaped.resize(percent);
        escaped += suffix;
    }
    return "orvinta-" + escaped + ".lock";
}

CInstanceLock::EResult CInstanceLock::Acquire(const std::string& folder, const std::string& name) {
    Release();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/" + LockFileName(name);
    // O_NOFOLLOW refuses a symlink at the lock path. A failure of create_directories above is
    // ignored because this open then fails and reports Failed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        // EWOULDBLOCK means another open file description already holds the lock; any other flock
        // error is Failed.
        return err == EWOULDBLOCK ? HeldElsewhere : Failed;
    }
    m_fd = fd;
    return Acquired;
}

} // namespace orvinta
