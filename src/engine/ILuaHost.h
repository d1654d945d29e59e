#pragma once
// The embedded Lua state as the engine uses it. The Lua subsystem provides the real one (src/lua/CLua); CNullLuaHost
// runs nothing and filters nothing.
#include <optional>
#include <string>

#include "script/CScriptBlock.h"

namespace orvinta {

class ILuaHost {
public:
    // Result of a filter call: the error text when the call failed, whether the filter consumed the input, and the
    // number the filter returned (the event filter's decision: 0 proceed, 2 nothing happened, other non-zero handled).
    struct CFilterResult {
        std::optional<std::string> m_error;
        bool m_consumed = false;
        int m_decision = 0;
    };
    virtual ~ILuaHost() = default;
    // Runs a chunk; returns the Lua error text on failure.
    virtual std::optional<std::string> RunChunk(const std::string& script, const std::string& chunkName) = 0;
    // Calls a global function by name (a dotted name walks nested tables) with the engine object and an empty
    // parameter table; returns the error text on failure.
    virtual std::optional<std::string> CallHandler(const std::string& name) = 0;
    // As CallHandler with the given parameters in the table (`calllua`, onSave and onLoad).
    virtual std::optional<std::string> CallFunction(const std::string& name, const CScriptBlock::TParameters&) {
        return CallHandler(name);
    }
    virtual bool HasTagFilter() const = 0;
    virtual CFilterResult TagFilter(const CScriptBlock& block) = 0;
    virtual bool HasEventFilter() const { return false; }
    virtual CFilterResult EventFilter(const CScriptBlock&) { return {}; }
    virtual bool HasLogFilter() const = 0;
    // A failing log filter is removed before this returns, so reporting its failure cannot recurse.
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
