#include "gadget/cli/gadcliapi.h"

#include <gtest/gtest.h>

#include "agentview/testsupport/avtestmanager.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/testsupport/socialtest.h"
#include "composite/cpsint.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/write/mappropswrite.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "mission/msnteam.h"

namespace {

class GadgetTest : public MissionWireTest {
protected:
    void SetUp() override {
        MissionWireTest::SetUp();
        AgentSetWorldRect(0, 0, 8192, 8192);
        GadgetCliGetKindCount();  // creates the context and its factories
        views = std::make_unique<AvTestManager>();
    }
    void TearDown() override {
        AgentClear(1);
        views.reset();
        MissionWireTest::TearDown();
    }
    static bool Logged(const std::vector<std::string> &log, const std::string &text) {
        for (const std::string &line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::unique_ptr<AvTestManager> views;
    static void Gadget(uint32_t id, std::initializer_list<CharTestValue> values) {
        CharTestRecord record = CharTestEncodeRecv(g_gadgetRecvDefs, id, values);
        for (const MsgRecvDef &d : g_gadgetRecvDefs) {
            if (d.cmds[0] == id) {
                EXPECT_EQ(d.dispatch(record.data(), nullptr), 1);
            }
        }
    }
    // A modifiable 4x4 texture of one colour, as a map prop's team texture.
    static HGrTexture TeamTexture(uint32_t argb) {
        const Coord2u dims{4, 4};
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            static_cast<uint32_t *>(bits[0])[i] = argb;
        return GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1,
                               GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    }
    static uint32_t Texel(HGrTexture texture) {
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(texture, 0, &bits, &format, &dims);
        return bits ? static_cast<uint32_t *>(bits)[5] : 0;
    }
    static void Enter(uint32_t agent, uint32_t kind) {
        AgentTestEnter e;
        e.agent = agent;
        e.def = KS_AGENTDEF_GADGET;
        e.serverWord = kind;
        AgentTestDispatch(AgentTestEnterRecord(e));
        AgentUpdate(0);
    }
};

TEST_F(GadgetTest, KindsAndGadgetsDriveTheirViewsUnlessTheKindHasNone) {
    Gadget(266, {2, 0x1234, 0, 150, u"Lever"});
    Gadget(266, {1, 0x1111, 0, 100, u""});
    EXPECT_EQ(GadgetCliGetKindCount(), 3u);
    EXPECT_EQ(GadgetCliGetKind(2).scalePercent, 150u);
    EXPECT_EQ(GadgetCliGetKind(1).name, nullptr);
    Enter(10, 2);
    Gadget(267, {2});  // later gadgets of kind 2 have no view
    Enter(11, 2);
    CGadgetView *view = AvTestManager::Gadget(10);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvTestManager::Gadget(11), nullptr);
    EXPECT_EQ(view->m_gadgetData, 2u);
    EXPECT_EQ(AvGadgetGetType(10), 0u);
    EXPECT_FLOAT_EQ(view->m_scale, 1.5f);
    EXPECT_EQ(std::u16string(GadgetCliGetName(11)), u"Lever");
    Gadget(278, {11, u""});  // an empty name leaves the kind's
    EXPECT_EQ(std::u16string(GadgetCliGetName(11)), u"Lever");
    Gadget(278, {11, u"Old lever"});
    EXPECT_EQ(std::u16string(GadgetCliGetName(11)), u"Old lever");

    for (uint32_t agent : {10u, 11u}) {
        Gadget(280, {agent, 0x21});  // on, and unselectable
        if (agent == 10) {
            EXPECT_EQ(view->m_viewFlags & (GADGET_FLAG_ACTIVATING | GADGET_FLAG_UNSELECTABLE),
                      GADGET_FLAG_ACTIVATING | GADGET_FLAG_UNSELECTABLE);
        }
        Gadget(280, {agent, 0x20});  // off; bit 5 unchanged
        if (agent == 10) {
            EXPECT_EQ(view->m_viewFlags & (GADGET_FLAG_ACTIVATING | GADGET_FLAG_UNSELECTABLE),
                      GADGET_FLAG_UNSELECTABLE);
        }
        Gadget(272, {agent});
        Gadget(277, {agent, 3});
    }
    // The launch waits for its execute moment.
    ASSERT_NE(view->m_triggers.Head(), nullptr);
    EXPECT_EQ(view->m_triggers.Head()->m_code, GADGET_TRIGGER_EFFECT);
    EXPECT_TRUE(Logged(Log(), "Gadget lacks launch animation"));
    Gadget(280, {10, 0x0});
    EXPECT_FALSE(view->m_viewFlags & GADGET_FLAG_UNSELECTABLE);
    Gadget(280, {99, 1});  // not an agent
    AgentTestDispatch(AgentTestMessage(AGENT_MSG_LEAVE, {10}));
    AgentTestDispatch(AgentTestMessage(AGENT_MSG_LEAVE, {11}));
    AgentUpdate(0);
    EXPECT_EQ(AvTestManager::Gadget(10), nullptr);
}

TEST_F(GadgetTest, PropMessagesReachKnownPropsAndABadAnimationRowIsDropped) {
    // Prop 4 is the map's first prop (path plane 1).
    MapTestReloadDefault();
    MapwPropsInstall(MapGetCurrent(), 1, {{4, 0}});
    MapTestPath planes;
    MapRect rect;
    planes.planes = {MapTestPathPlane{0, *MapGetRect(&rect)}};
    ASSERT_TRUE(MapTestSetPath(planes));
    // A door of prop 4 that blocks sight only in state 2.
    ASSERT_TRUE(MapTestSetSight(MapwSightBoxesChunk({{{100, -10, -10}, {110, 10, 10}, 0x8 | 0x2, 4}})));
    const auto blocked = [] {
        float t = 0;
        return MapSightTest(MathVec3{0, 0, 0}, MathVec3{200, 0, 0}, 0x8, &t, 0);
    };
    EXPECT_FALSE(blocked());
    Gadget(273, {4, 13, 3});
    Gadget(273, {4, 25, 0});
    Gadget(273, {5, 1, 0});  // no such prop
    Log();
    Gadget(273, {4, 26, 0});
    Gadget(273, {4, 255, 0});
    EXPECT_EQ(Log().size(), 2u);
    // Team colour 3's adjustment lands in the props' colour table; colour 0
    // takes it off again.
    const CProps *props = MapGetCurrent()->props;
    const IProps::Prop *prop = props->propArray[0];
    Gadget(274, {4, 3});
    ASSERT_NE(prop->colorAdjust, 0u);
    const float *shift = ConstColorGetTeamColorInfo(3).shift;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(props->colorAdjust[prop->colorAdjust].values[i], shift[i]) << i;
    Gadget(274, {4, 0});
    EXPECT_EQ(prop->colorAdjust, 0u);
    Gadget(274, {4, 3});
    Gadget(274, {5, 5});  // no such prop
    EXPECT_EQ(props->colorAdjust.Count(), 2u);
    // Path and sight: layer 0 disabled (the path has no other layers),
    // sight states of bits 0, 1 and 2.
    Gadget(276, {4, 0x4, 0x7});
    // The last animation the prop was given, kept for its model.
    EXPECT_EQ(prop->sequenceId, 0x4312F307u);
    EXPECT_EQ(prop->sequenceParam, 0u);
    EXPECT_EQ(MapGetCurrent()->path->planeFlags[1], PATH_PLANE_CLOSED);
    // Bits 0 and 1 clear set state 1, bit 2 set state 2, the last one given.
    EXPECT_TRUE(blocked());
    Gadget(276, {4, 0x0, 0x1});
    EXPECT_FALSE(blocked());
}

TEST_F(GadgetTest, DialogTextIsCollectedUntilItsBodyIsShown) {
    // Machine words: speaker kind 0, the agent, the text.
    Listen({{UI_MSG_DIALOG_BODY, 6}});
    Gadget(271, {7});
    Gadget(270, {u"Pull the "});
    Gadget(270, {u"lever."});
    Gadget(271, {8});
    std::vector<SocialNotice> heard = frame->Take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].words[0] | heard[0].words[1], 0u);
    EXPECT_EQ(heard[0].words[2], 7u);
    EXPECT_EQ(heard[0].words[4] | heard[0].words[5], 0u);  // nothing collected: a null text
    EXPECT_EQ(heard[1].words[2], 8u);
    EXPECT_NE(heard[1].words[4] | heard[1].words[5], 0u);
}

