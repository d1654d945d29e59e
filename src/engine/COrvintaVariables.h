#pragma once
// The engine's variable store. Names carry their scope: "g." global game data shared by all saves, "s." system
// data, "t." temporary, anything else per-playthrough data saved with each slot. Calls push local frames that hold
// macro parameters; reads look at the top frame first (never at lower ones), writes always go to the global map.
#include "engine/CCompute.h"
#include "save/ISerializable.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace orvinta {

class COrvintaVariables : public CCompute, public ISerializable {
public:
    COrvintaVariables() = default;

    CVariant* Find(std::string_view name) override;
    int32_t GetInt(std::string_view name) override;
    const std::string& GetString(std::string_view name) override;
    // Writing the value a variable already holds changes nothing; a different value for a "g." name marks the
    // globals as changed.
    void SetInt(std::string_view name, int32_t number) override;
    void SetString(std::string_view name, std::string text) override;
    // As CVariables::Erase on the global map, except that the empty name keeps the "s." variables.
    void Erase(std::string_view name) override;
    // Removes every global variable that is neither "g." nor "s.".
    virtual void ClearTransient();

    // The top local frame or null. Macro parameter binding writes it directly with the frame's own SetString.
    COrvintaVariables* GetTopFrame() { return m_frames.empty() ? nullptr : m_frames.back().get(); }
    void PushFrame();
    void PopFrame();
    size_t GetFrameCount() const { return m_frames.size(); }

    bool IsGlobalsChanged() const { return m_globalsChanged; }
    void SetGlobalsChanged(bool changed) { m_globalsChanged = changed; }

    // Field 1: the quote characters; field 2: the per-playthrough variables (no "g.", "s." or "t." prefix) as a
    // name-to-text map; field 3: the local frames. Reading clears the transient variables first, sets the stored
    // ones as strings and replaces the frames.
    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

private:
    bool m_globalsChanged = false;
    bool m_isFrame = false; // a local frame holds no frames of its own
    std::deque<std::unique_ptr<COrvintaVariables>> m_frames;
};

} // namespace orvinta
