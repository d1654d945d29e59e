#pragma once
// Section/key/value reader for system.ini, tag.ini and the header of rendered fonts. Parsing is a byte-wise state
// machine that never fails: every byte sequence has a defined outcome. Multi-byte characters (by the encoding mode
// copied at creation) are copied whole and never act as syntax.
#include "encoding/TextMode.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvinta {

class CIni {
public:
    using TSection = std::map<std::string, std::string>;
    using TSections = std::map<std::string, TSection>;

    // Copies the process-wide text mode.
    CIni();
    explicit CIni(ETextMode mode) : m_mode(mode) {}
    virtual ~CIni() = default;

    // Clears the object and parses the text up to its first zero byte (or its end).
    void Parse(std::string_view text);
    void Parse(const char* text) { Parse(std::string_view(text ? text : "")); }

    // The value if the section exists and holds the key, else `def`.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value's integer reading (ToInt) if it exists and is not empty, else `def`.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def) const;
    // As GetInt; true when non-zero.
    bool GetBool(const std::string& section, const std::string& key, bool def) const;

    // The value or nullptr when the section or the key is absent.
    [[nodiscard]] const std::string* Find(const std::string& section, const std::string& key) const;
    const TSections& GetSections() const { return m_sections; }
    ETextMode GetEncoding() const { return m_mode; }

    // C atoi reading: leading whitespace, optional sign, decimal digits; no digits gives 0. Values beyond the
    // 32-bit range saturate instead of overflowing.
    static int32_t ToInt(std::string_view text);

private:
    ETextMode m_mode;
    TSections m_sections;
};

} // namespace orvinta
