// The map window headless: its layer stack, zoom, drag and follow rules on
// the injected tick, the marker pages and quads, hero flag pictures, the
// observer's clicks and the callout wedge.
#include "ui/game/map/mapwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/map/maplayerflags.h"
#include "ui/game/map/maplayerimage.h"
#include "ui/game/map/maplayermarkers.h"
#include "ui/game/map/maplayerobserver.h"
#include "ui/game/testsupport/gmtestview.h"

namespace {

// SetUp uses this both as the index of the one mission row it fills and as the current mission id,
// so the two have to agree.
constexpr uint32_t MISSION = 5;
// The mission's game rectangle on world 0's map (0, 0)-(2048, 1536).
constexpr ConstRect GAME_RECT = {500, 400, 600, 500};
// 100 x 100 map units: world (wx, wy) is map (500 + wx / 96, 400 + (9600 - wy) / 96).
constexpr MapRect WORLD = {0, 0, 9600, 9600};
// At zoom 1 a map unit is one frame unit, so the window shows 400 x 300 map units, far more than
// the 100 x 100 units of the test map.
constexpr float WIDTH = 400, HEIGHT = 300;
// The id of the message an observer's press on a marker sends; its record holds just the marker
// id.
constexpr uint32_t MSG_MARKER_FOCUS = 74;
constexpr uint32_t DLG_MAP_WINDOW = 23;

// World x, y of a map point on the test mission.
float WorldX(float mx) {
    // Inverts the mapping given at WORLD: map x 550 gives 50 * 96 = 4800, the middle of the 9600
    // wide world.
    return (mx - 500) * 96;
}
float WorldY(float my) {
    // World y grows opposite to map y, hence the subtraction: map y 400 gives 9600, 450 gives 4800
    // and 500 gives 0.
    return 9600 - (my - 400) * 96;
}

// Indices of one submodel, the measure the tests use for geometry: a quad takes 6 and a triangle
// 3. The submodel must have a geoset, as the pointer is not checked.
uint32_t IndexCount(HGrModel model, uint32_t submodel = 0) {
    return IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data->indices.Count();
}

// Builds the world a map window reads from: a recording device, the game context, a client world
// with a message wire, a current map and a mission table. The window is driven by frame messages
// and ticks, and its fields are read directly. The mission context is shared beyond one test, so
// the fields changed here are saved and put back.
class MapWindowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Frusta and projections need a device: the recording one.
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        NbReset();
        GmContextCreate();
        m_world = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        m_map.Install(WORLD);
        // Zeroed rows for the whole table, so a lookup by another mission id stays in range. The
        // table is passed on by pointer: the vector must not be resized before TearDown takes it
        // out of use.
        m_missions.assign(MISSIONS, ConstMission{});
        m_missions[MISSION].mapRectAlt = GAME_RECT;
        ConstMissionUseTable(m_missions.data());
        MissionCliContext *mission = MissionCliContextGet();
        // Missions id, map kind and player flags, in this order; TearDown writes them back by the
        // same indices.
        m_savedMission[0] = mission->missionId;
        m_savedMission[1] = mission->map;
        m_savedMission[2] = mission->playerFlags;
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_GAME;
        // Each test starts as a plain player. Tests that need an observer or server flag 4 set the
        // bit after this point and before the action that depends on it.
        mission->playerFlags &= ~(PLAYER_FLAG_OBSERVER | PLAYER_FLAG_SERVER_4);
    }
    // Runs against the order of SetUp: the window goes first, while the map, client world and game
    // context it uses still exist, and the device goes last of the graphics state, after the
    // frustum.
    void TearDown() override {
        // Several tests destroy their window themselves and leave the old id in m_frame, so a
        // nonzero id alone does not prove that the frame is alive.
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = m_savedMission[0];
        mission->map = m_savedMission[1];
        mission->playerFlags = m_savedMission[2];
        ConstMissionUseTable(nullptr);
        m_map.Remove();
        m_wire.reset();
        m_world.reset();
        GmContextDestroy();
        GrFrustumRelease();
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        FrameTest::TearDown();
    }
    // Creates the window under the root and runs the layout, which gives the window object its
    // size. The mouse conversions and the camera depend on that size, so the layout has to come
    // before any input.
    CMapWindow *Open(uint32_t styles = 0) {
        m_frame = FrameCreate(root, styles, 1, MapWindowProc, 0, u"MapWindow");
        FrameSetRect(m_frame, {100, 100}, {WIDTH, HEIGHT});
        FrameLayoutAll();
        FrameLayoutUpdate();
        CMapWindow *w = MapWindowGet(m_frame);
        // A failure here does not stop the test and w may be null, which is why callers assert on
        // the result before they use it.
        EXPECT_TRUE(w && w->width == WIDTH && w->height == HEIGHT);
        return w;
    }
    // Delivers a server message to the client as encoded bytes. The assertion leaves just this
    // helper, so after a failed send the test body carries on.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(m_wire->Send(CharTestRecv(id, values)));
    }
    // Takes map units and sends world coordinates as float bits. Sending an id that already exists
    // updates that marker, which the drag test uses to move the followed one.
    void AddMarker(uint32_t id, float mx, float my, uint32_t flags = 0, const char16_t *text = u"camp") {
        Recv(141, {id, CharTestBits(WorldX(mx)), CharTestBits(WorldY(my)), 0, 0, flags, 0, text});
    }
    // An explored grid of 64 x 32 blocks with nothing explored.
    void UnexploredGrid() {
        // Blocks are 32 map units wide: 64 of them cover x 0 to 2048, and map point (550, 450)
        // falls in block (550 / 32, 450 / 32) = (17, 14).
        Recv(139, {64, 32, 4});
        Recv(138, {std::vector<uint32_t>{0}});
    }
    // Frame messages below FRAME_MSG_EX go through the frame's dispatch.
    void Send(uint32_t msgId, const void *msg, void *out) { IFrameSend(FrameLookup(m_frame), msgId, msg, out); }
    // Time passes for the window just by the seconds handed in here, so the hold times can be
    // checked exactly and without waiting.
    void Tick(float seconds) {
        const FrameMsgRenderBegin begin{seconds};
        Send(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    }
    // The defaults describe a left press. Button 0 is left and 1 is middle, while held is a bit
    // mask, 1 for left and 2 for middle. A move with held 0 is a hover, not a drag.
    void Mouse(uint32_t msgId, float x, float y, uint32_t button = 0, uint32_t held = 1, uint32_t keys = 0,
               uint32_t dbl = 0) {
        const FrameMsgMouse mouse{button, dbl, x, y, 0, held, keys};
        Send(msgId, &mouse, nullptr);
    }
    // Normalised mouse position of a map point (zoom 1 or the window's).
    void ToMouse(const CMapWindow *w, float mx, float my, float *x, float *y) {
        // Undoes the camera: offset from the centre, times zoom, over half the frame. With centre
        // 550 and zoom 1, map x 600 gives 50 * 2 / 400 = 0.25. The y sign flips because map y
        // grows downwards and mouse y upwards.
        const float zoom = w->camera->GetZoom();
        *x = (mx - w->camera->smoothing.current[0]) * 2 * zoom / WIDTH;
        *y = -(my - w->camera->smoothing.current[1]) * 2 * zoom / HEIGHT;
    }
    // Finds a layer by its dynamic type, since the position in the stack depends on the map and
    // the role. Null when the window has no such layer, which a test may not assume away.
    template <class T>
    T *Layer(const CMapWindow *w) {
        for (uint32_t i = 0; i < w->layers.Count(); ++i)
            if (auto *layer = dynamic_cast<T *>(w->layers[i]))
                return layer;
        return nullptr;
    }

    std::unique_ptr<CharCliTestWorld> m_world;
    std::unique_ptr<CharTestWire> m_wire;
    // Replaced by a larger map in the two observer tests that need room to pan or to select away
    // from the edges.
    CMapTestCurrent m_map;
    std::vector<ConstMission> m_missions;
    uint32_t m_savedMission[3] = {};
    // Zero until a test creates a window, and left at zero by the dialog test, whose frame belongs
    // to the view.
    FrameId m_frame = 0;
    HGrDevice m_device = nullptr;
};

