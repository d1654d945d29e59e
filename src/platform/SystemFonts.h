#pragma once
// Installed fonts, found through fontconfig, and the alias table that maps the Windows face names games ask for
// to installed families with the same metrics.
//
// Games written for Windows name faces such as "ＭＳ ゴシック" or "Arial". Each name (converted to UTF-8 by the
// caller) is resolved in this order:
//   1. an installed family of exactly that name (ASCII letters compared without case);
//   2. the alias table: the first installed family among the name's candidates;
//   3. the table's fallback line "*": the first installed family among its candidates.
// When none applies the face is unknown and selecting it fails.
//
// The alias table is a text file (UTF-8, one entry a line, '#' starts a comment):
//     ＭＳ ゴシック = IPAGothic, VL Gothic
//     * = VL Gothic
// Names are trimmed; the first line for a name wins. The table is read from:
//   - $ORVINTA_FONT_ALIASES when set: that file alone (no other table is read);
//   - otherwise $XDG_CONFIG_HOME/orvinta/fontalias.conf (default ~/.config/orvinta/fontalias.conf), whose lines
//     come first, then the shipped table: ../share/orvinta/fontalias.conf next to the executable, or the source
//     tree's data/fontalias.conf.
#include "platform/SystemFolders.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

class CFontAliasTable {
public:
    // Appends the entries of one table text; names already present keep their earlier candidates.
    void Parse(std::string_view text);
    // Appends the entries of a file; false when it cannot be read.
    bool ParseFile(const std::string& hostPath);
    // The candidates for a face (empty when the table has no line for it), and those of the "*" line.
    const std::vector<std::string>* Find(std::string_view face) const;
    const std::vector<std::string>& GetFallback() const { return m_fallback; }
    size_t Size() const { return m_entries.size(); }

    // The table the program uses, read from the places listed above.
    static CFontAliasTable LoadDefault(const TEnvironment& env);

private:
    struct SEntry {
        std::string face;
        std::vector<std::string> families;
    };
    std::vector<SEntry> m_entries;
    std::vector<std::string> m_fallback;
    bool m_hasFallback = false;
};

// A font file that draws a family, with what the caller must synthesise because the file lacks that style.
struct SSystemFontFile {
    std::string family; // the installed family name (UTF-8)
    std::string path;   // host path of the file
    int index = 0;      // face index inside the file (collections)
    bool emboldenNeeded = false;
    bool slantNeeded = false;
};

class CSystemFontCatalog {
public:
    // Enumerates the installed scalable families once; `aliases` is the table above.
    explicit CSystemFontCatalog(CFontAliasTable aliases);

    // The catalog with the default alias table, made on first use.
    static std::shared_ptr<CSystemFontCatalog> GetDefault();

    // The installed family a face name resolves to by the rules above; nullopt for an unknown face.
    std::optional<std::string> Resolve(std::string_view faceUtf8) const;
    // Whether a family of exactly that name is installed (ASCII case-blind); returns the family's own spelling.
    std::optional<std::string> FindFamily(std::string_view familyUtf8) const;
    // The file that draws an installed family in the asked style; nullopt when fontconfig finds none of it.
    std::optional<SSystemFontFile> FindFile(const std::string& family, bool bold, bool italic) const;
    // Family names (every name a font carries) of the installed outline fonts that cover Japanese, sorted and
    // without duplicates; with `fixedPitchOnly` only fonts of fixed or dual (full/half width) pitch.
    std::vector<std::string> ListJapaneseFamilies(bool fixedPitchOnly) const;

    const CFontAliasTable& GetAliases() const { return m_aliases; }

private:
    struct SFamily {
        std::string name;
        bool japanese = false;
        bool fixedPitch = false;
    };
    CFontAliasTable m_aliases;
    std::vector<SFamily> m_families; // one per font and name; the same name may appear several times
};

} // namespace orvinta
