// Layer tags driven through the engine's tag table over a real software renderer, with image files written into
// a temporary game folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/CDynamicVariables.h"
#include "display/CScene.h"
#include "display/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/CSurfaceManager.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {

namespace {

namespace fs = std::filesystem;

constexpr char kNotLoaded[] = "指定されたファイルは見つからないか、非対応形式です。";
constexpr char kNoLayer[] = "指定されたレイヤーが見つかりません。";

class LayerTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextMode(Sjis);
        m_oldCwd = fs::current_path();
        m_dir = fs::temp_directory_path() / ("layertags_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
        m_engine = std::make_unique<COrvinta>();
        m_engine->SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_scripts.find(name);
            if (it == m_scripts.end())
                return false;
            content = it->second;
            return true;
        });
        m_engine->SetLogSink([this](std::string_view line) { m_log += line; });
        m_engine->SetDebugMode(1);
        m_engine->SetDebugLevel(2);
        m_renderer = std::make_shared<CSoftwareRenderer>();
        m_pointer = std::make_shared<CPointerState>();
        CScene::InstallLayerFactory(*m_renderer, m_pointer);
        auto services = std::make_shared<TLayerServices>();
        services->pointer = m_pointer;
        m_root = std::make_shared<COrvintaLayer>(m_renderer, Sjis, services);
        m_scene = std::make_unique<CScene>(m_renderer, m_root);
        m_tags = std::make_unique<CLayerTags>(*m_engine, m_renderer, m_root, m_scene.get(), services);
        m_tags->SetSurfaceManager(MakeLayerSurfaceManager(m_renderer, 1 << 20));
        RegisterLayerTags(m_engine->GetTagTable(), *m_tags);
    }

    void TearDown() override {
        m_tags.reset();
        m_scene.reset();
        m_root.reset();
        m_engine.reset();
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
        CDynamicVariables::Destroy();
    }

    // Writes a PNG of the given format filled with value into the game folder.
    void WriteImage(const std::string& name, int width, int height, int format, uint32_t value) {
        CSurface surface;
        ASSERT_FALSE(surface.Create(width, height, format, 0));
        surface.Fill(value);
        ASSERT_FALSE(CPng::SavePng(surface, (m_dir / name).string(), Utf8));
    }

    void Tag(const std::string& name, std::vector<std::pair<std::string, std::string>> params, bool raw = false) {
        CScriptBlock block(name, {}, 1);
        for (auto& [key, value] : params)
            block.SetParameter(key, value);
        m_engine->ExecuteTag(raw, block);
    }

    int LogCount(const std::string& text) const {
        int n = 0;
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }

    // The surface shown by the layer at id, or null.
    std::shared_ptr<ISurface> SurfaceOf(const std::string& id) {
        std::shared_ptr<ILayer> layer = m_root->Find(id);
        return layer ? layer->GetSurface() : nullptr;
    }

    fs::path m_oldCwd, m_dir;
    std::map<std::string, std::string> m_scripts;
    std::string m_log;
    std::unique_ptr<COrvinta> m_engine;
    std::shared_ptr<CSoftwareRenderer> m_renderer;
    std::shared_ptr<CPointerState> m_pointer;
    std::shared_ptr<COrvintaLayer> m_root;
    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<CLayerTags> m_tags;
};

TEST_F(LayerTagsTest, LoadLayerImageSharesOneSurfaceAndHandsItToTheCacheWhenTheLastUseEnds) {
    WriteImage("bg.png", 4, 3, kFormatBgra, 0x80102030);
    CSurfaceManager& manager = *m_tags->GetSurfaceManager();
    std::shared_ptr<ISurface> a = LoadLayerImage(*m_tags, "bg");
    std::shared_ptr<ISurface> b = LoadLayerImage(*m_tags, "bg.png");
    std::shared_ptr<ISurface> c = LoadLayerImage(*m_tags, "bg");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.get(), c.get());
    EXPECT_EQ(a->GetWidth(), 4);
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 2);

    std::shared_ptr<ISurface> copy = a;
    a.reset();
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 2) << "a copy still holds the use";
    copy.reset();
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 1);
    c.reset();
    EXPECT_EQ(manager.GetInUseMap().count("bg"), 0u);
    EXPECT_EQ(manager.GetCache().count("bg"), 1u);

    EXPECT_EQ(LoadLayerImage(*m_tags, "missing"), nullptr);
    EXPECT_EQ(LoadLayerImage(*m_tags, ""), nullptr);
    m_tags->SetSurfaceManager(nullptr);
    EXPECT_EQ(LoadLayerImage(*m_tags, "bg"), nullptr);
    b.reset(); // outlives its manager: the use is simply dropped
}

} // namespace

} // namespace orvinta