// Each row opens a fresh window, because the stack is read from the mission context and hero list
// when the window is made.
TEST_F(MapWindowTest, LayersStackByMapAndRole) {
    enum Kind { WORLD_LAYER, INSTANCE, FLAGS, MARKERS, OBSERVER };
    struct Case {
        const char *name;
        uint32_t map;
        bool hero;
        bool observer;
        std::vector<Kind> layers;
        float zoom;
    } cases[] = {
        {"player on a game map", MISSION_MAP_GAME, false, false, {WORLD_LAYER, MARKERS}, 1},
        {"with a hero", MISSION_MAP_GAME, true, false, {WORLD_LAYER, FLAGS, MARKERS}, 1},
        {"hero in an outpost", MISSION_MAP_OUTPOST, true, false, {WORLD_LAYER, MARKERS}, 1},
        {"observer", MISSION_MAP_GAME, false, true, {INSTANCE, MARKERS, OBSERVER}, MAP_WINDOW_INSTANCE_ZOOM},
    };
    // Sent once for all rows. Messages 114 and 117 then add and remove the hero around a single
    // row, so that the rows without a hero really have none.
    Recv(115, {12, 15, 1, 2, 0x50C, 0x60C, 9, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The zoom lives in the game context and outlasts a window, so each row has to start from
        // 1 again.
        GmContextGet()->mapZoom = 1;
        MissionCliContextGet()->map = c.map;
        if (c.observer)
            MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
        if (c.hero)
            Recv(114, {12, 30, 77, 1});
        const CMapWindow *w = Open();
        ASSERT_NE(w, nullptr);
        std::vector<Kind> kinds;
        for (uint32_t i = 0; i < w->layers.Count(); ++i) {
            CMapLayer *l = w->layers[i];
            // OBSERVER is the fallback of this chain: a new layer type without its own cast would
            // be counted as the observer layer.
            kinds.push_back(dynamic_cast<CMapLayerWorld *>(l)      ? WORLD_LAYER
                            : dynamic_cast<CMapLayerInstance *>(l) ? INSTANCE
                            : dynamic_cast<CMapLayerHeroFlags *>(l) ? FLAGS
                            : dynamic_cast<CMapLayerMarkers *>(l)  ? MARKERS
                                                                    : OBSERVER);
        }
        EXPECT_EQ(kinds, c.layers);
        // An instance picture's zoom is the shared one and stays after the window.
        EXPECT_EQ(w->camera->GetZoom(), c.zoom);
        FrameDestroy(m_frame);
        EXPECT_EQ(GmContextGet()->mapZoom, c.zoom);
        // Role and hero are undone after the row, otherwise the next one would open with them.
        MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        if (c.hero)
            Recv(117, {30});
    }
}

// The wheel adds delta / 240: 120 gives 1 + 0.5 = 1.5 and 240 more gives 2.5. Then 600 would reach
// 5.0 and stops at 3.5, and -2400 would fall to -7.0 and stops at 1.0. The steps build on each
// other, so their order matters.
TEST_F(MapWindowTest, WheelAndMiddleDragZoomWithinLimits) {
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    struct Step {
        int32_t delta;
        float zoom;
    } steps[] = {{120, 1.5f}, {240, 2.5f}, {600, 3.5f}, {-120, 3.0f}, {-2400, 1.0f}, {-120, 1.0f}};
    for (const Step &s : steps) {
        // The wheel delta travels in the first field of the mouse message, which is unsigned. A
        // negative delta is cast here and has to be read back as signed.
        const FrameMsgMouse wheel{uint32_t(s.delta), 0, 0, 0, 0, 0, 0};
        Send(FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
        EXPECT_FLOAT_EQ(w->camera->GetZoom(), s.zoom) << s.delta;
    }
    // A middle-button drag over the whole height raises the zoom by 0.5 and does not pan.
    const float centre[2] = {w->camera->smoothing.current[0], w->camera->smoothing.current[1]};
    // From y -1 to 1 is 2 normalised units, and 2 * MAP_WINDOW_DRAG_ZOOM = 0.5 on top of the zoom
    // 1.0 left by the last wheel step. The x also moves by 0.5, so a pan would show in the centre.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, -1, 1, 2);
    ASSERT_EQ(w->dragging, 1u);
    Mouse(FRAME_MSG_MOUSE_MOVE, 0.5f, 1, 1, 2);
    EXPECT_FLOAT_EQ(w->camera->GetZoom(), 1.5f);
    EXPECT_EQ(w->camera->smoothing.current[0], centre[0]);
    EXPECT_EQ(w->camera->smoothing.current[1], centre[1]);
    Mouse(FRAME_MSG_MOUSE_UP, 0.5f, 1, 1, 0);
    EXPECT_EQ(w->dragging, 0u);
}

// The focused marker is the point the window follows, so moving it with a new marker message
// stands for a walking player.
TEST_F(MapWindowTest, LeftDragPansAndTheFollowWaitsASecondAfterIt) {
    AddMarker(3, 550, 450);
    AvSetFocusMarker(3);
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->camera->smoothing.current[0], 550);
    EXPECT_FLOAT_EQ(w->camera->smoothing.current[1], 450);
    // Dragging left by half the frame moves the centre right by a quarter of the view.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.5f, 0.5f);
    ASSERT_EQ(w->dragging, 1u);
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 0.5f);
    // Half a normalised unit is 0.5 * 400 / 2 = 100 map units at zoom 1, so the centre goes from
    // 550 to 650.
    EXPECT_FLOAT_EQ(w->camera->smoothing.current[0], 550 + WIDTH / 4);
    // The followed marker moves during the drag: the map holds still for a second after it.
    AddMarker(3, 560, 450);
    Tick(0.1f);
    // The hold is still at its full second although 0.1 s has passed: it does not run down while
    // the drag lasts.
    EXPECT_FLOAT_EQ(w->holdOff, MAP_WINDOW_HOLD_PLAYER);
    Mouse(FRAME_MSG_MOUSE_UP, 0, 0.5f, 0, 0);
    AddMarker(3, 570, 450);
    Tick(0.5f);
    // Half a second of hold is left here, so the marker's step to 570 leaves the target at 650.
    EXPECT_FLOAT_EQ(w->camera->smoothing.target[0], 550 + WIDTH / 4);
    Tick(0.5f);
    // An exact comparison works because 1.0 - 0.5 - 0.5 has no rounding in binary floats.
    EXPECT_EQ(w->holdOff, 0.0f);
    // A new position, far above MAP_WINDOW_MOVED_SQ, gives the first tick after the hold something
    // to follow.
    AddMarker(3, 580, 450);
    Tick(0.1f);
    EXPECT_FLOAT_EQ(w->camera->smoothing.target[0], 580);
}

