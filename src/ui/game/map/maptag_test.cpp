// Location tags: the image stacks chosen by type, world, progress, faction
// and hover; the tag's children, modes and name colour.
#include "ui/game/map/maptag.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/charcliquest.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

using Tokens = std::vector<LocationImageToken>;

// The image index of these plain tokens is the hover flag: L(7) is list 7 at rest and L(7, 1) the
// same list under the mouse. Neither pulses; the tokens that do are written with T.
LocationImageToken L(uint32_t list, uint32_t h = 0) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, h, 0};
}
LocationImageToken T(uint32_t list, uint32_t image, uint32_t pulse) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, pulse};
}
// Both fill tokens carry list index 58, one past the real lists 0 to 57, so the token type alone
// tells background and emblem apart.
constexpr LocationImageToken FILL_BACKGROUND = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, 58, 0, 0};
constexpr LocationImageToken FILL_EMBLEM = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, 58, 0, 0};

// Copies the tokens into a vector so that a case can compare the whole stack with ==. Order counts
// in that comparison, because a later token is drawn over an earlier one.
Tokens Collect(uint32_t mission, uint32_t mode, uint32_t hover) {
    TArray<LocationImageToken> tokens{16};
    LocationIconCollect(mission, mode, hover, &tokens);
    return Tokens(tokens.Ptr(), tokens.Ptr() + tokens.Count());
}

// Readable form of a stack for failure messages, in field order: type, list, image, pulse. T(8, 0,
// 1) prints as {3,8,0,1}.
std::string Show(const Tokens &tokens) {
    std::string s;
    for (const LocationImageToken &t : tokens)
        s += "{" + std::to_string(t.imageTokenType) + "," + std::to_string(t.imageListIndex) + "," +
             std::to_string(t.imageIndex) + "," + std::to_string(t.pulse) + "}";
    return s;
}

// Gives each test a graphics device, a client character world, a wire to feed it messages and a
// mission table to edit. A test that stores its frame in m_frame leaves the destruction to
// TearDown.
class MapTagTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_client = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        CharCliQuestInstall();
        m_saved = MissionCliContextGet()->missionId;
        // MISSIONS is one past the last mission id, so none of the placed locations is the mission
        // the client stands in. TearDown puts the old value back because the context outlives the
        // fixture.
        MissionCliContextGet()->missionId = MISSIONS;
    }
    void TearDown() override {
        // The frame goes first, while the device and the client state it was created with still
        // exist.
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        MissionCliContextGet()->missionId = m_saved;
        m_wire.reset();
        m_client.reset();
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        FrameTest::TearDown();
    }
    // A location of the world and type, placed and unlocked.
    ConstMission &Place(uint32_t id, uint32_t world, uint32_t type) {
        // The table entry is edited in place and returned, so a test can go on to set flags or
        // mapDisplayState. The bit set at the end is what unlocks the location; the test for a
        // locked one clears it again.
        ConstMission &m = m_world.Mission(id);
        m.world = world;
        m.type = type;
        m.mapX = 100 + int32_t(id);
        m.mapY = 200;
        m.nameId = 687;
        m.locationBit = MISSION_LOCATION_BIT_NONE;
        CharCliMissionBits4()->BitArraySetBit(id);
        return m;
    }
    // The bit sets stand for two stages: with neither the location counts as unfinished and
    // pulses, with the first alone it shows completion pictures, and with both it shows a fuller
    // set.
    static void Progress(uint32_t id, bool first, bool second) {
        if (first)
            CharCliMissionBits0()->BitArraySetBit(id);
        if (second)
            CharCliMissionBits1()->BitArraySetBit(id);
    }
    void ActiveQuest(uint32_t mission) {
        // The quest id 7 in the message must match the id made active below, and the mission field
        // ties that quest to the location under test.
        ASSERT_TRUE(m_wire->Send(CharTestRecv(73, {7, CharCliTestBits(1), CharCliTestBits(2), 0, mission, 0, u"name",
                                                  u"log", u"t3", 4})));
        CharCliQuestSetActive(7);
        // Takes away what has been sent up to here, so that it does not linger in the client
        // world.
        m_client->TakeSent();
    }

    CMapTestWorld m_world;
    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CharTestWire> m_wire;
    HGrDevice m_device = nullptr;
    FrameId m_frame = 0;
    uint32_t m_saved = 0;
};

