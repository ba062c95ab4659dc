#include "ui/game/agents/gmdoll.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlhandle.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlint.h"
#include "ui/uicharmodel.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t ITEM_SWORD = 601, ITEM_HELM = 604, ITEM_CLOAK = 605, ITEM_MASK = 606;
// Where the test world's skeleton holds its action points, unscaled.
constexpr float HEAD_POINT[3] = {8, 0, 40};   // key 0x9a20
constexpr float HAND_POINT[3] = {4, 0, 40};   // key 0x5f19ea9b
constexpr float OFF_HAND_POINT[3] = {0, 0, 40};  // key 0x0932b878
constexpr float MISSING_POINT[3] = {0, 0, 0};  // keys the skeleton lacks

const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}
const void *FloatValue(float v) {
    return Value(std::bit_cast<uint32_t>(v));
}

// A doll over the composite test world: its own composite is built from the
// world's data, the items are ones the item client knows.
class GmDollTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        // The character client's world listens through a frame under the root.
        root = FrameGetRoot();
        ASSERT_TRUE(root);
        m_world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
        PutModel(90010);
        PutItem(ITEM_SWORD, 27, 90010);
        PutItem(ITEM_HELM, 0, 90010);
        PutItem(ITEM_CLOAK, 0, 90010);
        PutItem(ITEM_MASK, 0, 90010);
    }
    void TearDown() override {
        for (FrameId doll : m_dolls)
            FrameDestroy(doll);
        for (HCompositePlayer c : m_composites)
            HandleCloseSafe(HandleToRec(c));
        CpsClassTest::TearDown();
    }
    FrameId MakeDoll(uint32_t styles = 0) {
        m_dolls.push_back(FrameCreate(root, styles, 0, GmDollProc, 0, u"Doll"));
        return m_dolls.back();
    }
    // Composite work and file reads until nothing is left.
    static void Settle() {
        for (uint32_t pass = 0; pass < 8 && !CompositeIsIdle(); ++pass)
            CompositeUpdateAll();
        ExeFileTaskDrain();
    }
    static void Render(FrameId doll, float seconds) {
        const FrameMsgRender render{{0, 0, 1, 1}, seconds};
        IFrameSend(FrameLookup(doll), FRAME_MSG_RENDER, &render, nullptr);
        // The frame ends as the client's render does: the drawn models leave
        // the device's queue.
        GrDeviceEndFrame(nullptr);
    }
    static void Mouse(FrameId doll, uint32_t msgId, FrameMsgMouse mouse) {
        IFrameSend(FrameLookup(doll), msgId, &mouse, nullptr);
    }
    static const GmDoll &Doll(FrameId doll) {
        const GmDoll *d = GmDollGet(doll);
        EXPECT_NE(d, nullptr);
        return *d;
    }
    // A doll showing its own composite, posed and ready.
    FrameId ReadyDoll(uint32_t styles = 0) {
        const FrameId doll = MakeDoll(styles);
        FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, Value(Appearance()), nullptr);
        Settle();
        // The first render poses the model, the next finds it ready.
        Render(doll, 0);
        Render(doll, 0);
        EXPECT_TRUE(Doll(doll).modelReady);
        return doll;
    }
    static uint32_t Appearance(uint32_t size = 0) {
        return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, CPS_TEST_PROFESSION) |
               CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, size);
    }
    static void ExpectPoint(const float *got, const float want[3], float scale, float depth, const char *what) {
        EXPECT_NEAR(got[0], want[0] * scale, 1e-3f) << what;
        EXPECT_NEAR(got[1], want[1] * scale, 1e-3f) << what;
        EXPECT_NEAR(got[2], want[2] * scale - depth, 1e-3f) << what;
    }
    HCompositePlayer MakeComposite() {
        const float at[3] = {};
        HModel model = nullptr;
        HCompositePlayer c = CompositeCreatePlayer(0, 0, Appearance(), at, &model, nullptr);
        HandleCloseSafe(HandleToRec(model));
        m_composites.push_back(c);
        return c;
    }

    FrameId root = 0;
    CpsTestWorld m_world;
    std::vector<HCompositePlayer> m_composites;
    std::vector<FrameId> m_dolls;
};