// An observer's map recentres when the followed point leaves the margin. The marker itself stays
// at map x 500 all through this test, so the return to 500 is not caused by movement.
TEST_F(MapWindowTest, ObserverSeesNoRecentringUntilSixSecondsAfterADrag) {
    m_map.Install({0, 0, 96000, 96000});  // 1000 x 1000 map units
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    Recv(141, {3, CharTestBits(48000), CharTestBits(48000), 0, 0, 0, 0, u"flag"});
    AvSetFocusMarker(3);
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->camera->smoothing.current[0], 500);
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.9f, 0.9f);
    Mouse(FRAME_MSG_MOUSE_MOVE, -0.9f, 0.9f);  // the followed point leaves the margin
    Tick(1);
    // Refreshed to the full six seconds as long as the button is down, just like the player's
    // shorter hold.
    EXPECT_EQ(w->holdOff, MAP_WINDOW_HOLD_OBSERVER);
    Mouse(FRAME_MSG_MOUSE_UP, -0.9f, 0.9f, 0, 0);
    const float panned = w->camera->smoothing.target[0];
    // At zoom 2.5 the drag of 1.8 normalised units is 1.8 * 200 / 2.5 = 144 map units, which puts
    // the centre near 644 and the followed point out of view.
    ASSERT_GT(panned, 600);
    // Five ticks of one second leave one second of the hold; the sixth, below, uses it up and
    // recentres in the same tick.
    for (int i = 0; i < 5; ++i)
        Tick(1);
    EXPECT_EQ(w->camera->smoothing.target[0], panned);
    Tick(1);
    EXPECT_FLOAT_EQ(w->camera->smoothing.target[0], 500);
}

