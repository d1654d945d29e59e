/*
 * Resolves the font faces games ask for to installed families and font files through fontconfig.
 * CFontAliasTable holds face-to-families lines read from alias files, plus one fallback list.
 * CSystemFontCatalog lists installed scalable families once, at construction. It answers name
 * lookups, alias resolution and Japanese listings from that list alone. FindFile asks fontconfig
 * again for the file of one family and style. GetDefault shares one catalog built from the process
 * environment.
 */
#include "platform/SystemFonts.h"

#include "encoding/Ascii.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace orvinta {

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// fontconfig's configuration lives until FcFini; releasing it when the program ends keeps leak checks quiet. Every
// pattern this file makes is destroyed before it returns, so nothing refers to the configuration by then.
bool StartFontconfig() {
    struct SRelease {
        bool started = FcInit() == FcTrue;
        ~SRelease() {
            if (started)
                FcFini();
        }
    };
    // The function-local static is initialised once and thread-safely, so FcInit runs on first use
    // and FcFini at program exit. A failed FcInit is remembered, and every later call returns
    // false.
    static SRelease release;
    return release.started;
}

bool FileReadable(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

void CFontAliasTable::Parse(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Everything from '#' to the end of the line is a comment.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view face = Trim(line.substr(0, equals));
        if (face.empty())
            continue;
        std::vector<std::string> families;
        std::string_view rest = line.substr(equals + 1);
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            // Example: the line "MS Gothic = IPAGothic, , Noto Sans CJK JP # note" gives face MS
            // Gothic with families IPAGothic and Noto Sans CJK JP; empty items are dropped.
            const std::string_view item = Trim(rest.substr(0, comma));
            if (!item.empty())
                families.emplace_back(item);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        // The first "*" line wins, and so does the first line for each face (compared
        // case-insensitively through Find). Later duplicates are ignored, so a file parsed earlier
        // overrides one parsed later.
        if (face == "*") {
            if (!m_hasFallback) {
                m_fallback = std::move(families);
                m_hasFallback = true;
            }
        } else if (!Find(face)) {
            m_entries.push_back({std::string(face), std::move(families)});
        }
    }
}

bool CFontAliasTable::ParseFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    // Returns true whenever the file opened, whatever its lines hold.
    Parse(text.str());
    return true;
}

const std::vector<std::string>* CFontAliasTable::Find(std::string_view face) const {
    for (const SEntry& entry : m_entries)
        if (EqualsNoCaseAscii(entry.face, face))
            return &entry.families;
    return nullptr;
}

CFontAliasTable CFontAliasTable::LoadDefault(const TEnvironment& env) {
    CFontAliasTable table;
    // An explicitly named alias file replaces every other source, even when it cannot be read.
    if (const std::string chosen = env("ORVINTA_FONT_ALIASES"); !chosen.empty()) {
        table.ParseFile(chosen);
        return table;
    }
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() && !env("HOME").empty())
        config = env("HOME") + "/.config";
    // The user's file is parsed first, so its entries take precedence over the packaged ones.
    if (!config.empty())
        table.ParseFile(config + "/orvinta/fontalias.conf");
    const std::filesystem::path exe = GetExecutablePath();
    // Example: an executable at /usr/bin/orvinta gives /usr/share/orvinta/fontalias.conf.
    const std::string installed = (exe.parent_path().parent_path() / "share/orvinta/fontalias.conf").string();
    const std::string source = std::string(ORVINTA_SOURCE_DIR) + "/data/fontalias.conf";
    // When no executable path is known or no installed copy exists, the file under
    // ORVINTA_SOURCE_DIR is read instead.
    if (!exe.empty() && FileReadable(installed))
        table.ParseFile(installed);
    else
        table.ParseFile(source);
    return table;
}

