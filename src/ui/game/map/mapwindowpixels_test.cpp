// The map window drawn on the OpenGL back-end: the position arrow stands at
// the followed point, wherever a drag moved the map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "agentview/avselect.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/mapwindow.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

constexpr uint32_t W = 512, H = 512;
constexpr uint32_t ARROW = 0xFFF0E0A0, CHUNK = 0xFF2080E0, PARCHMENT = 0xFFE0C080, SATELLITE = 0xFF406040;
constexpr uint32_t BACKGROUND = 0xFF0000FF;
constexpr uint32_t MISSION = 5;

// Compares red, green and blue with a tolerance of 4 each and ignores alpha. The test's colours
// differ by far more, for example 16, 32 and 32 between ARROW and PARCHMENT.
bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

class MapWindowPixelTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_archive.Open("ksmapwindow");
        m_client = std::make_unique<CharCliTestWorld>();
        GmContextCreate();
        m_device = GrTestGlDeviceCreate(W, H, true);
        // FAIL returns from SetUp only. TearDown still runs, which is why it checks the device and
        // the frame before using them.
        if (!m_device)
            FAIL() << "no OpenGL device";
        m_map.Install({0, 0, 9600, 9600});
        ConstMission &m = m_world.Mission(MISSION);
        m.world = 0;
        // 100 map units a side stand for the 9600 world units installed above, so world 4800 falls
        // on the middle of each axis.
        m.mapRectAlt = {500, 400, 600, 500};
        MissionCliContext *mission = MissionCliContextGet();
        // The mission context outlives the test, so its values are kept here for TearDown to put
        // back.
        m_saved[0] = mission->missionId;
        m_saved[1] = mission->map;
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_GAME;
    }
    void TearDown() override {
        // The window goes first, while the device and contexts it was created with still exist.
        // File tasks are drained before the device is destroyed, and once more before the archive
        // closes.
        if (m_frame)
            FrameDestroy(m_frame);
        if (m_device)
            GrDeviceFlush(m_device);
        ExeFileTaskDrain();
        GrTestGlDeviceDestroy(m_device);
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = m_saved[0];
        mission->map = m_saved[1];
        m_map.Remove();
        GmContextDestroy();
        m_client.reset();
        ExeFileTaskDrain();
        m_archive.Close();
        FrameTest::TearDown();
    }
    void Send(uint32_t msgId, const void *msg) { IFrameSend(FrameLookup(m_frame), msgId, msg, nullptr); }
    void Mouse(uint32_t msgId, float x, uint32_t held) {
        const FrameMsgMouse mouse{0, 0, x, 0, 0, held, 0};
        Send(msgId, &mouse);
    }

    CRtlTestArchive m_archive;
    // As a member it replaces the mission table before SetUp fills in a record, and restores the
    // built-in one only after TearDown has finished.
    CMapTestWorld m_world;
    std::unique_ptr<CharCliTestWorld> m_client;
    CMapTestCurrent m_map;
    HGrDevice m_device = nullptr;
    FrameId m_frame = 0;
    uint32_t m_saved[2] = {};
};

TEST_F(MapWindowPixelTest, ArrowStandsAtTheFollowedPointAfterADrag) {
    ASSERT_NE(m_device, nullptr);
    CMapTestWorld::WriteWorld(0, CHUNK, PARCHMENT, SATELLITE);
    CMapTestWorld::WriteImage(MAP_WINDOW_FILE_ARROW, ARROW, 64, 64);
    // The camera follows a marker at map (550, 450), the mission's centre.
    CharTestWire wire;
    // Id 3 is the one AvSetFocusMarker gets below; the position travels as the bit patterns of two
    // floats.
    ASSERT_TRUE(wire.Send(CharTestRecv(141, {3, CharTestBits(4800), CharTestBits(4800), 0, 0, 0, 0, u"camp"})));
    AvSetFocusMarker(3);
    m_frame = FrameCreate(root, 0, 1, MapWindowProc, 0, u"MapWindow");
    FrameSetRect(m_frame, {0, 0}, {float(W), float(H)});
    // The window learns its width from the layout, and the camera needs that width to turn mouse
    // positions into map units.
    FrameLayoutAll();
    FrameLayoutUpdate();
    CMapWindow *w = MapWindowGet(m_frame);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->width, float(W));
    // Dragging left by a quarter of the frame shows the map 128 units further east.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0.5f, 1);
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 1);
    Mouse(FRAME_MSG_MOUSE_UP, 0, 0);
    // The mouse went from 0.5 to 0, which is 0.5 * 512 / 2 = 128 map units. Checking current
    // rather than target shows that the drag took effect at once.
    ASSERT_FLOAT_EQ(w->camera->smoothing.current[0], 550 + 128);
    const FrameMsgRenderBegin begin{0};
    Send(FRAME_MSG_RENDER_BEGIN, &begin);
    // The picture is read back from a single frame, so the arrow's material has to be ready before
    // it is drawn.
    ASSERT_TRUE(GrTestGlWaitForMaterials({w->arrowModel}));
    const FrameMsgRender render{{0, 0, 1, 1}, 0};
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { Send(FRAME_MSG_RENDER, &render); });
    const auto at = [&](uint32_t x, uint32_t y) { return frame[y * W + x]; };
    // The centre is now at 678 and the marker still at 550, so the arrow belongs 128 pixels left
    // of the middle, at column 128.
    EXPECT_TRUE(Near(at(W / 2 - 128, H / 2), ARROW)) << std::hex << at(W / 2 - 128, H / 2);
    // Not at the middle of the frame, nor further than the arrow's half width from it.
    EXPECT_FALSE(Near(at(W / 2, H / 2), ARROW));
    // Columns 152 and 104 bound the arrow on both sides, so a stretched arrow or a frame filled
    // with its colour would fail.
    EXPECT_FALSE(Near(at(W / 2 - 128 + 24, H / 2), ARROW));
    EXPECT_FALSE(Near(at(W / 2 - 128 - 24, H / 2), ARROW));
}

}  // namespace