TEST_F(MapWindowTest, MarkersFillPagesOfSixteenAndKeepTheirOnScreenSize) {
    // Ids 1 to 17 sit at map x 501 to 517, one unit apart, so a vertex position tells which marker
    // it belongs to.
    for (uint32_t id = 1; id <= 17; ++id)
        AddMarker(id, 500 + float(id), 450);
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    CMapLayerMarkers *markers = Layer<CMapLayerMarkers>(w);
    ASSERT_NE(markers, nullptr);
    Tick(0);
    ASSERT_EQ(markers->pages.Count(), 2u);
    ASSERT_NE(markers->pagesModel, nullptr);
    EXPECT_EQ(IGrModelFromHandle(markers->pagesModel)->m_submodel.size(), 2u);
    // A full page of 16 quads has 96 indices in a single submodel; the 17th marker opens a second
    // submodel with one quad.
    EXPECT_EQ(IndexCount(markers->pagesModel, 0), 16u * 6);
    EXPECT_EQ(IndexCount(markers->pagesModel, 1), 6u);
    // The 17th marker: slot 16, the first cell of page 1, a 32-unit quad at zoom 1.
    TArray<CMapLayerMarkers::Vertex> v;
    markers->BuildPageVertices(1, &v);
    // The vertices are in model space, where map y is negated: map (517, 450) becomes (517, -450),
    // and the first corner lies at (501, -434). A cell covers a quarter of the page texture each
    // way, as a page is 4 x 4 cells.
    ASSERT_EQ(v.Count(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 517 - 16);
    EXPECT_FLOAT_EQ(v[0].y, -450 + 16);
    EXPECT_FLOAT_EQ(v[3].x, 517 + 16);
    EXPECT_FLOAT_EQ(v[3].u, 0.25f);
    EXPECT_FLOAT_EQ(v[3].v, 0.25f);
    markers->BuildPageVertices(0, &v);
    ASSERT_EQ(v.Count(), 64u);
    // Slot 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so its first corner starts at 0.25 in both
    // directions.
    EXPECT_FLOAT_EQ(v[4 * 5].u, 0.25f);  // slot 5: cell (1, 1)
    EXPECT_FLOAT_EQ(v[4 * 5].v, 0.25f);
    // Zooming keeps them 32 units wide on screen: quads rebuilt at 16 / zoom.
    const FrameMsgMouse wheel{240, 0, 0, 0, 0, 0, 0};
    Send(FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    // The zoom change drops the geometry at once, and the next tick builds it again. Between the
    // two a page has no geoset.
    EXPECT_EQ(markers->pages[0].geoset, nullptr);
    Tick(0);
    markers->BuildPageVertices(1, &v);
    // The wheel step of 240 brought the zoom to 2, so 16 map units now cover the same 32 units on
    // screen.
    EXPECT_FLOAT_EQ(v[3].x - v[0].x, 32 / 2.0f);
    // The rebuild replaces the pages' submodels; adding new ones would have left four.
    EXPECT_EQ(IGrModelFromHandle(markers->pagesModel)->m_submodel.size(), 2u);
}

TEST_F(MapWindowTest, UnexploredMarkersHideUntilExploredAndCannotBeTaken) {
    UnexploredGrid();
    AddMarker(1, 550, 450);                    // block (17, 14): not explored yet
    AddMarker(2, 580, 450, MARKER_FLAG_ALWAYS_SHOWN);
    AddMarker(3, 2100, 450, MARKER_FLAG_ALWAYS_SHOWN);  // outside the grid but always shown
    AddMarker(4, 2100, 460);                   // outside the grid: unexplored
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    CMapLayerMarkers *markers = Layer<CMapLayerMarkers>(w);
    ASSERT_NE(markers, nullptr);
    // Entries are indexed by marker id, and a markerId of 0 marks an index without a marker, so
    // both fields have to be tested.
    auto shown = [&] {
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < markers->entries.Count(); ++id)
            if (markers->entries[id].markerId && markers->entries[id].shown)
                ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 3}));
    Tick(0);
    TArray<CMapLayerMarkers::Vertex> v;
    markers->BuildPageVertices(0, &v);
    // Four markers give four quads: a hidden marker keeps its slot and is drawn with alpha 0.
    // Hence v[0] is marker 1 and v[4] is marker 2.
    ASSERT_EQ(v.Count(), 16u);
    EXPECT_EQ(v[0].argb, 0x00FFFFFFu);
    EXPECT_EQ(v[4].argb, 0xFFFFFFFFu);
    // A press on the hidden marker is not taken: it starts a drag.
    float x, y;
    ToMouse(w, 550, 450, &x, &y);
    Mouse(FRAME_MSG_MOUSE_DOWN, x, y);
    EXPECT_EQ(w->dragging, 1u);
    Mouse(FRAME_MSG_MOUSE_UP, x, y, 0, 0);
    // The character explores around block (17, 14).
    Recv(140, {17, 14});
    // The shown state changes with the message itself, while the vertex colours below are read
    // after a tick. Marker 4 stays hidden, because no block of the grid covers it.
    EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3}));
    Tick(0);
    markers->BuildPageVertices(0, &v);
    EXPECT_EQ(v[0].argb, 0xFFFFFFFFu);
    // In instance mode (an observer's) every marker shows, explored or not.
    FrameDestroy(m_frame);
    // The role is read when a window opens, so the old window is destroyed first and its layer
    // pointer fetched anew.
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    w = Open();
    ASSERT_NE(w, nullptr);
    markers = Layer<CMapLayerMarkers>(w);
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(MapWindowTest, PressOnAMarkerIsTakenAndOnlyAnObserverAsksForFocus) {
    for (bool observer : {false, true}) {
        SCOPED_TRACE(observer);
        if (observer)
            MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
        CMapWindow *w = Open();
        ASSERT_NE(w, nullptr);
        CMapLayerMarkers *markers = Layer<CMapLayerMarkers>(w);
        ASSERT_NE(markers, nullptr);
        // The marker near the window's centre (instance mode shows every marker).
        // Its map rectangle: the mission's, or in instance mode the whole map from (0, 0).
        const float cx = w->camera->smoothing.current[0], cy = w->camera->smoothing.current[1];
        // With the 9600 wide world an instance map runs from 0 to 100 map units, so there is no
        // 500 or 400 offset to take away.
        const float wx = observer ? cx * 96 : WorldX(cx), wy = observer ? 9600 - cy * 96 : WorldY(cy);
        Recv(141, {7, CharTestBits(wx), CharTestBits(wy), 0, 0, 0, 0, u"camp"});
        // Counted after the marker has arrived, so that a difference can come from the press
        // alone.
        const size_t before = m_wire->Received().size();
        // Two units right of the marker's centre on screen, well within its half width of 16 at
        // either zoom.
        Mouse(FRAME_MSG_MOUSE_DOWN, 0.01f, 0);
        // The layers get the press before the window does: one that takes it prevents the drag.
        EXPECT_EQ(w->dragging, 0u);
        const std::vector<CharTestWire::Message> sent = m_wire->Received();
        if (observer) {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back().id, MSG_MARKER_FOCUS);
            EXPECT_EQ(sent.back().record, CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, MSG_MARKER_FOCUS, {7}));
        } else {
            EXPECT_EQ(sent.size(), before);
        }
        // Hovering the marker shows its text; leaving it clears the tip.
        Mouse(FRAME_MSG_MOUSE_MOVE, 0, 0, 0, 0);
        EXPECT_EQ(markers->hovered, 7u);
        Mouse(FRAME_MSG_MOUSE_MOVE, 0.9f, 0.9f, 0, 0);
        EXPECT_EQ(markers->hovered, 0u);
        FrameDestroy(m_frame);
        // Removes the marker, so the observer's pass adds its own at another world position.
        Recv(143, {7});
        MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    }
}

