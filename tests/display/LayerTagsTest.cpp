// Layer tags driven through the engine's tag table over a real software renderer, with image files written into
// a temporary game folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "config/CDynamicVariables.h"
#include "display/tree/CScene.h"
#include "display/tags/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/VarFunctions.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/CSurfaceManager.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {

namespace {

namespace fs = std::filesystem;

// These are the exact lines the engine logs when an image fails to load and when a tag names a
// missing layer; the tests count them in m_log.
constexpr char kNotLoaded[] = "指定されたファイルは見つからないか、非対応形式です。";
constexpr char kNoLayer[] = "指定されたレイヤーが見つかりません。";

class LayerTagsTest : public ::testing::Test {
protected:
    // Relative image names are resolved against the working directory, so each test moves into its
    // own empty folder and SetUp builds the engine, renderer, root, scene and tags over it.
    void SetUp() override {
        SetTextMode(Sjis);
        m_oldCwd = fs::current_path();
        // The process id in the folder name keeps test processes running at once from sharing or
        // deleting each other's folder.
        m_dir = fs::temp_directory_path() / ("layertags_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
        m_engine = std::make_unique<COrvinta>();
        // Scripts come only from m_scripts; any other name reports failure to the engine.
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
        // One pointer state is shared by the layer factory, the services and SClick, so moving it
        // in a test is what the scene sees on the next frame.
        m_pointer = std::make_shared<CPointerState>();
        CScene::InstallLayerFactory(*m_renderer, m_pointer);
        auto services = std::make_shared<TLayerServices>();
        services->pointer = m_pointer;
        m_root = std::make_shared<COrvintaLayer>(m_renderer, Sjis, services);
        m_scene = std::make_unique<CScene>(m_renderer, m_root);
        m_tags = std::make_unique<CLayerTags>(*m_engine, m_renderer, m_root, m_scene.get(), services);
        // Without a surface manager LoadLayerImage returns null, as the first test checks after
        // removing it.
        m_tags->SetSurfaceManager(MakeLayerSurfaceManager(m_renderer, 1 << 20));
        RegisterLayerTags(m_engine->GetTagTable(), *m_tags);
    }

    // Everything built over the engine is released before the engine. The old working directory is
    // restored before the test folder is deleted, and the dynamic variables are destroyed so the
    // next test starts with none.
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
        // Create and SavePng return false on success, so these asserts expect false.
        CSurface surface;
        ASSERT_FALSE(surface.Create(width, height, format, 0));
        surface.Fill(value);
        ASSERT_FALSE(CPng::SavePng(surface, (m_dir / name).string(), Utf8));
    }

    // Runs one tag through the engine's tag table; raw goes to ExecuteTag, and a tag run with raw
    // set is not added to the layer records.
    void Tag(const std::string& name, std::vector<std::pair<std::string, std::string>> params, bool raw = false) {
        CScriptBlock block(name, {}, 1);
        for (auto& [key, value] : params)
            block.SetParameter(key, value);
        m_engine->ExecuteTag(raw, block);
    }

    // The search resumes one byte after each hit, so overlapping occurrences are counted too.
    int LogCount(const std::string& text) const {
        int n = 0;
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }

    // The surface shown by the layer at id, or null.
    std::shared_ptr<const ISurface> SurfaceOf(const std::string& id) {
        // Find resolves dotted ids through containers; a missing id gives null.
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

// Loading "bg" twice yields one surface, and the in-use entry under "bg" counts those two loads.
TEST_F(LayerTagsTest, LoadLayerImageSharesOneSurfaceAndHandsItToTheCacheWhenTheLastUseEnds) {
    WriteImage("bg.png", 4, 3, kFormatBgra, 0x80102030);
    CSurfaceManager& manager = *m_tags->GetSurfaceManager();
    std::shared_ptr<const ISurface> a = LoadLayerImage(*m_tags, "bg");
    std::shared_ptr<const ISurface> b = LoadLayerImage(*m_tags, "bg.png");
    std::shared_ptr<const ISurface> c = LoadLayerImage(*m_tags, "bg");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.get(), c.get());
    EXPECT_EQ(a->GetWidth(), 4);
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 2);

