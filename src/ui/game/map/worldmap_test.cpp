// The world map screen headless: how it opens by world size and position,
// zooms and drags on the injected clock, builds its tags, opens the
// location popup and travels.
#include "ui/game/map/worldmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/testsupport/charclitest.h"
#include "download/dlapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "item/cli/testsupport/itclitestfiles.h"
#include "ksdata/dataform.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldistrict.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/mapinfo.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/maptag.h"
#include "ui/game/map/testsupport/maptestworld.h"
#include "ui/uidefs.h"
#include "ui/uimissionimage.h"

namespace {

// The expected values below follow from this size: the close view shows one map unit per frame
// unit, so it spans 1024 x 768 map units, and both world sizes used here share its 4:3 shape.
constexpr float W = 1024, H = 768;
constexpr uint32_t HERE = 5;       // the current mission, on world 0
constexpr uint32_t PLACE = 100;    // a location of world 0's list
constexpr uint32_t HALL = 101;
constexpr uint32_t HOME = 10, PORT = 11;  // chapter 0's and chapter 1's first missions

// World 0 made 4096 x 3072 map units (8 x 6 chunks), without tiles.
const char16_t *const NO_TILES[48] = {};
// Eight by six chunks of 512 units give 4096 x 3072 and the 48 tile entries. Both sides exceed
// WORLD_MAP_LARGE (2048), so the screen gets an overview to zoom out to.
const ConstWorldOverride LARGE_WORLD = {{0, 8, 6, 1, 1, 512, 1, 1, 0, 0, 4096, 3072},
                                        {{48, NO_TILES}, {1, NO_TILES}, {1, NO_TILES}}};

// SetUp prepares the process-wide state that the screen reads, so a test calls Place, and
// ConstWorldUseData if it needs the large world, before Open. Tags are built while the screen
// opens, so a place added later would have none. After that the test drives the screen with
// messages and two separate clocks: Tick moves the zoom, FrameTimersAdvance fires the delayed zoom
// out.
class WorldMapTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GmContextCreate();
        m_client = std::make_unique<CharCliTestWorld>();
        // The last position is shared by all screens, so one left by an earlier test could change
        // how the next screen opens.
        WorldMapResetLastPosition();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("worldmap");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        ConstMission &here = m_world.Mission(HERE);
        here.world = 0;
        // The current mission has a rectangle but no point. The rectangle lies inside both worlds
        // and inside the small world's close view, which spans x 512 to 1536 and y 384 to 1152.
        here.mapRectAlt = {900, 700, 1000, 800};
        MissionCliContext *mission = MissionCliContextGet();
        // The mission context outlives the test, so the three fields changed below are kept here
        // and put back in TearDown.
        m_saved[0] = mission->missionId;
        m_saved[1] = mission->map;
        m_saved[2] = mission->playerFlags;
        mission->missionId = HERE;
        mission->map = MISSION_MAP_GAME;
        mission->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    }
    void TearDown() override {
        // A test may end before it opens the screen, or with the frame already gone. The screen
        // goes first, while the world data, the character client and the device it was made with
        // still exist.
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        // Drops the large world if a test installed it; otherwise the next test that expects the
        // small world 0 would open in the overview.
        ConstWorldUseData(0, nullptr);
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = m_saved[0];
        mission->map = m_saved[1];
        mission->playerFlags = m_saved[2];
        m_client.reset();
        GmContextDestroy();
        // TearDown also runs when an assertion in SetUp stopped it early, so the device may be
        // null here.
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        FrameFormReset();
        FrameTest::TearDown();
    }
    // Makes a mission of world 0 that differs from the others only by type and position, and sets
    // its bit in the character's data. A position of 0, 0 counts as none. The result is a
    // reference into the test table, so a caller can add flags or a picture before Open. Needs the
    // character client that SetUp creates.
    ConstMission &Place(uint32_t id, uint32_t type, int32_t x, int32_t y) {
        ConstMission &m = m_world.Mission(id);
        m.world = 0;
        m.type = type;
        m.mapX = x;
        m.mapY = y;
        m.nameId = 687;
        m.locationBit = MISSION_LOCATION_BIT_NONE;
        CharCliMissionBits4()->BitArraySetBit(id);
        return m;
    }
    CWorldMap *Open() {
        // As the game view makes it: filling its parent.
        m_frame = FrameCreate(root, 0xa0, 133, WorldMapProc, 0, nullptr);
        // The screen fills the root, so sizing the root and running the layout gives the screen
        // its size. That step also builds the tags, so they can be looked up once Open returns.
        FrameSetRect(root, {0, 0}, {W, H});
        FrameLayoutAll();
        FrameLayoutUpdate();
        CWorldMap *w = WorldMapGet(m_frame);
        // Mouse divides by W and H and relies on this size. The check does not stop the test, and
        // the result can be null, so callers that use the pointer assert it themselves.
        EXPECT_TRUE(w && w->view.size[0] == W && w->view.size[1] == H);
        return w;
    }
    void Send(uint32_t msgId, const void *msg, void *out = nullptr) {
        IFrameSend(FrameLookup(m_frame), msgId, msg, out);
    }
    // Zoom progress is the ticked time over WORLD_MAP_ZOOM_SECONDS: 0.15 s of 0.4 s is 0.375.
    void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        Send(FRAME_MSG_TICK, &tick);
    }
    // Frame units in, normalised positions out.
    void Mouse(uint32_t msgId, float fx, float fy, uint32_t button, uint32_t held) {
        // Maps 0..W and 0..H to -1..1. For example 400, 300 becomes -0.21875 on both axes, and the
        // frame's centre becomes 0, 0.
        const FrameMsgMouse mouse{button, 0, fx / W * 2 - 1, fy / H * 2 - 1, 0, held, 0};
        Send(msgId, &mouse);
    }
    // Zero when the mission has no tag, which is how the tests check for absence. Mission 100 is
    // child 108.
    FrameId Tag(uint32_t mission) const { return FrameGetChild(m_frame, WORLD_MAP_CHILD_TAG_FIRST + int32_t(mission)); }

    CMapTestWorld m_world;
    std::unique_ptr<CharCliTestWorld> m_client;
    std::u16string m_formPath;
    HGrDevice m_device = nullptr;
    FrameId m_frame = 0;
    uint32_t m_saved[3] = {};
};

