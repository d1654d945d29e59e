/*
 * Answers questions about the game path held in m_path by finding its last separator and, inside
 * the file name, its last dot. Each getter works this out again from m_path, and the compound
 * getters are built from GetDirectory and GetFileName. For example, "sys\\bg.png" gives directory
 * "sys", file name "bg.png", base "bg" and extension "png".
 */
#include "fs/CFileName.h"

#include <utility>

namespace orvinta {

namespace {

// Last position of `ch` in `text` that starts a character under `mode`. The bytes are walked forward so that
// trail bytes of double-byte characters are never taken for '\\' or '.'.
size_t FindLastCharacter(const std::string& text, char ch, ETextMode mode) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ch)
            found = i;
        // Stepping by CharLengthAt rather than by single bytes keeps a matching trail byte from
        // being reported as a hit.
        i += CharLengthAt(mode, text, i);
    }
    return found;
}

} // namespace

// The process mode is read once, here; a later change to it does not affect this name.
CFileName::CFileName(std::string path) : CFileName(std::move(path), GetTextMode()) {}

CFileName::CFileName(std::string path, ETextMode mode) : m_path(std::move(path)), m_encoding(mode) {}

size_t CFileName::FindLastSeparator() const {
    return FindLastCharacter(m_path, m_separator, m_encoding);
}

std::string CFileName::GetDirectory() const {
    size_t sep = FindLastSeparator();
    return sep == std::string::npos ? std::string() : m_path.substr(0, sep);
}

std::string CFileName::GetDirectoryWithSeparator() const {
    std::string dir = GetDirectory();
    if (!dir.empty())
        dir += m_separator;
    return dir;
}

std::string CFileName::GetFileName() const {
    size_t sep = FindLastSeparator();
    return sep == std::string::npos ? m_path : m_path.substr(sep + 1);
}

std::string CFileName::GetBaseName() const {
    std::string name = GetFileName();
    // Only the file name is searched, so a dot in a folder name never yields an extension:
    // "a.b\\c" has extension "", and ".cfg" has base "" and extension "cfg".
    size_t dot = FindLastCharacter(name, '.', m_encoding);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileName::GetExtension() const {
    std::string name = GetFileName();
    size_t dot = FindLastCharacter(name, '.', m_encoding);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileName::GetPathWithoutExtension() const {
    // For "sys\\bg.png" this gives "sys\\bg"; for a name without a separator, just the base.
    return GetDirectoryWithSeparator() + GetBaseName();
}

} // namespace orvinta
