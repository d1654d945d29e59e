/*
 * Sets up a scripted engine whose layer and edit tags draw into a software renderer, then drives
 * it frame by frame. SetUp works in a fixed order: empty the per-test save folder, set the
 * configuration values, build the engine with a file reader over m_files and a log sink into
 * m_log, then initialise the renderer before the root layer, scene, layer tags and edit tags are
 * made on top of it. Boot stores a script under a new name and resets the engine, and Run
 * alternates an engine step with a scene frame at the virtual time from Now. TearDown destroys the
 * engine before the configuration singleton.
 */
#pragma once
// An engine running in-memory scenarios with the layer and edit tags bound to a software-rendered scene of
// 64x48 pixels, a virtual clock, a captured log and a save folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "config/CDynamicVariables.h"
#include "display/tree/CScene.h"
#include "display/tags/EditTags.h"
#include "display/tags/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "render/CSurfaceManager.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta::test {

class EditTagsRig : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextMode(Utf8);
        // One folder per test, named after the test, removed and recreated so every test starts
        // with it empty; the failure tests rely on that when they check that nothing was written.
        m_saveFolder = std::filesystem::path(ORVINTA_BIN_DIR) / ".." / "tests" / "edit-tags" /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_saveFolder);
        std::filesystem::create_directories(m_saveFolder);
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Boot", std::string("main.iet"));
        config.SetValue("ini.DebugMode", int32_t(1));
        config.SetValue("ini.DebugLevel", int32_t(1));
        config.SetValue("SaveDataPath", m_saveFolder.string());

        // The engine must exist before the reader and sink are set; the reader answers only names
        // stored in m_files and returns false for any other name, so a missing script or picture
        // fails as if it were absent.
        m_engine = std::make_unique<COrvinta>(COrvinta::CSubsystems{});
        m_engine->SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_files.find(name);
            if (it == m_files.end())
                return false;
            content = it->second;
            return true;
        });
        m_engine->SetLogSink([this](std::string_view line) { m_log += line; });

        // Initialize reports success with a false value; the layer factory, root and scene below
        // all use this renderer, so they can only be built after it has been initialised against
        // the memory window.
        ASSERT_FALSE(m_renderer->Initialize(&m_window));
        CScene::InstallLayerFactory(*m_renderer, nullptr);
        m_root = std::make_shared<COrvintaLayer>(m_renderer, Utf8);
        m_scene = std::make_unique<CScene>(m_renderer, m_root);
        // The layer tags need the engine, renderer, root and scene, and the edit tags are
        // registered on the same CLayerTags, so they come last.
        m_layers = std::make_unique<CLayerTags>(*m_engine, m_renderer, m_root, m_scene.get());
        m_layers->SetSurfaceManager(MakeLayerSurfaceManager(m_renderer, 0));
        RegisterLayerTags(m_engine->GetTagTable(), *m_layers);
        m_edit = RegisterEditTags(m_engine->GetTagTable(), *m_layers);
    }

    void TearDown() override {
        // The engine is released while the configuration it read is still alive; destroying the
        // singleton afterwards lets the next test start from fresh values.
        m_engine.reset();
        CDynamicVariables::Destroy();
    }

    // Starts a scenario (under a new file name each time, as loaded scripts stay cached) and runs `frames`
    // frames (engine step, then the scene frame), 1000/60 ms apart. The layer tree is kept.
    void Boot(const std::string& script, int frames = 1) {
        const std::string name = "main" + std::to_string(++m_boots) + ".iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", name);
        m_files[name] = script;
        // Reset reports success with a false value; the layer tree under m_root is not part of the
        // engine, so layers made by an earlier Boot stay in place.
        ASSERT_FALSE(m_engine->Reset(false));
        Run(frames);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i, ++m_frame) {
            m_engine->Step(Now());
            m_scene->Frame(true);
        }
    }
    // Milliseconds start at 1 and grow by 1000/60 per frame with integer division, e.g. frame 6
    // gives 1 + 6000 / 60 = 101.
    uint32_t Now() const { return static_cast<uint32_t>(1 + m_frame * 1000 / 60); }

    // Only the RGB bytes are compared, because the top byte of the window image is masked off.
    uint32_t Pixel(int x, int y) const { return *m_window.GetImage()->GetPixel({x, y}) & 0xFFFFFF; }
    std::shared_ptr<const ISurface> SurfaceOf(const std::string& id) const {
        std::shared_ptr<ILayer> layer = m_root->Find(id);
        return layer ? layer->GetSurface() : nullptr;
    }
    // The search restarts one character after each match, so overlapping occurrences are counted
    // as well.
    int LogCount(const std::string& text) const {
        int n = 0;
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }

    std::filesystem::path m_saveFolder;
    std::map<std::string, std::string> m_files;
    std::string m_log;
    int64_t m_frame = 0;
    int m_boots = 0;
    // The window and renderer are declared before the layers and engine, so they are destroyed
    // after everything built on them.
    CMemoryWindow m_window{64, 48};
    std::shared_ptr<CSoftwareRenderer> m_renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<COrvintaLayer> m_root;
    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<COrvinta> m_engine;
    std::unique_ptr<CLayerTags> m_layers;
    std::shared_ptr<CEditTags> m_edit;
};

} // namespace orvinta::test
