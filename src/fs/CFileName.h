#pragma once
// A game path: a byte string in the game's text encoding with '\\' as folder separator. All operations return
// new strings and never touch the disk.
#include "encoding/TextMode.h"

#include <string>

namespace orvinta {

class CFileName {
public:
    // Takes the current process-wide text mode.
    explicit CFileName(std::string path);
    CFileName(std::string path, ETextMode mode);
    virtual ~CFileName() = default;

    CFileName(const CFileName&) = default;
    CFileName& operator=(const CFileName&) = default;

    const std::string& GetPath() const { return m_path; }
    char GetSeparator() const { return m_separator; }
    ETextMode GetEncoding() const { return m_encoding; }

    // The part before the last separator, or "" when there is none.
    std::string GetDirectory() const;
    // GetDirectory() plus the separator when the directory is not empty.
    std::string GetDirectoryWithSeparator() const;
    // The part after the last separator, or the whole path when there is none.
    std::string GetFileName() const;
    // GetFileName() up to its last '.', or all of it when it has no '.'.
    std::string GetBaseName() const;
    // The part of GetFileName() after its last '.', or "" when it has no '.'.
    std::string GetExtension() const;
    // GetDirectoryWithSeparator() + GetBaseName().
    std::string GetPathWithoutExtension() const;

private:
    // Position of the last separator that starts a character (a '\\' that is the second byte of a
    // double-byte Shift_JIS character such as 0x95 0x5C is not a separator), or npos.
    size_t FindLastSeparator() const;

    std::string m_path;
    char m_separator = '\\';
    ETextMode m_encoding;
};

} // namespace orvinta