TEST_F(GmDollTest, ACameraAskedForBeforeTheModelLoadsIsShownOnceItIsReady) {
    const FrameId doll = MakeDoll();
    FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, Value(Appearance()), nullptr);
    const GmDollCamera camera{4, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
    EXPECT_EQ(Doll(doll).pendingMode, 4u);
    EXPECT_EQ(Doll(doll).cameraMode, GM_DOLL_CAMERA_NONE);
    // Nothing is drawn or solved while the model has no geometry.
    Render(doll, 0.1f);
    EXPECT_EQ(Doll(doll).cameraMode, GM_DOLL_CAMERA_NONE);

    Settle();
    // The first render poses the model, the next finds it ready.
    Render(doll, 0);
    EXPECT_EQ(Doll(doll).pendingMode, 4u);
    Render(doll, 0);
    const GmDoll &d = Doll(doll);
    EXPECT_TRUE(d.modelReady);
    EXPECT_EQ(d.cameraMode, 4u);
    EXPECT_EQ(d.pendingMode, GM_DOLL_CAMERA_NONE);
    // Snapped: the currents are the solved view of the head's point.
    const float scale = ModelGetScale(d.model);
    ExpectPoint(d.lookAt.current, HEAD_POINT, scale, 0, "look-at");
    EXPECT_FLOAT_EQ(d.fov.current, 0.09f);
    EXPECT_FLOAT_EQ(d.zoom.current, 0);

    // Without snap only the targets move; renders then ease towards them.
    const GmDollCamera body{GM_DOLL_CAMERA_BODY, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &body, nullptr);
    ExpectPoint(d.lookAt.target, MISSING_POINT, scale, 34.0f, "body target");
    ExpectPoint(d.lookAt.current, HEAD_POINT, scale, 0, "not yet moved");
    SmoothDamp fov = d.fov;
    Render(doll, 0.1f);
    MathSmoothDamp(&fov, 0.1f);
    EXPECT_FLOAT_EQ(d.fov.current, fov.current);
    EXPECT_GT(d.fov.current, 0.09f);
}

TEST_F(GmDollTest, OnlyShownDressedDollsStillBuildingAreComing) {
    // Under one frame: a doll dressed and still building, one dressed but
    // hidden (a list's row not shown, whose figure is never built while it
    // stays hidden) and one not dressed.
    const FrameId window = FrameCreate(root, 0, 0, nullptr, 0, u"Window");
    ASSERT_TRUE(window);
    const auto doll = [&](uint32_t styles) {
        m_dolls.push_back(FrameCreate(window, styles, int32_t(m_dolls.size()), GmDollProc, 0, u"Doll"));
        return m_dolls.back();
    };
    const FrameId building = doll(0), hidden = doll(FRAME_STYLE_HIDDEN);
    doll(0);
    FrameSendMsg(building, DOLL_MSG_SET_APPEARANCE, Value(Appearance()), nullptr);
    FrameSendMsg(hidden, DOLL_MSG_SET_APPEARANCE, Value(Appearance()), nullptr);
    EXPECT_EQ(GmDollCountComing(window), 1u);
    EXPECT_EQ(GmDollCountComing(hidden), 0u);
    // Shown, it is drawn and waited for until its figure is in.
    FrameShow(hidden, 1);
    EXPECT_EQ(GmDollCountComing(window), 2u);
    for (FrameId d : m_dolls)
        FrameDestroy(d);
    m_dolls.clear();
    FrameDestroy(window);
}

