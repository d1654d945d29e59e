#pragma once
// Process-wide configuration registry: a hash map from key to a boolean, 32-bit integer, byte string or ordered
// string-to-string map. Boot fills it (ApplicationArguments, ApplicationPath, GameDataPath, SaveDataPath and the
// ini.* settings) on the main thread before any other thread starts; afterwards everyone only reads it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace orvinta {

class CDynamicVariables {
public:
    using TStringMap = std::map<std::string, std::string>;
    using TValue = std::variant<bool, int32_t, std::string, TStringMap>;

    CDynamicVariables() = default;
    virtual ~CDynamicVariables() = default;

    // The process-wide registry, created on first call.
    static CDynamicVariables& Instance();
    // Destroys the process-wide registry (shutdown); the next Instance() call starts with an empty one.
    static void Destroy();

    // Stores or replaces. A string literal stores a string (not a boolean, as plain overloading would pick).
    void SetValue(const std::string& key, TValue value);
    void SetValue(const std::string& key, const char* value) { SetValue(key, TValue(std::string(value))); }
    void SetValue(const std::string& key, const std::string& value) { SetValue(key, TValue(value)); }

    bool Has(const std::string& key) const;
    void Remove(const std::string& key);
    void Clear() { m_values.clear(); }

    // Typed reads: the stored value, or the empty value of the kind when the key is absent. Reading a key that
    // holds another kind throws std::bad_variant_access (a programming error).
    std::string GetString(const std::string& key) const;
    int32_t GetInt(const std::string& key) const;
    bool GetBool(const std::string& key) const;
    const TStringMap& GetStringMap(const std::string& key) const;

    // General accessor: the stored value or nullptr when absent. Valid until the key is replaced or removed.
    [[nodiscard]] const TValue* Find(const std::string& key) const;

private:
    std::unordered_map<std::string, TValue> m_values;
    static std::unique_ptr<CDynamicVariables> s_instance;
};

} // namespace orvinta
