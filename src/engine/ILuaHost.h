#pragma once
// The embedded Lua state as the engine uses it. The Lua subsystem provides the real one; CNullLuaHost runs
// nothing and filters nothing.
#include <optional>
#include <string>

namespace orvinta {

class CScriptBlock;

class ILuaHost {
public:
    // Result of a filter call: the error text when the call failed, and whether the filter consumed the input.
    struct CFilterResult {
        std::optional<std::string> m_error;
        bool m_consumed = false;
    };
    virtual ~ILuaHost() = default;
    // Runs a chunk; returns the Lua error text on failure.
    virtual std::optional<std::string> RunChunk(const std::string& script, const std::string& chunkName) = 0;
    // Calls a global function by name with no arguments; returns the Lua error text on failure.
    virtual std::optional<std::string> CallHandler(const std::string& name) = 0;
    virtual bool HasTagFilter() const = 0;
    virtual CFilterResult TagFilter(const CScriptBlock& block) = 0;
    virtual bool HasLogFilter() const = 0;
    virtual CFilterResult LogFilter(const std::string& text) = 0;
};

class CNullLuaHost final : public ILuaHost {
public:
    std::optional<std::string> RunChunk(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> CallHandler(const std::string&) override { return std::nullopt; }
    bool HasTagFilter() const override { return false; }
    CFilterResult TagFilter(const CScriptBlock&) override { return {}; }
    bool HasLogFilter() const override { return false; }
    CFilterResult LogFilter(const std::string&) override { return {}; }
};

} // namespace orvinta