TEST_F(WorldMapTest, ASmallWorldOpensInTheCloseViewWithoutZoomingOut) {
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->largeWorld, 0u);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
    EXPECT_EQ(w->view.amount, 1.0f);
    FrameCursorInfo cursor;
    // With no zoom available the close view sets no cursor of its own.
    EXPECT_FALSE(FrameGetCursor(m_frame, &cursor));
    // The close view shows W x H units around the world's centre.
    const float *v = w->GetVisible();
    EXPECT_FLOAT_EQ(v[0], 1024 - W / 2);
    EXPECT_FLOAT_EQ(v[3], 768 + H / 2);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    Mouse(FRAME_MSG_MOUSE_UP, 400, 300, 0, 0);
    // One second is well past the 0.2 s delay, so a zoom out started by the click would show by
    // now.
    FrameTimersAdvance(1);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
}

TEST_F(WorldMapTest, ALargeWorldWithoutAPositionStartsInTheOverviewAndZoomsIn) {
    ConstWorldUseData(0, &LARGE_WORLD);
    Place(PLACE, 5, 2000, 1500);
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->largeWorld, 1u);
    ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_OVERVIEW));
    // The overview fits the world's height into the frame.
    const float *v = w->GetVisible();
    // 3072 map units over 768 frame units is four to one. The world's 4096 units of width fit the
    // frame's 1024 at the same scale.
    EXPECT_FLOAT_EQ(v[3] - v[1], 3072);
    ASSERT_NE(Tag(PLACE), 0u);
    EXPECT_TRUE(FrameIsEnabled(Tag(PLACE)));

    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    // Zooming in starts with the press itself, unlike zooming out, which waits for a timer. Tags
    // stay disabled until the zoom ends.
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_ZOOM_IN));
    EXPECT_FALSE(FrameIsEnabled(Tag(PLACE)));
    Tick(0.15f);  // progress 0.375: still the overview look
    EXPECT_EQ(w->phase, 2u);
    Tick(0.02f);  // 0.425
    EXPECT_EQ(w->phase, 1u);
    // The ticks add up to 0.47 s, past the 0.4 s zoom, so this also checks that the amount stops
    // at exactly 1.
    Tick(0.3f);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
    EXPECT_EQ(w->view.amount, 1.0f);
    EXPECT_TRUE(FrameIsEnabled(Tag(PLACE)));
}