TEST_F(GmDollTest, CameraModesSolveFromTheTableAndTheModel) {
    const FrameId doll = ReadyDoll();
    const GmDoll &d = Doll(doll);
    const float scale = ModelGetScale(d.model);
    const struct {
        uint32_t mode;
        const float *point;
        float depth, fov, heightOffset;
    } rows[] = {
        {0, MISSING_POINT, 8.7f, 0.22f, 0},  {2, HEAD_POINT, -9.5f, 0.53f, 0},
        {5, HEAD_POINT, 0.1f, 0.18f, -27.7f}, {6, MISSING_POINT, 34.0f, GM_DOLL_FOV, 0},
        {7, HAND_POINT, 3.7f, 0.42f, 0},      {13, OFF_HAND_POINT, 0, 0.25f, 0},
    };
    for (const auto &row : rows) {
        const GmDollCamera camera{row.mode, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        EXPECT_EQ(d.cameraMode, row.mode);
        ExpectPoint(d.lookAt.current, row.point, scale, row.depth, std::to_string(row.mode).c_str());
        EXPECT_FLOAT_EQ(d.fov.current, row.fov) << row.mode;
        EXPECT_FLOAT_EQ(d.heightOffset, row.heightOffset) << row.mode;
    }

    // Mode 3 fits the head: without a framing point the extent is 0.7 of the
    // distance from the head point to the top of the second cylinder.
    const GmDollCamera head{3, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &head, nullptr);
    float radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(d.model, 1, &radius, &top, &bottom);
    const float extent = std::fabs(-scale * top - HEAD_POINT[2] * scale) * 0.7f;
    EXPECT_NEAR(d.fov.current, std::max(2 * std::atan2(extent, 110.0f), GM_DOLL_FOV_MIN), 1e-5f);

    // Mode 1 turns the camera to face the point: without a direction the
    // point looks along +y and the goal is -pi/2, which from pi/2 is not less
    // than half a turn away: of its neighbours a turn away the nearer, 3 pi/2.
    const GmDollCamera face{1, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &face, nullptr);
    EXPECT_NEAR(d.yaw.current, 1.5f * PI, 1e-5f);
    EXPECT_NEAR(d.yaw.target, 1.5f * PI, 1e-5f);
    // From there the goal itself is nearest.
    const GmDollCamera again{1, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &again, nullptr);
    EXPECT_NEAR(d.yaw.target, 1.5f * PI, 1e-5f);

    // Modes outside the table are refused and change nothing.
    const GmDollCamera bad{14, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &bad, nullptr);
    EXPECT_EQ(d.cameraMode, 1u);
    EXPECT_EQ(d.pendingMode, GM_DOLL_CAMERA_NONE);
}

TEST_F(GmDollTest, ZoomMovesBetweenTheBodyAndTheZoomModeAndNeverLeavesItsRange) {
    const FrameId doll = ReadyDoll();
    const GmDoll &d = Doll(doll);
    const float scale = ModelGetScale(d.model);
    // Without a zoom mode the wheel and vertical drags do nothing, while a
    // horizontal drag still turns the camera.
    const float yaw = d.yaw.current;
    Mouse(doll, FRAME_MSG_MOUSE_WHEEL, {uint32_t(-1200), 0, 0, 0, 0, 0, 0});
    Mouse(doll, FRAME_MSG_MOUSE_DELTA, {0, 0, 50, 300, 0, 1, 0});
    EXPECT_EQ(d.zoom.current, 0);
    EXPECT_NEAR(d.yaw.current, yaw - 50 * 0.002f, 1e-6f);
    EXPECT_EQ(d.yaw.target, d.yaw.current);
    // A delta with button-state bit 2 is not the doll's.
    Mouse(doll, FRAME_MSG_MOUSE_DELTA, {0, 0, 50, 300, 0, 2, 0});
    EXPECT_NEAR(d.yaw.current, yaw - 50 * 0.002f, 1e-6f);

    const GmDollControls controls{1, 0, 5};
    FrameSendMsg(doll, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
    EXPECT_EQ(FrameSetMouseFlags(doll, 0, 0), 0x37u);
    // One notch in: a step of 0.12, twice over.
    Mouse(doll, FRAME_MSG_MOUSE_WHEEL, {120, 0, 0, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(d.zoom.current, 0.24f);
    EXPECT_FLOAT_EQ(d.zoom.target, 0.24f);
    EXPECT_NEAR(d.fov.current, (0.18f - GM_DOLL_FOV) * 0.24f + GM_DOLL_FOV, 1e-5f);
    for (const float wheel : {1e6f, -1e6f, 1e6f}) {
        Mouse(doll, FRAME_MSG_MOUSE_WHEEL, {uint32_t(int32_t(wheel)), 0, 0, 0, 0, 0, 0});
        EXPECT_GE(d.zoom.current, 0);
        EXPECT_LE(d.zoom.current, 1);
    }
    // All the way in: the zoom mode's own view; all the way out: the body's.
    EXPECT_EQ(d.zoom.current, 1);
    ExpectPoint(d.lookAt.current, HEAD_POINT, scale, 0.1f, "zoomed in");
    EXPECT_FLOAT_EQ(d.fov.current, 0.18f);
    Mouse(doll, FRAME_MSG_MOUSE_DELTA, {0, 0, 0, -1e6f, 0, 1, 0});
    EXPECT_EQ(d.zoom.current, 0);
    const float body[3] = {0, 0, -40.12f};
    ExpectPoint(d.lookAt.current, body, 1, 0, "zoomed out");
    EXPECT_FLOAT_EQ(d.fov.current, GM_DOLL_FOV);

    // Asking for the zoom mode zooms in; the body view then zooms out.
    const GmDollCamera zoomed{5, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &zoomed, nullptr);
    EXPECT_EQ(d.zoom.current, 1);
    const GmDollCamera whole{GM_DOLL_CAMERA_BODY, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &whole, nullptr);
    EXPECT_EQ(d.zoom.current, 0);
    EXPECT_EQ(d.zoom.target, 0);
}

TEST_F(GmDollTest, EquipmentDressesTheCompositeAndHiddenSlotsFollowTheDisplayFlags) {
    const FrameId doll = ReadyDoll();
    const GmDoll &d = Doll(doll);
    const auto slot = [&d](uint32_t s) { return CompositeGetSlotItem(d.compositeBasic, s); };
    const GmDollEquip sword{ITEM_SWORD, 0, 3}, helm{ITEM_HELM, COMPOSITE_SLOT_HEAD, 0},
        cloak{ITEM_CLOAK, COMPOSITE_SLOT_COSTUME_BODY, 0}, mask{ITEM_MASK, COMPOSITE_SLOT_COSTUME_HEAD, 0};
    for (const GmDollEquip &e : {sword, helm, cloak, mask})
        FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &e, nullptr);
    EXPECT_EQ(slot(0), ITEM_SWORD);
    EXPECT_EQ(d.itemColors[0], 3u);
    EXPECT_EQ(slot(COMPOSITE_SLOT_HEAD), ITEM_HELM);

    // Each hide flag empties its slot at once and gives it back when cleared;
    // the others stay dressed.
    const struct {
        uint32_t flag, slot, item;
    } hides[] = {{GM_DOLL_DISPLAY_HIDE_HEAD, COMPOSITE_SLOT_HEAD, ITEM_HELM},
                 {GM_DOLL_DISPLAY_HIDE_COSTUME_BODY, COMPOSITE_SLOT_COSTUME_BODY, ITEM_CLOAK},
                 {GM_DOLL_DISPLAY_HIDE_COSTUME_HEAD, COMPOSITE_SLOT_COSTUME_HEAD, ITEM_MASK}};
    for (const auto &h : hides) {
        const GmDollDisplayFlags set{0, h.flag}, clear{h.flag, 0};
        FrameSendMsg(doll, DOLL_MSG_SET_DISPLAY_FLAGS, &set, nullptr);
        EXPECT_EQ(slot(h.slot), 0u) << h.flag;
        EXPECT_EQ(d.items[h.slot], h.item) << h.flag;
        for (const auto &other : hides) {
            if (other.flag != h.flag) {
                EXPECT_EQ(slot(other.slot), other.item) << h.flag << " " << other.flag;
            }
        }
        FrameSendMsg(doll, DOLL_MSG_SET_DISPLAY_FLAGS, &clear, nullptr);
        EXPECT_EQ(slot(h.slot), h.item) << h.flag;
    }

    // Slots from 9 on (server data reaching the agent doll) are refused:
    // nothing is written past the nine slots, a line is logged.
    Logged();
    const GmDollEquip beyond{ITEM_SWORD, 9, 1}, far{ITEM_SWORD, 0xFFFFFFFF, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &beyond, nullptr);
    FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &far, nullptr);
    EXPECT_TRUE(LoggedLine("equip slot 9 refused"));
    EXPECT_EQ(d.itemColors[0], 3u);
    EXPECT_EQ(d.displayFlags, 0u);
}

TEST_F(GmDollTest, ABorrowedCompositeShowsOnlyTheWeaponsAndTheItemlessStyleIgnoresItems) {
    const FrameId doll = ReadyDoll();
    const GmDollEquip sword{ITEM_SWORD, 0, 0}, helm{ITEM_HELM, COMPOSITE_SLOT_HEAD, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &sword, nullptr);
    FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &helm, nullptr);
    const HCompositePlayer other = MakeComposite();
    CompositeSetSlotItem(other, COMPOSITE_SLOT_HEAD, ITEM_HELM, 0);
    const GmDollComposite borrow{other};
    FrameSendMsg(doll, DOLL_MSG_USE_COMPOSITE, &borrow, nullptr);
    const GmDoll &d = Doll(doll);
    EXPECT_EQ(d.compositePlayer, nullptr);
    EXPECT_EQ(CompositeGetSlotItem(other, 0), ITEM_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(other, COMPOSITE_SLOT_HEAD), 0u);
    EXPECT_EQ(d.items[COMPOSITE_SLOT_HEAD], ITEM_HELM);
    // The appearance of a borrowed composite is not the doll's to change.
    FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, Value(Appearance(3)), nullptr);
    EXPECT_EQ(d.compositePlayer, nullptr);
    // Giving it back builds the doll's own composite again, dressed.
    FrameSendMsg(doll, DOLL_MSG_USE_COMPOSITE, nullptr, nullptr);
    ASSERT_NE(d.compositePlayer, nullptr);
    EXPECT_EQ(CompositeGetSlotItem(d.compositeBasic, COMPOSITE_SLOT_HEAD), ITEM_HELM);

    const FrameId bare = ReadyDoll(DOLL_STYLE_NO_ITEMS);
    FrameSendMsg(bare, DOLL_MSG_SET_EQUIP_SLOT, &sword, nullptr);
    EXPECT_EQ(Doll(bare).items[0], 0u);
    EXPECT_EQ(CompositeGetSlotItem(Doll(bare).compositeBasic, 0), 0u);
}