TEST_F(GadgetTest, TeamTexturesTakeTheGuildEmblemOrTheTeamColour) {
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    ASSERT_TRUE(Send({Msg(435, {4, 0xAA, 0x6, 2, 0, u"Guild"}), Msg(435, {5, 0xBB, 0, 3, 0, u"Plain"}),
                      Msg(436, {4, 9, 8, 7, 6, 5, 4, 3, 1, 2, u"Ash", u"ASH"})}));
    // Team 0xAA has an emblem, 0xBB only its colour; 0xCC is unknown.
    const uint32_t plain = 0xFF806040u;
    HGrTexture emblem = TeamTexture(plain), colour = TeamTexture(plain), unknown = TeamTexture(plain);
    GadgetCliTeamTexture(emblem, 0xAA, 1);
    GadgetCliTeamTexture(colour, 0xBB, 1);
    GadgetCliTeamTexture(unknown, 0xCC, 1);  // logged, left alone
    GrTextureUpdateFrame();                  // runs whatever the budget queued
    EXPECT_EQ(Texel(unknown), plain);
    // The team colour's shift, applied to the texture itself.
    const float *shift = ConstColorGetTeamColorInfo(MissionCliPartyGetTeamColor(MissionCliPartyFind(0xBB, 0))).shift;
    HGrTexture reference = TeamTexture(plain);
    GrTextureLimitModifications(false);
    GrTextureAdjust(reference, shift[0], shift[1], shift[2], shift[3], shift[4]);
    GrTextureLimitModifications(true);
    EXPECT_NE(Texel(colour), plain);
    EXPECT_EQ(Texel(colour), Texel(reference));
    // The guild's cape (background 9, trim 8, emblem colour 7, shape 6, trim
    // 5, emblem 4, pattern 3) is painted in: its shape's file is asked for.
    const std::string cape = "Composite texture file " + std::to_string(ConstGuildGetTabardShape(6)) + " missing.";
    bool logged = false, painted = false;
    for (const std::string &line : Log()) {
        logged |= line.find("Team texture of unknown team 204 left as it is") != std::string::npos;
        painted |= line.find(cape) != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(painted);
    for (HGrTexture t : {emblem, colour, unknown, reference})
        GrTextureClose(t);
    CompositeTextureCacheClear();  // no composite holds the cache here
    // Message 275 hands the prop's team texture to the procedure with the
    // team it names, and takes it off with 0.
    MapTestReloadDefault();
    MapwPropsInstall(MapGetCurrent(), 1, {{4, 0}});
    const CProps *props = MapGetCurrent()->props;
    const IProps::Prop *prop = props->propArray[0];
    Gadget(275, {4, 0xBB});
    ASSERT_NE(prop->blitCallback, 0u);
    EXPECT_EQ(props->blitCallbacks[prop->blitCallback].callback, GadgetCliTeamTexture);
    EXPECT_EQ(props->blitCallbacks[prop->blitCallback].parameter, 0xBBu);
    Gadget(275, {4, 0});
    EXPECT_EQ(prop->blitCallback, 0u);
}

// A team without a party in this game (server data) leaves the gadget's
// colours as they are.
TEST_F(GadgetTest, PartyColoursOfATeamWithoutAPartyAreLoggedAndLeftAlone) {
    Gadget(266, {1, 0x1235, 0x2, 100, u"Catapult"});
    Enter(12, 1);
    EXPECT_EQ(AvGadgetGetType(12), 0x2u);
    EXPECT_TRUE(AvTestManager::Gadget(12)->MatchesFilter(AV_VIEW_GADGET, nullptr));
    ASSERT_TRUE(Send({Msg(435, {5, 0xBB, 0, 3, 0, u"Plain"})}));
    Gadget(279, {12, 0xBB});  // not a game map: no party
    EXPECT_TRUE(Logged(Log(), "names no party"));
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    Gadget(279, {12, 0xBB});
    EXPECT_FALSE(Logged(Log(), "names no party"));
    ASSERT_NE(AvTestManager::Gadget(12), nullptr);
}

}  // namespace