    // A copy of the handle holds the same use, so the use ends only when its last copy is
    // released.
    std::shared_ptr<const ISurface> copy = a;
    a.reset();
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 2) << "a copy still holds the use";
    copy.reset();
    EXPECT_EQ(manager.GetInUseMap().at("bg").count, 1);
    // When the last use under "bg" ends, the entry leaves the in-use map and moves to the cache.
    c.reset();
    EXPECT_EQ(manager.GetInUseMap().count("bg"), 0u);
    EXPECT_EQ(manager.GetCache().count("bg"), 1u);

    EXPECT_EQ(LoadLayerImage(*m_tags, "missing"), nullptr);
    EXPECT_EQ(LoadLayerImage(*m_tags, ""), nullptr);
    // Without a manager, loading fails even for a file that exists; b is then released after its
    // manager is gone.
    m_tags->SetSurfaceManager(nullptr);
    EXPECT_EQ(LoadLayerImage(*m_tags, "bg"), nullptr);
    b.reset(); // outlives its manager: the use is simply dropped
}

// A file that loads wins over width, height and color. A missing file falls back to a colour layer
// only when both width and height are given. A colour with an alpha byte gives BGRA, and one
// without gives BGRX. The rows with width 0 expect no layer and one log line.
TEST_F(LayerTagsTest, LycBuildsTheImageLayerFromFileColourOrNothing) {
    WriteImage("bg.png", 40, 30, kFormatBgrx, 0xFF336699);
    struct SCase {
        std::vector<std::pair<std::string, std::string>> params;
        int width, height, format; // width 0: no layer and the message
        uint32_t pixel;
    } cases[] = {
        {{{"file", "bg"}}, 40, 30, kFormatBgrx, 0xFF336699},
        {{{"file", "bg.png"}, {"width", "5"}, {"height", "5"}, {"color", "ff0000"}}, 40, 30, kFormatBgrx, 0xFF336699},
        {{{"file", "none"}, {"width", "100"}, {"height", "50"}, {"color", "ff0000"}}, 100, 50, kFormatBgrx, 0xFFFF0000},
        {{{"file", "none"}, {"width", "100"}, {"height", "50"}, {"color", "80ff0000"}},
         100,
         50,
         kFormatBgra,
         0x80FF0000},
        {{{"width", "7"}, {"height", "3"}, {"color", "0x00ff00"}}, 7, 3, kFormatBgrx, 0xFF00FF00},
        {{{"file", "none"}, {"width", "100"}, {"color", "ff0000"}}, 0, 0, 0, 0},
        {{{"file", "none"}}, 0, 0, 0, 0},
        {{{"width", "0"}, {"height", "5"}, {"color", "ff0000"}}, 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        m_log.clear();
        auto params = c.params;
        params.emplace_back("id", "a");
        // Each case starts with no layer "a", because a failed lyc would otherwise leave the
        // previous case's layer in place.
        Tag("lydel", {{"id", "a"}});
        Tag("lyc", params);
        std::shared_ptr<ILayer> layer = m_root->Find("a");
        std::string label = c.params.front().first + "=" + c.params.front().second + " w=" + std::to_string(c.width);
        if (c.width == 0) {
            EXPECT_EQ(layer, nullptr) << label;
            EXPECT_EQ(LogCount(kNotLoaded), 1) << label;
            continue;
        }
        ASSERT_NE(layer, nullptr) << label;
        EXPECT_EQ(m_log, "") << label;
        auto set = std::dynamic_pointer_cast<COrvintaLayer>(layer);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetKind(), CLayerSet::kLayerContent);
        std::shared_ptr<const ISurface> surface = layer->GetSurface();
        ASSERT_NE(surface, nullptr) << label;
        EXPECT_EQ(surface->GetWidth(), c.width) << label;
        EXPECT_EQ(surface->GetHeight(), c.height) << label;
        EXPECT_EQ(surface->GetFormat(), c.format) << label;
        // For BGRX the top byte is forced to FF before comparing, so the opaque expected value
        // matches whatever that byte holds.
        EXPECT_EQ(surface->GetPixel({c.width - 1, c.height - 1}).value_or(0) |
                      (c.format == kFormatBgrx ? 0xFF000000 : 0),
                  c.pixel)
            << label;
        // The anchor is put at the centre: for 40x30 it is (20, 15).
        EXPECT_FLOAT_EQ(layer->GetAnchorX(), c.width * 0.5f) << label;
        EXPECT_FLOAT_EQ(layer->GetAnchorY(), c.height * 0.5f) << label;
        // Each lyc on an id replaces that id's records, so only this lyc is left for "a".
        ASSERT_EQ(m_tags->GetRecords().at("a").size(), 1u);
        EXPECT_EQ(m_tags->GetRecords().at("a")[0].GetName(), "lyc");
    }
}

