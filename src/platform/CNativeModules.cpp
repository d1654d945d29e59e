/*
 * Loads scenario modules from the game folder and calls one exported text function in them. Call
 * turns the module name into a path through ModulePath and opens it once with dlopen. It caches
 * the handle in m_handles under the name exactly as given, then resolves the function and Delete
 * through OwnSymbol. Handles stay open until UnloadAll or the destructor closes each one.
 */
#include "platform/CNativeModules.h"

#include "encoding/Ascii.h"

#include <dlfcn.h>
#include <link.h>

namespace orvinta {

namespace {

// A function the module itself defines, or null. dlsym on a module's handle also searches the libraries the module
// depends on, so a scenario could otherwise call into the C library (`method=system`): the symbol's defining
// object must be the module.
void* OwnSymbol(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (!symbol)
        return nullptr;
    link_map* module = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || !module)
        return nullptr;
    Dl_info info{};
    link_map* owner = nullptr;
    // dladdr1 reports the link map of the object that defines the symbol. A symbol resolved from a
    // dependency has a different link map and is refused.
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != module)
        return nullptr;
    return symbol;
}

} // namespace

CNativeModules::~CNativeModules() {
    UnloadAll();
}

std::optional<std::string> CNativeModules::ModulePath(const std::string& module) {
    std::string path = module;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] == '/' || path.back() == '/')
        return std::nullopt;
    size_t start = 0;
    // Every slash-separated component must be non-empty and not ".."; for example a//b and a/../b
    // are both refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 || end == start)
            return std::nullopt;
        start = end + 1;
    }
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension) {
        std::string ext = path.substr(dot);
        for (char& c : ext)
            c = ToLowerAscii(c);
        if (ext == ".dll")
            path.resize(dot);
        // Example: sub\foo.DLL becomes ./sub/foo.so, foo.SO stays ./foo.SO, and foo.txt becomes
        // ./foo.txt.so.
        if (ext == ".dll" || ext != ".so")
            path += ".so";
    } else {
        path += ".so";
    }
    // The leading "./" puts a slash in the path, so dlopen opens that file relative to the working
    // folder instead of searching library paths.
    return "./" + path;
}

std::string CNativeModules::Call(const std::string& module, const std::string& method, const std::string& param,
                                 std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return std::string();
    };
    void* handle = nullptr;
    auto it = m_handles.find(module);
    if (it != m_handles.end()) {
        handle = it->second;
    } else {
        std::optional<std::string> path = ModulePath(module);
        if (!path)
            return fail("module name refused: " + module);
        handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return fail(why ? why : "cannot load " + *path);
        }
        m_handles.emplace(module, handle);
    }
    using TMethod = char* (*)(const char*);
    using TDelete = void (*)(char*);
    auto function = method.empty() ? nullptr : reinterpret_cast<TMethod>(OwnSymbol(handle, method.c_str()));
    if (!function)
        return fail("function not found in the module: " + method);
    auto release = reinterpret_cast<TDelete>(OwnSymbol(handle, "Delete"));
    char* text = function(param.c_str());
    // A null result gives the empty string with no error set.
    if (!text)
        return std::string();
    // Without Delete the returned text is not copied and the call reports an error.
    if (!release)
        return fail("module has no Delete: " + module);
    std::string result(text);
    release(text);
    return result;
}

void CNativeModules::UnloadAll() {
    for (auto& [name, handle] : m_handles)
        dlclose(handle);
    m_handles.clear();
}

} // namespace orvinta