// The focus id stays set after the marker is removed, so the layer has to look the marker up again
// and cannot rely on the id alone.
TEST_F(MapWindowTest, FocusedMarkerThatIsGoneGetsNoHighlight) {
    AddMarker(3, 550, 450);
    AvSetFocusMarker(3);
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    CMapLayerMarkers *markers = Layer<CMapLayerMarkers>(w);
    ASSERT_NE(markers, nullptr);
    Tick(0);
    EXPECT_EQ(markers->highlightShown, 1u);
    Recv(143, {3});
    Tick(0);
    EXPECT_EQ(markers->highlightShown, 0u);
    // The window follows the last known position.
    EXPECT_FLOAT_EQ(w->lastFollowed[0], 550);
}

TEST_F(MapWindowTest, HeroFlagsSwitchPictureNearAVisibleMarker) {
    Recv(115, {12, 15, 1, 2, 0x50C, 0x60C, 9, 0});
    Recv(114, {12, 30, 77, 1});
    AddMarker(1, 550, 450);
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    CMapLayerHeroFlags *flags = Layer<CMapLayerHeroFlags>(w);
    ASSERT_NE(flags, nullptr);
    // Infinite coordinates mean that no flag is placed. The last step sends the same value to
    // clear one.
    for (const CMapLayerHeroFlags::Slot &slot : flags->slots)
        EXPECT_TRUE(std::isinf(slot.x));
    struct Case {
        float dx;
        uint32_t row;
    } cases[] = {{383, 1}, {384, 0}, {-383, 1}};
    // The picture changes within 384 world units, which is 4 map units, and the limit itself is
    // outside. With the marker at world x 4800, a flag at 5183 gets row 1 and one at 5184 row 0.
    // Message 103 fills slot 0.
    for (const Case &c : cases) {
        Recv(103, {CharTestBits(WorldX(550) + c.dx), CharTestBits(WorldY(450)), 0});
        EXPECT_EQ(flags->rows[0], c.row) << c.dx;
        EXPECT_TRUE(IGrModelFromHandle(flags->slots[0].model)->m_submodel[0].visible);
    }
    // The hero's own flag takes slot 1; a hero the client does not list takes the slot after the last.
    Recv(102, {30, CharTestBits(100), CharTestBits(200), 0});
    // Slot 0 is taken by the flag of message 103, so heroes start at slot 1 in list order.
    EXPECT_EQ(flags->slots[1].x, 100.0f);
    struct {
        uint32_t agent;
        AgentPoint point;
    } unknown{99, {300, 400, 0, 0}};
    Send(0x1000009e, &unknown, nullptr);
    // One hero is listed, in slot 1, so agent 99 goes to slot 2.
    EXPECT_EQ(flags->slots[2].x, 300.0f);
    // With three heroes listed, a fourth hero's flag is not shown.
    for (uint32_t hero : {13u, 14u}) {
        // Heroes 13 and 14 join as agents 31 and 32, which makes three listed heroes. The slot
        // after them would be 4, and the loop below finds the new point in none of the slots.
        Recv(115, {hero, 15, 1, 2, 0x500 + hero, 0x600 + hero, 9, 0});
        Recv(114, {hero, hero + 18, 77, 1});
    }
    unknown.point.x = 500;
    Send(0x1000009e, &unknown, nullptr);
    for (const CMapLayerHeroFlags::Slot &slot : flags->slots)
        EXPECT_NE(slot.x, 500.0f);
    // A cleared flag hides its icon.
    Recv(103, {CharTestBits(INFINITY), CharTestBits(INFINITY), 0});
    EXPECT_FALSE(IGrModelFromHandle(flags->slots[0].model)->m_submodel[0].visible);
}