// Each case expects an exact stack, lowest picture first. Mission 31 differs from 30 in having no
// faction, which removes both fill tokens; 32 has no progress bits, so a pulsing picture of list
// 17 takes the place of lists 18 and 19.
TEST_F(MapTagTest, TokensFollowTypeWorldProgressAndFaction) {
    Place(12, 0, 5);
    Place(13, 0, 5);
    Place(20, 0, 5);
    Progress(20, true, true);
    Place(21, 0, 4);
    Place(22, 0, 3);
    Place(30, 2, 5).mapDisplayState = 0;
    Progress(30, true, false);
    Place(31, 2, 5).mapDisplayState = MAP_FACTION_NONE;
    Progress(31, true, false);
    Place(32, 2, 6).mapDisplayState = 1;
    Place(40, 0, 5).flags = MAP_MISSION_FLAG_NEVER_LOCKED;
    Place(374, 0, 5).flags = MAP_MISSION_FLAG_SUCCESSOR;
    Place(50, 4, 5);
    Place(51, 7, 5);
    struct Case {
        const char *name;
        uint32_t mission, mode, hover;
        Tokens want;
    } cases[] = {
        // Compact: image (first + id mod range) of list 1, list 2 pulsing over it while unfinished.
        {"compact 12", 12, 1, 0, {T(1, 2, 0), T(2, 2, 1)}},
        {"compact 13", 13, 1, 0, {T(1, 3, 0), T(2, 3, 1)}},
        {"unfinished mission", 12, 0, 0, {L(7), T(8, 0, 1)}},
        {"completed twice", 20, 0, 1, {T(10, 0, 0), T(9, 0, 0), L(7, 1)}},
        {"guild hall hovered", 21, 0, 1, {L(0, 1)}},
        {"unknown type", 22, 0, 0, {{IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 0, 0}}},
        {"unknown type hovered", 22, 0, 1, {{IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 1, 0}}},
        {"faction world, owned, progress 2", 30, 0, 0, {L(16), FILL_BACKGROUND, FILL_EMBLEM, T(18, 0, 0), T(19, 0, 0)}},
        {"faction world, contested", 31, 0, 0, {L(16), T(18, 0, 0), T(19, 0, 0)}},
        {"faction world, unfinished", 32, 0, 0, {L(16), FILL_BACKGROUND, FILL_EMBLEM, T(17, 0, 1)}},
        {"reached by ports", 40, 0, 0, {L(3)}},
        {"reached by ports, compact", 40, 1, 0, {L(4)}},
        {"successor stand-in", 374, 0, 0, {T(25, 0, 0), L(26)}},
        {"successor stand-in, compact", 374, 1, 0, {T(27, 0, 0), L(28)}},
        {"fourth world", 50, 0, 0, {L(30), T(24, 0, 1)}},
        {"world without a set", 51, 0, 0, {{IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 0, 0}}},
        {"beyond the table", MISSIONS, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tokens got = Collect(c.mission, c.mode, c.hover);
        EXPECT_EQ(got, c.want) << Show(got);
    }
}

TEST_F(MapTagTest, ResolvedTokensTakeTheirListsSizesAndRefuseOthers) {
    // Creating an icon is what builds the shared image lists, so it must come before the resolves
    // below; the test does nothing else with the frame.
    m_frame = FrameCreate(root, 0, 1, GmMapLocationIconProc, 5, nullptr);
    ASSERT_EQ(LocationImageListCount(), LOCATION_IMAGE_LISTS);
    LocationImageProperties p;
    ASSERT_TRUE(LocationImageResolve(T(22, 1, 0), 5, false, &p));
    EXPECT_EQ(p.size[0], 64);
    EXPECT_EQ(p.anchor[0], 32);
    EXPECT_EQ(p.insets[0], 7);
    EXPECT_EQ(p.insets[1], 2);
    ASSERT_TRUE(LocationImageResolve(T(1, 15, 0), 5, false, &p));
    EXPECT_EQ(p.size[0], 32);
    EXPECT_EQ(p.anchor[1], 2);
    // Single lists hold one picture; a token past a list's end names nothing.
    EXPECT_FALSE(LocationImageResolve(T(8, 1, 0), 5, false, &p));
    EXPECT_FALSE(LocationImageResolve(T(58, 0, 0), 5, false, &p));
    EXPECT_FALSE(LocationImageResolve({7, 0, 0, 0}, 5, false, &p));
    // A fill token is resolved by its type, so index 58 is accepted here although the image list
    // token with the same index was refused just above.
    ASSERT_TRUE(LocationImageResolve(FILL_EMBLEM, 5, true, &p));
    EXPECT_EQ(p.size[0], 24);
    EXPECT_EQ(p.material, nullptr);  // no guild holds it
    ASSERT_TRUE(LocationImageResolve({IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 1, 0}, 5, false, &p));
    EXPECT_EQ(p.size[1], 64);
}

TEST_F(MapTagTest, TagShowsNameAndIconAndSwitchesToTheCompactLook) {
    Place(12, 0, 5);
    m_frame = FrameCreate(root, 0x100, 20, GmMapLocationTagProc, 12, nullptr);
    ASSERT_NE(m_frame, 0u);
    const FrameId icon = FrameGetChild(m_frame, MAP_TAG_CHILD_ICON);
    const FrameId name = FrameGetChild(m_frame, MAP_TAG_CHILD_NAME);
    ASSERT_NE(icon, 0u);
    ASSERT_NE(name, 0u);
    uint32_t mission = 0;
    FrameSendMsg(m_frame, MAP_TAG_MSG_GET_MISSION, nullptr, &mission);
    EXPECT_EQ(mission, 12u);
    // The pointer is fetched once and read again after each message, so the test also requires the
    // icon to refresh its token array in place.
    const TArray<LocationImageToken> *tokens = GmMapLocationIconTokens(icon);
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->Count(), 2u);
    // Image children are numbered by token index from MAP_TAG_CHILD_IMAGE_FIRST: two tokens own
    // children +0 and +1, and +2 must not exist.
    EXPECT_NE(FrameGetChild(icon, MAP_TAG_CHILD_IMAGE_FIRST + 1), 0u);

    FrameSendMsg(m_frame, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(1), nullptr);
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_EQ((*tokens)[0], T(1, 2, 0));
    // An unknown mode changes nothing.
    FrameSendMsg(m_frame, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(5), nullptr);
    EXPECT_EQ((*tokens)[0], T(1, 2, 0));
    FrameSendMsg(m_frame, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(0), nullptr);
    EXPECT_TRUE(FrameIsShown(name));
    EXPECT_EQ((*tokens)[0], L(7));

    // Completing the location drops the pulsing picture and its child.
    Progress(12, true, false);
    // Setting the progress bit sends nothing by itself; the broadcast is what makes the icon
    // collect its tokens again. Plain list 7 moves from index 0 to index 1, since the completion
    // picture goes below it.
    FrameBroadcastMsg(0x10000118, nullptr, nullptr);
    ASSERT_EQ(tokens->Count(), 2u);
    EXPECT_EQ((*tokens)[1], L(7));
    EXPECT_EQ(FrameGetChild(icon, MAP_TAG_CHILD_IMAGE_FIRST + 2), 0u);
}