// A mask must load as an 8-bit grey image. A colour file, a missing file and an empty name each
// log the load error once and keep the old layer.
TEST_F(LayerTagsTest, LycMaskMustLoadAsGreyAndAFailedLoadKeepsTheOldLayer) {
    WriteImage("pic.png", 8, 8, kFormatBgra, 0xFF0000FF);
    WriteImage("rule.png", 8, 8, kFormatGrey8, 0x80);
    WriteImage("colour.png", 8, 8, kFormatBgrx, 0xFF808080);
    Tag("lyc", {{"id", "a"}, {"file", "pic"}, {"mask", "rule"}});
    std::shared_ptr<ILayer> masked = m_root->Find("a");
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(masked->GetMask(), nullptr);
    EXPECT_EQ(masked->GetMask()->GetFormat(), kFormatGrey8);
    EXPECT_EQ(m_log, "");

    for (const char* mask : {"colour", "nothing", ""}) {
        m_log.clear();
        Tag("lyc", {{"id", "a"}, {"file", "pic"}, {"mask", mask}});
        EXPECT_EQ(LogCount(kNotLoaded), 1) << mask;
        EXPECT_EQ(m_root->Find("a"), masked) << "the old layer stays when the new one fails: " << mask;
    }
    // A missing file with no width and height also fails, and the records still hold the first lyc
    // with mask "rule".
    Tag("lyc", {{"id", "a"}, {"file", "missing"}});
    EXPECT_EQ(m_root->Find("a"), masked);
    ASSERT_EQ(m_tags->GetRecords().at("a").size(), 1u);
    EXPECT_EQ(m_tags->GetRecords().at("a")[0].GetParameter("mask"), "rule");
}

// While the engine skips toward a target, lyc makes layers without surfaces and never tries to
// load, so even the missing file logs nothing and no surface is in use.
TEST_F(LayerTagsTest, LycDuringADebugSkipMakesAnEmptyLayerAndLoadsNothing) {
    WriteImage("pic.png", 8, 8, kFormatBgra, 0xFF0000FF);
    m_engine->SetDebugSkipTarget(10);
    Tag("lyc", {{"id", "a"}, {"file", "pic"}});
    Tag("lyc", {{"id", "b"}, {"file", "missing"}});
    for (const char* id : {"a", "b"}) {
        std::shared_ptr<ILayer> layer = m_root->Find(id);
        ASSERT_NE(layer, nullptr) << id;
        EXPECT_EQ(layer->GetSurface(), nullptr) << id;
    }
    EXPECT_EQ(m_log, "");
    EXPECT_TRUE(m_tags->GetSurfaceManager()->GetInUseMap().empty());
}