TEST_F(MapWindowTest, ObserverClickSelectsAnAgentWithoutRecentring) {
    m_map.Install({0, 0, 96000, 96000});  // 1000 x 1000 map units
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    m_world->Enter(40, CHAR_CLASS_PLAYER_BASE + 2);
    ASSERT_TRUE(AvAgentExists(40));
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    CMapLayerObserver *observer = Layer<CMapLayerObserver>(w);
    ASSERT_NE(observer, nullptr);
    Tick(0);
    // One quad per group the agent passes, halved colour in the dim groups.
    uint32_t groups = 0;
    // The expected count comes from the same table the layer uses, so the test holds when groups
    // or masks change. One agent may pass several groups and then has one quad in each.
    for (const MapObserverGroup &g : MAP_OBSERVER_GROUP_TABLE)
        groups += AvMatchesFilter(40, g.mask) ? 1 : 0;
    EXPECT_EQ(observer->agents.Count(), groups);
    EXPECT_GE(groups, 1u);
    // The dots take the colour the agent view marks the agent with.
    uint32_t colour = 0;
    AvGetAgentColor(&colour, 40, 0);
    EXPECT_NE(colour, 0xFFFFFFFFu);
    // Halves the three colour channels and keeps alpha. The mask removes the bit each channel
    // would shift into the one below: 0xFF204080 becomes 0xFF102040.
    const uint32_t dimmed = (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu);
    Tick(0);
    const CIGrDynaset *quads = IGrDynasetFromHandle(observer->quadSet);
    ASSERT_EQ(static_cast<const CIGrDynasetBuffer *>(quads)->m_vertexCount, 4 * groups);
    // Quads are stored group after group, so the quad index runs on across the groups and is not
    // reset for each one.
    for (uint32_t i = 0, at = 0; i < MAP_OBSERVER_GROUPS; ++i) {
        for (uint32_t k = 0; k < observer->groupCounts[i]; ++k, ++at) {
            const auto *v = reinterpret_cast<const CMapLayerObserver::Vertex *>(
                static_cast<const CIGrDynasetBuffer *>(quads)->m_vertices.Ptr());
            const bool dim = MAP_OBSERVER_GROUP_TABLE[i].style & MAP_OBSERVER_STYLE_DIM;
            EXPECT_EQ(v[4 * at].argb, dim ? dimmed : colour) << i;
        }
    }
    // The agent as the layer collects it, whatever groups it falls in.
    observer->agents.Clear();
    observer->positions.Clear();
    observer->agents.Add(40);
    // Positions are in model space with y negated, so this is map point (500, 500), the one the
    // mouse is aimed at below.
    observer->positions.Add({500, -500});
    const float target[2] = {w->camera->smoothing.target[0], w->camera->smoothing.target[1]};
    // Has to exist before the presses, as it records the selection messages while they are sent.
    FrameTestRecorder selected({GM_UI_MSG_SELECT_AGENT});
    float x, y;
    ToMouse(w, 500, 500, &x, &y);
    struct Case {
        uint32_t dbl;
        uint32_t flags;
    } cases[] = {{0, GM_SELECT_NO_INTERACT | GM_SELECT_DUE_TO_CLICK}, {1, GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK}};
    // A single click selects without interacting, and a double click carries its own flag in place
    // of that one. Both count as taken, so neither starts a drag.
    for (const Case &c : cases) {
        selected.notices.clear();
        Mouse(FRAME_MSG_MOUSE_DOWN, x, y, 0, 1, 0, c.dbl);
        EXPECT_EQ(w->dragging, 0u);
        ASSERT_EQ(selected.notices.size(), 1u);
        const auto *select = reinterpret_cast<const UiMsgGameSelect *>(selected.notices[0].bytes.data());
        EXPECT_EQ(select->selectFlags, c.flags);
        EXPECT_EQ(select->id, 40u);
    }
    // The focus change the click causes does not move the map; a later one does.
    Send(0x10000022, nullptr, nullptr);
    // One focus message clears the mark although two clicks came before it, so it works as a flag
    // and not as a count.
    EXPECT_EQ(observer->skipRecentre, 0u);
    EXPECT_EQ(w->camera->smoothing.target[0], target[0]);
    AvSetFocusMarker(0);
    // Written directly, 80 units from the map's middle, so the next focus message has a clearly
    // different point to recentre on.
    w->camera->followed[0] = 580;
    Send(0x10000022, nullptr, nullptr);
    EXPECT_NE(w->camera->smoothing.target[0], target[0]);
    // A press beside the agent is not taken.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.95f, 0.95f);
    EXPECT_EQ(w->dragging, 1u);
}

