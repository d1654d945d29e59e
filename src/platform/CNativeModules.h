#pragma once
// Native modules called by scenarios (`callnative`). A module name maps to a shared object in the game folder:
// "foo", "foo.dll" and "foo.so" all load "./foo.so" (a ".dll" extension is replaced, a missing one added), so
// games written for the desktop keep their module names. Names that leave the game folder (absolute paths, ".."
// components) are refused, and the system library path is never searched. Modules stay loaded until the owner
// goes away.
#include <map>
#include <optional>
#include <string>

namespace orvinta {

class CNativeModules {
public:
    CNativeModules() = default;
    ~CNativeModules();
    CNativeModules(const CNativeModules&) = delete;
    CNativeModules& operator=(const CNativeModules&) = delete;

    // The shared-object path for a module name, or nothing when the name is refused.
    [[nodiscard]] static std::optional<std::string> ModulePath(const std::string& module);

    // Calls `method` (char* (*)(const char*)), a function the module itself defines (never one of the libraries it
    // links), with `param`. The returned text is copied and handed back
    // to the module's `Delete`; when the module lacks `Delete` the text is not trusted and the result is empty.
    // Failures (module or function missing) also give the empty string; `error` then says why.
    std::string Call(const std::string& module, const std::string& method, const std::string& param,
                     std::string* error = nullptr);

    void UnloadAll();

private:
    std::map<std::string, void*> m_handles;
};

} // namespace orvinta