TEST_F(GmDollTest, HoldKeepsTheFirstPoseAndAnAllHiddenMaskStopsTheModel) {
    const FrameId doll = ReadyDoll();
    const GmDoll &d = Doll(doll);
    const auto time = [&d] { return MODEL_FROM_HANDLE(d.model)->m_play.time; };
    FrameSendMsg(doll, DOLL_MSG_SET_HOLD, FloatValue(2), nullptr);
    const uint32_t start = time();
    for (int i = 0; i < 4; ++i)
        Render(doll, 0.5f);
    EXPECT_EQ(time(), start);
    Render(doll, 0.25f);
    EXPECT_GT(time(), start);

    FrameSendMsg(doll, DOLL_MSG_SET_PART_MASK, Value(0xFFFFFFFF), nullptr);
    const uint32_t hidden = time();
    Render(doll, 0.5f);
    EXPECT_EQ(time(), hidden);
}

TEST_F(GmDollTest, TheBackdropTakesItsColourSmoothlyAndScrollsWithAWrappingPhase) {
    const FrameId doll = ReadyDoll(DOLL_STYLE_BACKGROUND);
    const GmDoll &d = Doll(doll);
    ASSERT_NE(d.backdrop, nullptr);
    const GmDollBackgroundColor snapped{0xFF102030, 1};
    FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, &snapped, nullptr);
    const float bytes[4] = {0x30, 0x20, 0x10, 0xFF};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.backdrop->color.current[i], bytes[i]) << i;
    const GmDollBackgroundColor eased{0xFF000000, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, &eased, nullptr);
    SmoothDamp4 want = d.backdrop->color;
    Render(doll, 0.1f);
    MathSmoothDamp4(&want, 0.1f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d.backdrop->color.current[i], want.current[i]) << i;
    EXPECT_LT(d.backdrop->color.current[0], 0x30);
    // A tenth of the elapsed time, wrapped at 4096.
    Render(doll, 40960.0f);
    EXPECT_NEAR(d.backdrop->phase, 0.01f, 1e-2f);
    FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, FloatValue(0.5f), nullptr);
    EXPECT_EQ(d.backdrop->opacity, 0.5f);
    EXPECT_EQ(d.opacity, 0.5f);
}