TEST_F(WorldMapTest, AClickInTheCloseViewZoomsOutUnlessItTurnsIntoADrag) {
    ConstWorldUseData(0, &LARGE_WORLD);
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    // One tick longer than the whole zoom completes it in a single step.
    Tick(0.5f);
    ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));

    // Released at once: the zoom out still comes 0.2 s after the press.
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    Mouse(FRAME_MSG_MOUSE_UP, 400, 300, 0, 0);
    // 0.19 s and then 0.21 s in total bracket the 0.2 s delay. The release in between does not
    // cancel the timer.
    FrameTimersAdvance(0.19f);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
    FrameTimersAdvance(0.02f);
    ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_ZOOM_OUT));
    Tick(0.07f);  // progress 0.175
    EXPECT_EQ(w->phase, 0u);
    Tick(0.02f);  // 0.225
    EXPECT_EQ(w->phase, 1u);
    Tick(0.4f);
    ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_OVERVIEW));

    // Back in the close view, a press moved 3 units drags instead.
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    Tick(0.5f);
    ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    // A move at the press point covers no distance, so it must not start a drag.
    Mouse(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 1);
    // 2 squared plus 2 squared is 8, below WORLD_MAP_DRAG_SQ (9).
    Mouse(FRAME_MSG_MOUSE_MOVE, 402, 302, 0, 1);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));  // 2.8 units
    // Three units from the press point give exactly 9, which is enough. From the previous move it
    // would only be 1 + 4 = 5, so the distance is measured from the press and not from the last
    // move.
    Mouse(FRAME_MSG_MOUSE_MOVE, 403, 300, 0, 1);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_DRAG));
    // Dragging left by 50 units shows the map 50 units further east.
    const float before = w->view.smoothing.current[0];
    Mouse(FRAME_MSG_MOUSE_MOVE, 353, 300, 0, 1);
    EXPECT_FLOAT_EQ(w->view.smoothing.current[0], before + 50);
    // The press also set off the 0.2 s wait for a zoom out. Passing it shows that a drag is not
    // interrupted by it.
    FrameTimersAdvance(1);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_DRAG));
    Mouse(FRAME_MSG_MOUSE_UP, 353, 300, 0, 0);
    EXPECT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
}

TEST_F(WorldMapTest, TagsAppearForPlacedLocationsAndOnlyTheOwnGuildHall) {
    // All the positions except 0, 0 lie inside the close view, so a missing tag is due to the
    // mission's own data and not to its place on the screen.
    Place(PLACE, 5, 1000, 760);
    Place(HALL, MAP_MISSION_TYPE_GUILD_HALL, 1050, 760);
    Place(PLACE + 2, 5, 0, 0);         // no position, no rectangle
    Place(PLACE + 3, 5, 1100, 760).flags = MAP_MISSION_FLAG_HIDE;
    Place(PLACE + 4, 5, 1150, 760).flags = MAP_MISSION_FLAG_NEVER_LOCKED;  // through ports, and none
    const CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Tag(PLACE), 0u);
    EXPECT_EQ(Tag(HALL), 0u);
    EXPECT_EQ(Tag(PLACE + 2), 0u);
    EXPECT_EQ(Tag(PLACE + 3), 0u);
    EXPECT_EQ(Tag(PLACE + 4), 0u);
    // The tag's centre stands at its location in frame units.
    FramePoint pos;
    FrameSize size;
    FrameGetPlacement(Tag(PLACE), &pos, &size, nullptr, nullptr);
    // 1000 - 512 = 488 from the left edge.
    EXPECT_FLOAT_EQ(pos.x + size.w / 2, 1000 - (1024 - W / 2));
    // Map y grows down and frame y up: 760 lies 376 below the view's top edge at 384, so the tag
    // stands at 768 - 376 = 392.
    EXPECT_FLOAT_EQ(pos.y + size.h / 2, H - (760 - (768 - H / 2)));
}

