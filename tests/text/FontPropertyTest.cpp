// Text attributes: tag parameters, the string form, save ids; the font tags through the engine.
#include "encoding/Encoding.h"
#include "engine/EngineFixture.h"
#include "save/CSerializer.h"
#include "text/CFontProperty.h"
#include "text/FontTags.h"

#include <algorithm>

#include <bit>

namespace orvinta {
namespace {

// Starts from a default CFontProperty and applies one font tag built from the given parameters.
CFontProperty Parsed(CScriptBlock::TParameters parameters) {
    CFontProperty p;
    p.ParseParams(CScriptBlock("font", std::move(parameters)));
    return p;
}

// Each case parses one tag and tests the stored values with a predicate. Alpha is divided by 255
// and scales by 100 (150 gives 1.5). Colours are hex with or without 0x, and an unreadable one
// gives 0. Numbers take their leading numeric part ("12.5px" gives 12.5, "abc" gives 0). Unknown
// layer mode or align words leave the defaults, normal and left.
TEST(CFontProperty, TagParametersBecomeStoredValues) {
    struct TCase {
        CScriptBlock::TParameters parameters;
        std::function<bool(const CFontProperty&)> holds;
        const char* what;
    };
    const TCase cases[] = {
        {{{"alpha", "128"}}, [](const CFontProperty& p) { return p.alpha == 128.0f / 255.0f; }, "alpha / 255"},
        {{{"xscale", "150"}, {"entireyscale", "50"}},
         [](const CFontProperty& p) { return p.xScale == 1.5f && p.entireYScale == 0.5f; },
         "scales / 100"},
        {{{"color", "0x80ff0000"}, {"shadowcolor", "ff00"}, {"outlinecolor", "zz"}},
         [](const CFontProperty& p) { return p.color == 0x80FF0000 && p.shadowColor == 0xFF00 && p.outlineColor == 0; },
         "hex colours, bad ones 0"},
        {{{"left", "12.5px"}, {"top", "abc"}, {"size", "30"}},
         [](const CFontProperty& p) { return p.left == 12.5f && p.top == 0 && p.size == 30; },
         "C number rules"},
        {{{"layermode", "screen"}, {"align", "equalize"}},
         [](const CFontProperty& p) { return p.layerMode == kLayerModeScreen && p.align == kAlignEqualize; },
         "words"},
        {{{"layermode", "overlay"}, {"align", "middle"}},
         [](const CFontProperty& p) { return p.layerMode == kLayerModeNormal && p.align == kAlignLeft; },
         "unknown words ignored"},
        {{{"style", "bold,italic"}},
         [](const CFontProperty& p) { return p.style == 0x18 && p.shadow == 0 && p.outline == 0; },
         "bold italic"},
        {{{"style", "outline_shadow"}, {"shadow", "5"}},
         [](const CFontProperty& p) {
             // outline_shadow sets no style bit. It sets all four widths to 1, overriding the
             // shadow=5 that comes after it in the same tag.
             return p.style == 0 && p.shadow == 1 && p.outline == 1 && p.rubyShadow == 1 && p.rubyOutline == 1;
         },
         "outline_shadow sets all four widths"},
        {{{"style", "underline,single"}, {"outline", "3"}, {"rubyshadow", "2"}},
         [](const CFontProperty& p) { return p.style == kTextUnderline && p.outline == 0 && p.rubyShadow == 0; },
         "single clears the widths"},
        {{{"vertical", "2"}, {"hung", "0"}, {"anchorcenter", "x"}},
         [](const CFontProperty& p) { return p.vertical && !p.hung && !p.anchorCenter; },
         "integer flags"},
        {{{"face", "\x82\x6c"}, {"overflow", "1"}},
         [](const CFontProperty& p) { return p.face == "\x82\x6c" && p.rubyFace == kDefaultFace && p.overflow == 1; },
         "text and overflow"},
    };
    // Each case starts from a fresh default property, so no case sees values left by another.
    for (const TCase& c : cases)
        EXPECT_TRUE(c.holds(Parsed(c.parameters))) << c.what;
    // A second tag changes only the attributes it names, so the bold style survives a tag that
    // sets only the size.
    CFontProperty kept = Parsed({{"style", "bold"}});
    kept.ParseParams(CScriptBlock("font", {{"size", "10"}}));
    EXPECT_EQ(kept.style, uint32_t{kTextBold}); // absent parameters keep their values
}

TEST(CFontProperty, StringFormListsEveryAttributeInOrder) {
    // The default string fixes the attribute order and the defaults: 640 by 480, alpha 255, size
    // 24, ruby size 8. Colours print as 0x with uppercase hex and no padding, so black is 0x0. The
    // style field is empty.
    EXPECT_EQ(CFontProperty().ToString(),
              "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
              "alpha,255,rotate,0,size,24,shadow,0,outline,0,rubysize,8,rubyshadow,0,rubyoutline,0,spacetop,0,"
              "spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,overflow,0,entirexscale,100,entireyscale,100,"
              "xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,outlinecolor,0x0,face,\x82\x6c\x82\x72 "
              "\x83\x53\x83\x56\x83\x62\x83\x4e,rubyface,\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e,"
              "anchorcenter,1,visible,1,vertical,0,hung,1,layermode,normal,align,left,style,");
    // The parameters are given in a different order from the printed form, so the checks below
    // show that ToString uses its own fixed order.
    const CFontProperty p = Parsed({{"alpha", "128"},
                                    {"left", "0.1"},
                                    {"xscale", "33"},
                                    {"style", "strikeout,bold"},
                                    {"layermode", "multiply"},
                                    {"align", "center"},
                                    {"color", "123abc"}});
    const std::string text = p.ToString();
    for (const char* part :
         {",alpha,128,", ",left,0.1,", ",xscale,33,", ",color,0x123ABC,", ",layermode,multiply,", ",align,center,"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // Style flags print in a fixed order whatever the tag's order: bold before strikeout. The
    // comma between them is escaped with a backslash so it does not split the comma-separated
    // list.
    EXPECT_TRUE(text.ends_with(",style,bold\\,strikeout")) << text;
    // A layer mode with no word is left out of the string entirely rather than printed as a
    // number.
    CFontProperty odd;
    odd.layerMode = 3; // no word for this mode
    EXPECT_EQ(odd.ToString().find("layermode"), std::string::npos);
}

// Every attribute is set away from its default, then serialized and read into a fresh property
// that must compare equal. A second reader then fetches fields by numeric id: 20 size, 37 shadow,
// 36 overflow, 25 colour, 16 alpha, 1 face.
TEST(CFontProperty, SerializationRoundTripsUnderTheTableIds) {
    CFontProperty p = Parsed({{"left", "1.5"},
                              {"top", "-2"},
                              {"width", "300"},
                              {"height", "100"},
                              {"entireanchorx", "3"},
                              {"entireanchory", "4"},
                              {"anchorcenter", "0"},
                              {"entirealpha", "51"},
                              {"entirexscale", "120"},
                              {"entireyscale", "80"},
                              {"entirerotate", "45"},
                              {"layermode", "add"},
                              {"visible", "0"},
                              {"alpha", "102"},
                              {"xscale", "90"},
                              {"yscale", "110"},
                              {"rotate", "-30"},
                              {"face", "a"},
                              {"rubyface", "b"},
                              {"size", "31"},
                              {"shadow", "2"},
                              {"outline", "3"},
                              {"rubysize", "9"},
                              {"rubyshadow", "1"},
                              {"rubyoutline", "1"},
                              {"spacetop", "5"},
                              {"spacemiddle", "6"},
                              {"spacebottom", "7"},
                              {"kerning", "0.5"},
                              {"rubykerning", "-1"},
                              {"color", "ff112233"},
                              {"shadowcolor", "445566"},
                              {"outlinecolor", "778899"},
                              {"align", "right"},
                              {"style", "italic,underline"},
                              {"vertical", "1"},
                              {"hung", "0"},
                              {"overflow", "1"}});
    CSerializer out;
    p.Serialize(out);
    const CMemory data = out.GetData();
    CSerializer in;
    // Open and the Read calls return false on success, the same convention as Select elsewhere.
    ASSERT_FALSE(in.Open(data));
    CFontProperty back;
    back.Deserialize(in);
    EXPECT_EQ(back, p);
    // A few ids read directly, as a reader of the save data would.
    CSerializer ids;
    ASSERT_FALSE(ids.Open(data));
    int32_t size = 0, shadow = 0, overflow = 0;
    // Alpha is stored as the bit pattern of the float 102/255, so it is read as an unsigned
    // integer and bit_cast back before comparing.
    uint32_t color = 0, alphaBits = 0;
    std::string face;
    EXPECT_FALSE(ids.ReadInt(20, size));
    EXPECT_FALSE(ids.ReadInt(37, shadow));
    EXPECT_FALSE(ids.ReadInt(36, overflow));
    EXPECT_FALSE(ids.ReadUInt(25, color));
    EXPECT_FALSE(ids.ReadUInt(16, alphaBits));
    EXPECT_FALSE(ids.ReadString(1, face));
    EXPECT_EQ(size, 31);
    EXPECT_EQ(shadow, 2);
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(color, 0xFF112233u);
    EXPECT_EQ(std::bit_cast<float>(alphaBits), 102.0f / 255.0f);
    EXPECT_EQ(face, "a");
}

// Fixture that wires a CFontTags into the engine's tag table after setting ini.DebugLevel to 3. It
// keeps the name of every block the tags pass to the block sink, in order.
class FontTags : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetTextMode(Utf8); // log lines arrive as UTF-8
        CDynamicVariables::Instance().SetValue("ini.DebugLevel", int32_t(3));
        m_tags = std::make_unique<CFontTags>(*m_engine);
        RegisterFontTags(m_engine->GetTagTable(), *m_tags);
        m_tags->SetBlockSink([this](const std::string&, const CScriptBlock& b) { m_recorded.push_back(b.GetName()); });
    }
    void TearDown() override {
        // m_tags was built from *m_engine, so it is released before the fixture tears the engine
        // down.
        m_tags.reset();
        EngineFixture::TearDown();
    }
    // The script becomes main.iet, so the tags run when the engine boots.
    void Run(const std::string& script) {
        m_files["main.iet"] = script;
        Boot(2);
        m_tags->SetCurrentName(m_tags->GetCurrentName()); // the layer the tags acted on
    }
    CFontTags::SLayerText& Layer() { return m_tags->GetLayer(""); }

    std::unique_ptr<CFontTags> m_tags;
    std::vector<std::string> m_recorded;
};

// Each [font] pushes an entry and [/font] pops one. After two pushes and a pop, the stack holds
// the default and the size 30 entry. record shows the top: size 30 with the default white, not the
// popped red. All three tags reach the sink, in order.
TEST_F(FontTags, FontPushesAndSlashFontPops) {
    Run("[font size=30][font color=ff0000][/font]\n");
    EXPECT_EQ(Layer().stack.size(), 2u);
    EXPECT_EQ(Layer().record.size, 30);
    EXPECT_EQ(Layer().record.color, 0x00FFFFFFu);
    EXPECT_EQ(m_recorded, (std::vector<std::string>{"font", "font", "/font"}));
}

// stack=0 overwrites the top entry instead of pushing. [/font] then removes the size 40 entry,
// leaving only the default at size 24.
TEST_F(FontTags, StackZeroReplacesTheTopSoSlashFontPopsPastIt) {
    Run("[font size=30][font size=40 stack=0][/font]\n");
    EXPECT_EQ(Layer().stack.size(), 1u);
    EXPECT_EQ(Layer().record.size, 24);
}

// With only the default on the stack, [/font] logs the unmatched-tag message once and keeps the
// default.
TEST_F(FontTags, UnmatchedSlashFontReportsAndKeepsTheStack) {
    Run("[/font]\n");
    EXPECT_EQ(Layer().stack.size(), 1u);
    EXPECT_EQ(LogCount("対になるfontタグが見つかりません。"), 1);
}

// fontdefault changes the bottom entry; fontinit drops every pushed entry back to it, keeping size
// 18 and the bold style.
TEST_F(FontTags, FontinitRestartsFromTheDefault) {
    Run("[fontdefault size=18 style=bold][font size=40][font size=50][fontinit]\n");
    EXPECT_EQ(Layer().stack.size(), 1u);
    EXPECT_EQ(Layer().record.size, 18);
    EXPECT_EQ(Layer().stack.back().style, uint32_t{kTextBold});
    // A layer first used after fontdefault starts from the changed default.
    EXPECT_EQ(m_tags->GetLayer("other").record.size, 18);
}

TEST_F(FontTags, ScetweenFillsAndEmptiesTheNamedLists) {
    // Only mode=add appends, and init=1 empties the named list, so the out list ends empty after
    // its two adds. Values are normalised: alpha -255 becomes -1.0 and entirexscale 50 becomes
    // 0.5. msec sets the time like time does. Ease names become numbers, 31 when none is given.
    // backlog_up_in goes to the backlog lists, not the layer's.
    Run("[scetween mode=add type=in param=alpha diff=-255 time=300 delay=30]"
        "[scetween mode=add type=hide param=entirexscale diff=50 msec=100 ease=easeout_bounce randomdelay=1]"
        "[scetween mode=add type=backlog_up_in param=top diff=10 ease=none]"
        "[scetween type=out param=left diff=10]"       // no mode=add: nothing
        "[scetween mode=add type=sideways param=left]" // unknown list: nothing
        "[scetween mode=add type=out param=spin time=5][scetween mode=add type=out param=left][scetween init=1 "
        "type=out]\n");
    const auto& in = Layer().tweens[CFontTags::kListIn];
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].param, kTweenAlpha);
    EXPECT_FLOAT_EQ(in[0].diff, -1.0f);
    EXPECT_EQ(in[0].time, 300);
    EXPECT_EQ(in[0].delay, 30);
    EXPECT_EQ(in[0].ease, 31);
    EXPECT_FALSE(in[0].out);
    const auto& hide = Layer().tweens[CFontTags::kListHide];
    ASSERT_EQ(hide.size(), 1u);
    EXPECT_TRUE(hide[0].entire);
    EXPECT_EQ(hide[0].param, kTweenXScale);
    EXPECT_FLOAT_EQ(hide[0].diff, 0.5f);
    EXPECT_EQ(hide[0].time, 100);
    EXPECT_EQ(hide[0].ease, 29);
    EXPECT_TRUE(hide[0].randomDelay);
    EXPECT_TRUE(hide[0].out);
    const auto& up = m_tags->GetBacklogTweens()[CFontTags::kBacklogUpIn];
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].ease, 0);
    EXPECT_TRUE(Layer().tweens[CFontTags::kListOut].empty());
}

} // namespace
} // namespace orvinta