// Records are kept per id. The lyprop run with raw set is not recorded. The container "ui", made
// on the way to "ui.ok", gets its own entry from its lyprop. Deleting "gone" drops its records and
// those of its children, which leaves three ids.
TEST_F(LayerTagsTest, RecordsGrowWithoutTheReplayFlagAndAReplayRebuildsTheTreeWithoutDoublingThem) {
    Tag("lyc", {{"id", "ui.ok"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    Tag("lyc", {{"id", "ui.cancel"}, {"width", "6"}, {"height", "2"}, {"color", "00ff00"}});
    Tag("lyprop", {{"id", "ui.ok"}, {"left", "10"}});
    Tag("lyprop", {{"id", "ui"}, {"top", "20"}});
    Tag("lyevent", {{"id", "ui.ok"}, {"type", "click"}, {"mode", "init"}, {"label", "*ok"}});
    Tag("lyprop", {{"id", "ui.ok"}, {"alpha", "128"}}, true);
    Tag("lyc", {{"id", "gone.x"}, {"width", "1"}, {"height", "1"}, {"color", "ff0000"}});
    Tag("lyprop", {{"id", "gone"}, {"left", "1"}});
    Tag("lyc", {{"id", "gone.y"}, {"width", "1"}, {"height", "1"}, {"color", "ff0000"}});
    Tag("lydel", {{"id", "gone"}});
    const auto records = m_tags->GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at("ui.ok").size(), 3u) << "lyc, lyprop, lyevent; the replayed lyprop is not recorded";
    EXPECT_EQ(records.at("ui.cancel").size(), 1u);
    EXPECT_EQ(records.at("ui").size(), 1u) << "a container made on the way keeps its own changes";

    // A fresh tree rebuilt from the records, as a restored save does.
    Tag("lydel", {{"id", "ui"}});
    EXPECT_TRUE(m_tags->GetRecords().empty());
    ASSERT_EQ(m_root->Find("ui"), nullptr);
    // Replaying records each tag again once, so the records come back equal to the saved copy and
    // are not doubled.
    ReplayLayerRecords(*m_tags, records);
    EXPECT_EQ(m_tags->GetRecords(), records);
    std::shared_ptr<ILayer> ok = m_root->Find("ui.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_FLOAT_EQ(ok->GetLeft(), 10);
    EXPECT_FLOAT_EQ(m_root->Find("ui")->GetTop(), 20);
    EXPECT_TRUE(ok->GetEventHandler(kEventClick));
    ASSERT_NE(m_root->Find("ui.cancel"), nullptr);
    EXPECT_EQ(m_root->Find("ui.cancel")->GetSurface()->GetWidth(), 6);
    EXPECT_EQ(m_log, "");
}

// Presses and releases the primary button over (x, y) in one frame.
struct SClick {
    std::shared_ptr<CPointerState> pointer;
    void operator()(CScene& scene, float x, float y) const {
        pointer->position = {x, y};
        pointer->pressed = pointer->released = true;
        scene.Frame(false);
        pointer->pressed = pointer->released = false;
    }
};

// The sink gets the event kind, the penetration flag and the lyevent tag that set the handler.
TEST_F(LayerTagsTest, LyeventHandsACopyOfItsTagToTheSinkWhenThePointerFires) {
    std::vector<std::tuple<int, bool, std::string, std::string>> fired;
    m_tags->SetEventSink([&](int kind, bool penetration, const CScriptBlock& block) {
        fired.emplace_back(kind, penetration, block.GetParameter("id"), block.GetParameter("label"));
    });
    Tag("lyc", {{"id", "btn"}, {"width", "10"}, {"height", "10"}, {"color", "ff0000"}});
    Tag("lyprop", {{"id", "btn"}, {"left", "20"}, {"top", "20"}});
    Tag("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "init"}, {"label", "*clicked"}});
    Tag("lyevent", {{"id", "btn"}, {"type", "rollover"}, {"mode", "init"}, {"penetration", "1"}, {"label", "*over"}});
    Tag("lyevent", {{"id", "btn"}, {"type", "rollout"}, {"mode", "init"}, {"label", "*out"}});
    Tag("flip", {});
    SClick click{m_pointer};

    // The 10x10 layer at left/top 20 with its anchor at the centre covers about 15 to 24 on each
    // axis, so (5, 5) misses it.
    click(*m_scene, 5, 5); // anchor 5,5 puts the layer at 15..24
    EXPECT_TRUE(fired.empty());
    // Entering and clicking in one frame fires click first, then rollover; only the rollover
    // handler was set with penetration.
    click(*m_scene, 20, 20);
    using E = std::tuple<int, bool, std::string, std::string>;
    EXPECT_EQ(fired,
              (std::vector<E>{E{kEventClick, false, "btn", "*clicked"}, E{kEventRollover, true, "btn", "*over"}}));

    fired.clear();
    // disable silences the handler without removing it; enable brings back the same label.
    Tag("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "disable"}});
    click(*m_scene, 21, 21);
    EXPECT_TRUE(fired.empty());
    Tag("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "enable"}});
    click(*m_scene, 21, 21);
    EXPECT_EQ(fired, (std::vector<E>{E{kEventClick, false, "btn", "*clicked"}}));

    fired.clear();
    // reset removes the click handler. Moving to (0, 0) then fires rollout, which is reported with
    // penetration true although its lyevent set none.
    Tag("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "reset"}});
    click(*m_scene, 22, 22);
    click(*m_scene, 0, 0);
    EXPECT_EQ(fired, (std::vector<E>{E{kEventRollout, true, "btn", "*out"}})) << "rollout always passes on";

    // Renamed: the layer, its records and its handlers go along, and the handed-over tag names the new id.
    fired.clear();
    // Renaming moves the layer, its records and its handlers, and rewrites the id parameter in
    // each record.
    Tag("lyrename", {{"id", "btn"}, {"to", "menu.start"}});
    Tag("flip", {});
    EXPECT_EQ(m_root->Find("btn"), nullptr);
    ASSERT_NE(m_root->Find("menu.start"), nullptr);
    EXPECT_EQ(m_tags->GetRecords().count("btn"), 0u);
    for (const CScriptBlock& recorded : m_tags->GetRecords().at("menu.start"))
        EXPECT_EQ(recorded.GetParameter("id"), "menu.start") << recorded.GetName();
    // The pointer had left, so returning fires rollover; click stays silent since it was reset
    // before the rename.
    click(*m_scene, 20, 20);
    EXPECT_EQ(fired, (std::vector<E>{E{kEventRollover, true, "menu.start", "*over"}}))
        << "click was reset before the rename";

    m_log.clear();
    // Each of the three tags logs the missing-layer line once for an id that does not exist.
    for (const char* tag : {"lyevent", "lyrename", "lydrag"})
        Tag(tag, {{"id", "nothing"}, {"type", "click"}, {"mode", "init"}, {"to", "x"}});
    EXPECT_EQ(LogCount(kNoLayer), 3) << m_log;
}

TEST_F(LayerTagsTest, LydragStartsADragThatFollowsThePointer) {
    std::vector<int> fired;
    m_tags->SetEventSink([&](int kind, bool, const CScriptBlock&) { fired.push_back(kind); });
    Tag("lyc", {{"id", "knob"}, {"width", "10"}, {"height", "10"}, {"color", "ff0000"}});
    Tag("lyprop", {{"id", "knob"}, {"draggable", "1"}, {"dragarea", "0,0,50,40"}});
    Tag("lyevent", {{"id", "knob"}, {"type", "dragin"}, {"mode", "init"}});
    Tag("lyevent", {{"id", "knob"}, {"type", "dragout"}, {"mode", "init"}});
    Tag("flip", {});
    // The button is already held when lydrag runs, and lydrag fires dragin at once.
    m_pointer->position = {100, 100};
    m_pointer->held = true;
    m_scene->Frame(false);
    Tag("lydrag", {{"id", "knob"}});
    EXPECT_EQ(fired, std::vector<int>{kEventDragIn});
    // The pointer moves +30, -10 from where the drag began, so left goes to 30. Top would be -10
    // but is clamped to the drag area's top edge of 0.
    m_pointer->position = {130, 90};
    m_scene->Frame(false);
    std::shared_ptr<ILayer> knob = m_root->Find("knob");
    EXPECT_FLOAT_EQ(knob->GetLeft(), 30);
    EXPECT_FLOAT_EQ(knob->GetTop(), 0) << "clamped to the drag area";
    // Releasing the button ends the drag and fires dragout.
    m_pointer->held = false;
    m_scene->Frame(false);
    EXPECT_EQ(fired, (std::vector<int>{kEventDragIn, kEventDragOut}));
}

// Some lyprop parameters apply only to layers, and a container can take a mask for its
// intermediate render.
TEST_F(LayerTagsTest, LypropLayerOnlyParametersAndTheIntermediateMask) {
    WriteImage("imask.png", 16, 16, kFormatGrey8, 0xFF);
    Tag("lyc", {{"id", "box.a"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    Tag("lyprop", {{"id", "box.a"},
                   {"clickablethreshold", "64"},
                   {"draggable", "1"},
                   {"dragarea", "1\\,2,3,4"},
                   {"visible", "0"},
                   {"colormultiply", "ff8000"},
                   {"shader", "wave"},
                   {"shaderconstant", "amp"},
                   {"amp", "1.5,2"}});
    std::shared_ptr<ILayer> a = m_root->Find("box.a");
    EXPECT_EQ(a->GetClickableThreshold(), 64);
    EXPECT_TRUE(a->GetDraggable());
    // The escaped comma keeps "1\,2" as one field, leaving three values, so the drag area is not
    // set and stays zero.
    EXPECT_TRUE(a->GetDragArea().IsZero()) << "an escaped comma leaves three values";
    EXPECT_FALSE(a->GetVisible());
    EXPECT_EQ(a->GetColorMultiply(), 0xFF8000u);
    EXPECT_EQ(a->GetShader(), "wave");
    // shaderconstant names another parameter of the same tag whose comma list becomes that
    // constant's values.
    EXPECT_EQ(a->GetShaderConstants(), (TShaderConstants{{"amp", {1.5f, 2.0f}}}));
    Tag("lyprop", {{"id", "box.a"}, {"dragarea", "1,2,10,20"}});
    // The four values are left, top, width and height, so the width reads back as 10 and not as an
    // edge.
    EXPECT_EQ(a->GetDragArea(), TRect<float>::FromEdges(1, 2, 10, 20));
    EXPECT_FLOAT_EQ(a->GetDragArea().GetWidth(), 10);

    Tag("lyprop", {{"id", "box"}, {"intermediate_render", "1"}, {"intermediate_render_mask", "imask"}});
    auto box = std::dynamic_pointer_cast<CLayerSet>(m_root->Find("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetIntermediateRender());
    ASSERT_NE(box->GetMask(), nullptr);
    EXPECT_EQ(box->GetMask()->GetWidth(), 16);
    EXPECT_EQ(m_log, "");
    // A mask that fails to load logs once and keeps the old mask; an empty name then clears it.
    Tag("lyprop", {{"id", "box"}, {"intermediate_render_mask", "nothing"}});
    EXPECT_EQ(LogCount(kNotLoaded), 1);
    EXPECT_NE(box->GetMask(), nullptr);
    Tag("lyprop", {{"id", "box"}, {"intermediate_render_mask", ""}});
    EXPECT_EQ(box->GetMask(), nullptr);
}

// A missing shader file logs its own message, which differs from the image-load message.
TEST_F(LayerTagsTest, LyshaderReadsTheFileAndReportsTheCompilerText) {
    std::ofstream(m_dir / "wave.fx") << "float4 main() : COLOR { return 0; }\n";
    Tag("lyshader", {{"id", "wave"}, {"file", "wave.fx"}});
    EXPECT_EQ(m_log, "");
    Tag("lyshader", {{"id", "wave"}, {"file", "none.fx"}});
    EXPECT_EQ(LogCount("指定されたファイルが見つかりません。"), 1) << m_log;

    // A renderer that compiles shaders reports its compiler's text.
    struct CRefusing : CSoftwareRenderer {
        std::string CompileShader(const std::string& source) override { return "line 1: " + source.substr(0, 6); }
    };
    // A second CLayerTags over the same engine and root, with no scene, whose renderer reports
    // compile errors.
    CLayerTags refusing(*m_engine, std::make_shared<CRefusing>(), m_root, nullptr);
    TagLyshader(refusing, CScriptBlock("lyshader", {{"id", "wave"}, {"file", "wave.fx"}}, 1), false);
    EXPECT_EQ(LogCount("シェーダーのコンパイルに失敗しました。\nline 1: float4\n"), 1) << m_log;
}

// get_layer_info writes one layer's properties under a name, or every layer in the tree.
TEST_F(LayerTagsTest, GetLayerInfoWritesOneLayerOrTheWholeTree) {
    Tag("lyc", {{"id", "a"}, {"width", "10"}, {"height", "6"}, {"color", "ff0000"}});
    Tag("lyprop", {{"id", "a"},
                   {"left", "5"},
                   {"top", "-2.5"},
                   {"alpha", "51"},
                   {"xscale", "150"},
                   {"rotate", "-90"},
                   {"layermode", "multiply"},
                   {"colormultiply", "ff8000"},
                   {"shader", "wave"},
                   {"visible", "0"}});
    Tag("lyc", {{"id", "ui.ok"}, {"width", "3"}, {"height", "4"}, {"color", "00ff00"}});
    const auto var = [this](const std::string& name) { return m_engine->GetVariables().GetString(name); };

    Tag("var", {{"system", "get_layer_info"}, {"name", "t.one"}, {"id", "a"}});
    // alpha 51 is written as 51/255 = 0.2; xscale 150 as 1.5; multiply layer mode as 2; colour
    // ff8000 in decimal as 16744448.
    const std::map<std::string, std::string> expected = {
        {"left", "5"},      {"top", "-2.5"},   {"width", "10"},    {"height", "6"},
        {"alpha", "0.2"},   {"xscale", "1.5"}, {"yscale", "1"},    {"rotate", "-90"},
        {"layermode", "2"}, {"negative", "0"}, {"grayscale", "0"}, {"colormultiply", "16744448"},
        {"shader", "wave"}, {"visible", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(var("t.one." + key), value) << key;

    // An unknown id writes nothing, so its variables read back empty.
    Tag("var", {{"system", "get_layer_info"}, {"name", "t.none"}, {"id", "missing"}});
    EXPECT_EQ(var("t.none.left"), "");

    Tag("var", {{"system", "get_layer_info"}, {"name", "t.all"}});
    // The whole tree lists the implicit container "ui" as well, in id order, so there are three
    // entries.
    EXPECT_EQ(var("t.all.size"), "3");
    EXPECT_EQ(var("t.all.0.id"), "a");
    EXPECT_EQ(var("t.all.1.id"), "ui");
    EXPECT_EQ(var("t.all.2.id"), "ui.ok");
    EXPECT_EQ(var("t.all.2.width"), "3");
    EXPECT_EQ(var("t.all.0.shader"), "wave");
    // The map style keys each entry by its id instead of its index.
    Tag("var", {{"system", "get_layer_info"}, {"name", "t.map"}, {"style", "map"}});
    EXPECT_EQ(var("t.map.ui.ok.id"), "ui.ok");
    EXPECT_EQ(var("t.map.ui.ok.height"), "4");
    EXPECT_EQ(m_log, "");

    // The function goes with the tags that registered it.
    auto pending = [] {
        auto names = PendingVarFunctions();
        return std::find(names.begin(), names.end(), "get_layer_info") != names.end();
    };
    EXPECT_FALSE(pending());
    m_tags.reset();
    EXPECT_TRUE(pending());
}

} // namespace

} // namespace orvinta