TEST_F(WorldMapTest, QuickTravelSendsThePreferredDistrictUnlessThePlaceIsReachedByPorts) {
    Place(PLACE, 5, 1000, 760);
    Open();
    ASSERT_NE(Tag(PLACE), 0u);
    // Sixteen bytes are the message's four words: mission, territory, language and district.
    FrameTestRecorder travel({UI_MSG_TRAVEL_TO}, 16);
    FrameNotifyParent(Tag(PLACE), MAP_TAG_NOTIFY_TRAVEL, 0, 0);
    ASSERT_EQ(travel.notices.size(), 1u);
    uint32_t words[4];
    std::memcpy(words, travel.notices[0].bytes.data(), sizeof(words));
    int32_t territory = -1, language = -1;
    UiGetPreferredDistrict(PLACE, &territory, &language);
    EXPECT_EQ(words[0], PLACE);
    EXPECT_EQ(words[1], uint32_t(territory));
    EXPECT_EQ(words[2], uint32_t(language));
    EXPECT_EQ(words[3], 0u);

    // A place behind ports travels nowhere (and the screen stays).
    m_world.Mission(PLACE).flags = MAP_MISSION_FLAG_NEVER_LOCKED;
    FrameNotifyParent(Tag(PLACE), MAP_TAG_NOTIFY_TRAVEL, 0, 0);
    EXPECT_EQ(travel.notices.size(), 1u);
}

TEST_F(WorldMapTest, TheGuildHallsPopupHasNoDistrictPicker) {
    Place(HALL, MAP_MISSION_TYPE_GUILD_HALL, 1050, 760);
    Place(PLACE, 5, 1000, 760);
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    struct Case {
        uint32_t mission;
        const char16_t *form;
        bool district;
    } cases[] = {{HALL, u"GmMapInfo-GuildHall", false}, {PLACE, u"GmMapInfo", true}};
    // The popup is not closed between the cases, so the second OpenInfo also has to replace the
    // first one under the same child id.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mission);
        w->OpenInfo(c.mission);
        const FrameId info = FrameGetChild(m_frame, WORLD_MAP_CHILD_INFO);
        ASSERT_NE(info, 0u);
        EXPECT_EQ(std::u16string(GmMapInfoFormName(c.mission)), c.form);
        EXPECT_EQ(FrameGetChild(info, MAP_INFO_CHILD_DISTRICT) != 0, c.district);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(info, MAP_INFO_CHILD_TRAVEL)));
        // The structure starts zeroed, so the mission is the field that shows the popup answered.
        GmMapInfoDestination d{};
        FrameSendMsg(info, MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
        EXPECT_EQ(d.mission, c.mission);
        EXPECT_EQ(d.district, 0);
    }
}

