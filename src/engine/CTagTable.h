#pragma once
// Tag name -> handler. Each subsystem has one registration function with one `table.Add("name", &TagName, ctx)`
// line per tag; a later Add of the same name replaces the earlier handler, so a subsystem that arrives later
// takes over the names the engine registered as placeholders.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvinta {

class CScriptBlock;

class CTagTable {
public:
    // The handler receives the executing block and the raw flag (true while recorded tags are replayed).
    using THandler = std::function<void(const CScriptBlock& block, bool raw)>;

    void Add(std::string name, THandler handler);

    template <class TContext>
    void Add(std::string name, void (*fn)(TContext&, const CScriptBlock&, bool), TContext& context) {
        Add(std::move(name), [fn, &context](const CScriptBlock& block, bool raw) { fn(context, block, raw); });
    }

    // The handler of `name`, or null.
    const THandler* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    size_t Size() const { return m_handlers.size(); }

private:
    struct CHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, THandler, CHash, std::equal_to<>> m_handlers;
};

} // namespace orvinta