TEST_F(MapTagTest, NameTurnsGreenForTheActiveQuestsLocation) {
    Place(12, 0, 5);
    m_frame = FrameCreate(root, 0x100, 20, GmMapLocationTagProc, 12, nullptr);
    const FrameId name = FrameGetChild(m_frame, MAP_TAG_CHILD_NAME);
    ASSERT_NE(name, 0u);
    uint32_t colour = 1;
    FrameSendMsg(name, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_NE(colour, MAP_TAG_NAME_GREEN);
    // The quest carries mission 12, the id the tag was created with. The colour is read again
    // after the broadcast, which tells the tag to look at the active quest.
    ActiveQuest(12);
    FrameBroadcastMsg(UI_MSG_QUEST_ACTIVATED, nullptr, nullptr);
    FrameSendMsg(name, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, MAP_TAG_NAME_GREEN);
}

TEST_F(MapTagTest, LocationsWithoutTravelRightsShowNoIcon) {
    // Locked: no travel bits, so neither name nor icon.
    Place(12, 0, 5);
    // Place unlocked the mission, so its bit has to be cleared before the tag is created. A result
    // of 0 from FrameGetChild means there is no such child.
    CharCliMissionBits4()->BitClear(12);
    m_frame = FrameCreate(root, 0x100, 20, GmMapLocationTagProc, 12, nullptr);
    EXPECT_EQ(FrameGetChild(m_frame, MAP_TAG_CHILD_ICON), 0u);
    EXPECT_EQ(FrameGetChild(m_frame, MAP_TAG_CHILD_NAME), 0u);
}

}  // namespace
