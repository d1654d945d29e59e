#pragma once
// Small fixtures for display tests: a recording display object and surfaces filled with known pixels.
#include <memory>
#include <string>
#include <vector>

#include "display/tree/CLayer.h"
#include "render/CSurface.h"

namespace orvinta::test {

// An image layer (without a renderer) that records its passes into a shared log.
class CRecordingLayer : public CLayer {
public:
    CRecordingLayer(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : CLayer(nullptr), m_name(std::move(name)), m_log(std::move(log)) {}
    void OnUpdate(const CMatrix2D& m, float a, int d) override {
        m_log->push_back("u:" + m_name);
        CLayer::OnUpdate(m, a, d);
    }
    void OnDraw(const CMatrix2D& m, float a, int d) override {
        m_log->push_back("d:" + m_name);
        CLayer::OnDraw(m, a, d);
    }

private:
    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_log;
};

// A width x height surface of the given format with every pixel set to value.
inline std::shared_ptr<CSurface> MakeSurface(int width, int height, int format, uint32_t value) {
    auto s = std::make_shared<CSurface>();
    if (s->Create(width, height, format, 0))
        return nullptr;
    s->Fill(value);
    return s;
}

inline void SetPixel(ISurface& s, int x, int y, uint32_t value) {
    uint8_t* row = s.GetRow(y);
    if (s.GetBytesPerPixel() == 1) {
        row[x] = static_cast<uint8_t>(value);
        return;
    }
    for (int i = 0; i < 4; ++i)
        row[x * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace orvinta::test