// The popup's thumbnail shows the chosen place's picture.
TEST_F(WorldMapTest, ThePopupsThumbnailAsksForThePlacesPicture) {
    constexpr uint32_t PICTURE = 0x2a001;
    Place(PLACE, 5, 1000, 760).previewFileId = PICTURE;
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    // Installed after Open, so the recorded requests begin with the popup. The list must hold this
    // one picture and nothing else.
    ItemCliTestSetFiles();
    w->OpenInfo(PLACE);
    const FrameId info = FrameGetChild(m_frame, WORLD_MAP_CHILD_INFO);
    ASSERT_NE(info, 0u);
    EXPECT_NE(FrameGetChild(FrameGetChild(info, MAP_INFO_CHILD_THUMB), UI_MISSION_IMAGE_CHILD_IMAGE), 0u);
    EXPECT_EQ(ItemCliTestRequested(), std::vector<uint32_t>{PICTURE});
    DownloadTestSetFileClient(nullptr);
}

TEST_F(WorldMapTest, APlaceReachedByPortsWithoutAPortElsewhereOpensWithTravelOff) {
    Place(PLACE, 5, 1000, 760).flags = MAP_MISSION_FLAG_NEVER_LOCKED;
    m_world.Mission(HOME).world = 0;
    m_world.Mission(PORT).world = 0;  // the only port lies in this world
    CharCliMissionBits4()->BitArraySetBit(PORT);
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    FrameTestRecorder travel({UI_MSG_TRAVEL_TO}, 16);
    w->OpenInfo(PLACE);
    const FrameId info = FrameGetChild(m_frame, WORLD_MAP_CHILD_INFO);
    ASSERT_NE(info, 0u);
    EXPECT_NE(FrameGetChild(info, MAP_INFO_CHILD_LIST_PORTS), 0u);
    const FrameId button = FrameGetChild(info, MAP_INFO_CHILD_TRAVEL);
    EXPECT_FALSE(FrameIsEnabled(button));
    GmMapInfoDestination d{};
    FrameSendMsg(info, MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
    // MISSIONS, one past the last mission id, stands for no destination.
    EXPECT_EQ(d.mission, MISSIONS);
    // Sent straight to the popup although the button is disabled. The same notification starts the
    // travel in the next test, so here the popup itself has to refuse it.
    FrameNotifyParent(button, 6, 0, 0);
    EXPECT_TRUE(travel.notices.empty());
}

TEST_F(WorldMapTest, APortChosenInThePopupIsWhereTravelGoes) {
    Place(PLACE, 5, 1000, 760).flags = MAP_MISSION_FLAG_NEVER_LOCKED;
    m_world.Mission(HOME).world = 0;
    // A port in another world can be offered, and the popup picks it without any choice by the
    // player.
    m_world.Mission(PORT).world = 1;
    CharCliMissionBits4()->BitArraySetBit(PORT);
    CWorldMap *w = Open();
    ASSERT_NE(w, nullptr);
    w->OpenInfo(PLACE);
    const FrameId info = FrameGetChild(m_frame, WORLD_MAP_CHILD_INFO);
    ASSERT_NE(info, 0u);
    GmMapInfoDestination d{};
    FrameSendMsg(info, MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
    ASSERT_EQ(d.mission, PORT);
    // The district picker's choice joins the destination.
    const District chosen = {PORT, 2, 3, 4};
    FrameNotifyParent(FrameGetChild(info, MAP_INFO_CHILD_DISTRICT), UI_CTL_DISTRICT_NOTIFY_CHOSEN,
                      reinterpret_cast<intptr_t>(&chosen), 0);
    FrameTestRecorder travel({UI_MSG_TRAVEL_TO}, 16);
    FrameNotifyParent(FrameGetChild(info, MAP_INFO_CHILD_TRAVEL), 6, 0, 0);
    ASSERT_EQ(travel.notices.size(), 1u);
    uint32_t words[4];
    std::memcpy(words, travel.notices[0].bytes.data(), sizeof(words));
    // Travel goes to the port, not to the place whose popup is open, and the popup closes
    // afterwards.
    EXPECT_EQ(words[0], PORT);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(words[3], 4u);
    EXPECT_EQ(FrameGetChild(m_frame, WORLD_MAP_CHILD_INFO), 0u);
}

}  // namespace