namespace orvinta {
namespace {

// get_font fills an array variable: name.size holds the count and name.0, name.1 and so on hold
// the families in the engine's encoding, here Shift_JIS. monospace=1 keeps fixed-pitch families
// only, and vertical=1 gives an empty list.
TEST_F(FontTags, GetFontListsInstalledJapaneseFamiliesInTheEngineEncoding) {
    SetTextMode(Sjis);
    Run("[var system=get_font name=t.all][var system=get_font name=t.mono monospace=1]"
        "[var system=get_font name=t.vert vertical=1]\n");
    // Reads an array back by looping up to the count stored in name.size.
    const auto list = [this](const std::string& name) {
        std::vector<std::string> out;
        for (int i = 0; i < std::atoi(Var(name + ".size").c_str()); ++i)
            out.push_back(Var(name + "." + std::to_string(i)));
        return out;
    };
    const std::vector<std::string> all = list("t.all"), mono = list("t.mono");
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (const char* utf8 : {"IPAGothic", "IPAゴシック", "IPAPMincho", "VL Gothic"})
        EXPECT_NE(std::find(all.begin(), all.end(), Utf8ToSjis(utf8)), all.end()) << utf8;
    EXPECT_EQ(std::find(all.begin(), all.end(), "Liberation Sans"), all.end());
    EXPECT_NE(std::find(mono.begin(), mono.end(), "IPAGothic"), mono.end());
    EXPECT_EQ(std::find(mono.begin(), mono.end(), "IPAPGothic"), mono.end());
    EXPECT_EQ(Var("t.vert.size"), "0");
}

} // namespace
} // namespace orvinta