TEST_F(MapWindowTest, CalloutWedgePointsAtTheAnchor) {
    // The anchor is given in parent coordinates, so the window needs a parent larger than itself
    // with room for anchors on its outside.
    const FrameId parent = FrameCreate(root, 0, 2, g_frameTestProcs[0], 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1000, 700});
    m_frame = FrameCreate(parent, MAP_WINDOW_STYLE_FIXED, 6, MapWindowProc, 0, u"LocalMap");
    FrameSetRect(m_frame, {300, 200}, {WIDTH, HEIGHT});
    FrameLayoutAll();
    FrameLayoutUpdate();
    CMapWindow *w = MapWindowGet(m_frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->camera->GetZoom(), 1.0f);
    EXPECT_EQ(w->camera->IsZoomable(), 0u);
    // The fixed camera shows the mission's centre whatever it is asked.
    const float elsewhere[2] = {10, 10};
    w->camera->SetCentre(elsewhere, false);
    // The middle of GAME_RECT in x, (500 + 600) / 2. The request for (10, 10) is ignored.
    EXPECT_EQ(w->camera->smoothing.target[0], 550.0f);
    struct Case {
        const char *name;
        FramePoint anchor;  // parent coordinates; the window spans (300, 200)-(700, 500)
        uint32_t indices;
    } cases[] = {
        {"inside", {500, 350}, 0},
        {"left, level", {100, 350}, 3},
        {"below, level", {500, 50}, 3},
        {"beyond a corner", {100, 50}, 6},
    };
    // An anchor level with one side gets one triangle, 3 indices. At (100, 50) it lies both left
    // of x 300 and below y 200, so two sides face it and two triangles are built.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameSendMsg(m_frame, MAP_WINDOW_MSG_ANCHOR, &c.anchor, nullptr);
        FrameInvalidateLayers(m_frame, 1);
        FrameContentUpdate(0);
        const HGrModel *models;
        const uint32_t count = FrameContentGetModels(m_frame, 0, &models);
        // For an anchor inside the window no model is made at all, so there is nothing whose
        // indices could be counted.
        if (!c.indices) {
            EXPECT_EQ(count, 0u);
            continue;
        }
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(IndexCount(models[0]), c.indices);
    }
}

