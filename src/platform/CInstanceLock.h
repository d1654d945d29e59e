#pragma once
// Single-instance lock: an exclusive advisory lock (flock) on a file in the user's runtime folder. The kernel drops
// the lock when the holder exits, however it exits, so a crashed instance never blocks the next start.
#include <string>

namespace orvinta {

class CInstanceLock {
public:
    enum EResult { Acquired, HeldElsewhere, Failed };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Locks the file for `name` in `folder` (created when missing). HeldElsewhere when another open lock file
    // (another process, or another CInstanceLock) holds it; Failed when the file cannot be made or locked.
    EResult Acquire(const std::string& folder, const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The lock file's name for an instance name. The name comes from game data and may hold any byte ('/',
    // "..", Windows namespace prefixes such as "Global\"): every byte outside [A-Za-z0-9._-] is written as %XX,
    // and over-long names are shortened with a hash of the whole name, so the file always stays in the folder.
    static std::string LockFileName(const std::string& name);

private:
    int m_fd = -1;
};

} // namespace orvinta