TEST_F(GmDollTest, PartMaskEmblemTeamColourAndCompositeItemsReachTheOwnCompositeOnly) {
    const FrameId doll = ReadyDoll();
    const GmDoll &d = Doll(doll);
    const auto player = [&d] { return dynamic_cast<CICompositePlayer *>(CompositeResolve(d.compositePlayer)); };
    ASSERT_NE(player(), nullptr);
    // The mask names the parts to hide: the composite's masks become its
    // complement, whatever they held.
    FrameSendMsg(doll, DOLL_MSG_SET_PART_MASK, Value(0xFFFFFFF0), nullptr);
    EXPECT_EQ(player()->m_baseMask, 0xF);
    EXPECT_EQ(player()->m_itemMask, 0xF);
    FrameSendMsg(doll, DOLL_MSG_SET_PART_MASK, Value(0xFF00), nullptr);
    EXPECT_EQ(player()->m_baseMask, 0x00FF);
    EXPECT_EQ(d.partMask, 0xFF00u);

    // The emblem record is copied; null frees the copy.
    CompositeTabard cape{1, 2, 3, 0, 0, 0, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_EMBLEM, &cape, nullptr);
    cape.backgroundColor = 9;
    ASSERT_NE(d.emblem, nullptr);
    EXPECT_EQ(d.emblem->backgroundColor, 1u);
    FrameSendMsg(doll, DOLL_MSG_SET_EMBLEM, nullptr, nullptr);
    EXPECT_EQ(d.emblem, nullptr);
    FrameSendMsg(doll, DOLL_MSG_SET_TEAM_COLOR, Value(2), nullptr);
    EXPECT_EQ(d.teamColor, 2u);
    const GmDollDisplayFlags plain{0, GM_DOLL_DISPLAY_PLAIN_EMBLEM};
    FrameSendMsg(doll, DOLL_MSG_SET_DISPLAY_FLAGS, &plain, nullptr);
    EXPECT_EQ(d.displayFlags, GM_DOLL_DISPLAY_PLAIN_EMBLEM);

    // Composite items below the limit reach the composite (which logs an id
    // its data lacks); the limit and above, id 0 and a borrowed composite
    // get nothing.
    Logged();
    const GmDollCompositeItem missing{3802, 0, 0}, limit{GM_DOLL_COMPOSITE_ITEM_LIMIT, 0, 0}, none{0, 0, 0};
    FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, &missing, nullptr);
    EXPECT_TRUE(LoggedLine("Composite item 3802 is not in the composite data"));
    FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, &limit, nullptr);
    FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, &none, nullptr);
    EXPECT_FALSE(LoggedLine("Composite item"));
    const GmDollComposite borrow{MakeComposite()};
    FrameSendMsg(doll, DOLL_MSG_USE_OTHER_COMPOSITE, &borrow, nullptr);
    EXPECT_EQ(d.borrowedOther, 1u);
    Logged();
    FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, &missing, nullptr);
    EXPECT_FALSE(LoggedLine("Composite item"));
}

}  // namespace