// Pushed half off the left screen edge, the fixed camera centres the map in
// the half that shows.
TEST_F(MapWindowTest, FixedCameraCentresTheMapInTheVisiblePart) {
    m_frame = FrameCreate(root, MAP_WINDOW_STYLE_FIXED, 6, MapWindowProc, 0, u"LocalMap");
    // The frame spans x -200 to 200 on the screen, so its right half, 200 units wide, is the part
    // that shows.
    FrameSetRect(m_frame, {-WIDTH / 2, 100}, {WIDTH, HEIGHT});
    FrameLayoutAll();
    FrameLayoutUpdate();
    const CMapWindow *w = MapWindowGet(m_frame);
    ASSERT_NE(w, nullptr);
    float size[2] = {WIDTH, HEIGHT}, centre[2] = {550, 450};
    w->camera->AdjustVisible(size, centre);
    EXPECT_FLOAT_EQ(size[0], WIDTH / 2);
    EXPECT_FLOAT_EQ(size[1], HEIGHT);
    // The middle of the visible half lies a quarter of the frame width from the frame's middle:
    // 400 / 4 = 100, so x becomes 650. The full height shows, so y keeps its value.
    EXPECT_FLOAT_EQ(centre[0], 550 + WIDTH / 4);
    EXPECT_FLOAT_EQ(centre[1], 450);
}

TEST_F(MapWindowTest, DropsInsideTheMapReachTheParent) {
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    float world[2];
    const float centre[2] = {0, 0}, outside[2] = {-1, -1};
    // The middle of the window is map (550, 450), world (4800, 4800). The left edge is at map x
    // 550 - 200 = 350, before the map begins at 500.
    EXPECT_TRUE(w->MouseToWorldInMap(world, centre));
    EXPECT_FLOAT_EQ(world[0], WorldX(550));
    EXPECT_FLOAT_EQ(world[1], WorldY(450));
    // Zoom 1 shows 400 x 300 map units of the 100 x 100 map: a corner lies outside it.
    EXPECT_FALSE(w->MouseToWorldInMap(world, outside));
    // Neither of the two possible answers, so a query that nobody answers fails the check.
    int32_t answer = -1;
    FrameMsgDrag query{};
    query.acceptOut = &answer;
    Send(FRAME_MSG_DRAG_OVER, &query, nullptr);
    EXPECT_EQ(answer, 1);
    query.x = -1;
    query.y = -1;
    Send(FRAME_MSG_DRAG_OVER, &query, nullptr);
    EXPECT_EQ(answer, 0);
}

TEST_F(MapWindowTest, CtrlShiftPressMovesTheCharacterOnlyWithPlayerFlag4) {
    CMapWindow *w = Open();
    ASSERT_NE(w, nullptr);
    m_world->TakeSent();
    // Keys 6 is the mask for Ctrl and Shift together. Without the flag the press is handled like a
    // plain one and starts a drag.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 0, 0, 1, 6);
    EXPECT_EQ(w->dragging, 1u);  // to the layers as usual
    Mouse(FRAME_MSG_MOUSE_UP, 0, 0, 0, 0);
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_SERVER_4;
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 0, 0, 1, 6);
    // With the flag set the same press is used up by the move order before it can start a drag.
    EXPECT_EQ(w->dragging, 0u);
    NbRecordsClear();
}

}  // namespace

namespace {

// The floating dialog row opens the zoomable window over the game view.
TEST_F(MapWindowTest, DialogRowOpensTheZoomableWindow) {
    GmContextDestroy();  // the view makes its own
    {
        GmTestView view;
        const FrameId dialog = DialogShow(view.Frame(), DLG_MAP_WINDOW, 1, 0);
        ASSERT_NE(dialog, 0u);
        const CMapWindow *w = MapWindowGet(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->camera->IsZoomable(), 1u);
        EXPECT_TRUE(FrameTestStyles(dialog, FRAME_STYLE_CLIP_CHILDREN));
        DialogShow(view.Frame(), DLG_MAP_WINDOW, 0, 0);
        // Hiding the dialog destroys its frame, so the lookup by the old id gives null and w must
        // not be used any more.
        EXPECT_EQ(MapWindowGet(dialog), nullptr);
    }
    // Made after the view has gone with the end of the block, so that TearDown finds a context to
    // destroy.
    GmContextCreate();
}

}  // namespace