CSystemFontCatalog::CSystemFontCatalog(CFontAliasTable aliases) : m_aliases(std::move(aliases)) {
    // When fontconfig cannot start, the catalog stays empty and every lookup finds nothing.
    if (!StartFontconfig())
        return;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, nullptr);
    // Lists every scalable font, asking only for family, languages and spacing.
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    FcLangSet* japanese = FcLangSetCreate();
    FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcLangSet* langs = nullptr;
        const bool isJapanese =
            FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && FcLangSetContains(langs, japanese);
        int spacing = FC_PROPORTIONAL;
        // A font without a spacing value counts as proportional; FC_DUAL and wider values (dual,
        // mono, charcell) count as fixed pitch.
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        FcChar8* name = nullptr;
        // A font may carry several family names, and each becomes an entry with the same flags, so
        // m_families may hold duplicates.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
            m_families.push_back({reinterpret_cast<const char*>(name), isJapanese, spacing >= FC_DUAL});
    }
    FcLangSetDestroy(japanese);
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
}

std::shared_ptr<CSystemFontCatalog> CSystemFontCatalog::GetDefault() {
    static std::once_flag once;
    static std::shared_ptr<CSystemFontCatalog> catalog;
    // call_once builds the catalog once, even when several threads ask at the same time; every
    // caller shares that one object.
    std::call_once(once, [] {
        catalog = std::make_shared<CSystemFontCatalog>(CFontAliasTable::LoadDefault(ProcessEnvironment()));
    });
    return catalog;
}

std::optional<std::string> CSystemFontCatalog::FindFamily(std::string_view familyUtf8) const {
    for (const SFamily& family : m_families)
        if (EqualsNoCaseAscii(family.name, familyUtf8))
            return family.name;
    return std::nullopt;
}

std::optional<std::string> CSystemFontCatalog::Resolve(std::string_view faceUtf8) const {
    if (faceUtf8.empty())
        return std::nullopt;
    // The order is: an installed family of that name, then the first installed family in the
    // face's alias list, then the first installed fallback family. Example: with MS Mincho =
    // IPAMincho, Noto Serif CJK JP and only the latter installed, MS Mincho resolves to Noto Serif
    // CJK JP.
    if (auto family = FindFamily(faceUtf8))
        return family;
    const auto firstInstalled = [this](const std::vector<std::string>& candidates) -> std::optional<std::string> {
        for (const std::string& candidate : candidates)
            if (auto family = FindFamily(candidate))
                return family;
        return std::nullopt;
    };
    if (const std::vector<std::string>* candidates = m_aliases.Find(faceUtf8))
        if (auto family = firstInstalled(*candidates))
            return family;
    return firstInstalled(m_aliases.GetFallback());
}

std::optional<SSystemFontFile> CSystemFontCatalog::FindFile(const std::string& family, bool bold, bool italic) const {
    if (!StartFontconfig())
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Applies the configuration's rules and then the defaults to the request before matching.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The request pattern is not needed once the match exists.
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<SSystemFontFile> found;
    // fontconfig substitutes another family when the asked one lacks a style; only the family itself counts.
    FcChar8* name = nullptr;
    bool sameFamily = false;
    for (int n = 0; !sameFamily && FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
        sameFamily = EqualsNoCaseAscii(reinterpret_cast<const char*>(name), family);
    FcChar8* file = nullptr;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        SSystemFontFile out;
        out.family = family;
        // These strings belong to match, so they are copied here before match is destroyed below.
        out.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        // A family without a bold or italic face comes back flagged for synthesis (embolden, a shear matrix) or,
        // without such rules in the configuration, with its own regular weight and slant.
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcBool embolden = FcFalse;
        FcMatrix* matrix = nullptr;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
        const bool sheared =
            FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0;
        // Example: asking for bold from a family whose best face is regular weight sets
        // emboldenNeeded, since regular is below FC_WEIGHT_DEMIBOLD.
        out.emboldenNeeded = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);
        // Italic needs synthesis when fontconfig applied a shear or when the matched face is still
        // upright.
        out.slantNeeded = italic && (sheared || slant == FC_SLANT_ROMAN);
        found = std::move(out);
    }
    FcPatternDestroy(match);
    return found;
}

std::vector<std::string> CSystemFontCatalog::ListJapaneseFamilies(bool fixedPitchOnly) const {
    std::vector<std::string> names;
    for (const SFamily& family : m_families)
        if (family.japanese && (!fixedPitchOnly || family.fixedPitch))
            names.push_back(family.name);
    // Sorting and then unique removes the repeated names that several fonts of one family add.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace orvinta
