// The game view on the OpenGL back-end drawing a loaded map from the camera
// its load placed: the map's sky covers the upper screen, where the view
// alone leaves its black clear colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/gr/grimage.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapenvtest.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmworld.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t SKY = 0xFF3070E0;

// The frames run in the frame system's event context, where the map must
// be current: a frame runs the step queued here on its next update there.
std::function<void()> s_inFrames;

int32_t StepProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_UPDATE && s_inFrames) {
        s_inFrames();
        s_inFrames = nullptr;
    }
    return FrameDefProc(hdr, msg, out);
}

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class GmWorldPixelTest : public UiPixelTestBase {
protected:
    // The archive writable, as the client's is: the view's windows change
    // preferences, which are written back within the frames the map takes
    // to come into view.
    void SetUp() override {
        UiPixelTestBase::SetUp();
        ASSERT_NE(m_archive, nullptr);
        UiTestSetDefaultArchive(nullptr);
        ArchiveClose(m_archive);
        char16_t path[600];
        ASSERT_TRUE(OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600));
        uint32_t code = 0;
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr) << code;
        UiTestSetDefaultArchive(m_archive);
    }
    void ReleaseServices() override {
        GmContextDestroy();
    }
    void RunInFrames(std::function<void()> fn) {
        s_inFrames = std::move(fn);
        for (int i = 0; i < 50 && s_inFrames; ++i)
            Run(4);
        ASSERT_FALSE(s_inFrames);
    }
    // An 8 x 8 image of one colour in the test's folder; its path.
    std::u16string WriteImage(const char *name, uint32_t argb) { return GrTestWriteSolidImage(m_dir, name, argb); }
};

TEST_F(GmWorldPixelTest, TheViewDrawsTheLoadedMapsSkyAboveTheHorizon) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const std::u16string ramp = WriteImage("sky.tga", SKY);
    bool loaded = false;
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        GmContextCreate();
        MapVisInit();
        const FrameId view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, u"GmView");
        m_made.push_back(view);
        const FrameId step = FrameCreate(0, 0, 0, StepProc, 0, nullptr);
        FrameRegisterMsg(step, FRAME_MSG_UPDATE);
        m_made.push_back(step);
    });
    // As the game server's map load does: the map current, the camera
    // placed over its middle.
    RunInFrames([&] {
        loaded = GmWorldLoad(u"(null)");
        if (!loaded)
            return;
        MapRect rect;
        MapGetRect(&rect);
        MapTestShapeTerrain([](float, float) { return 0.0f; });
        // A sky of one colour, no haze, and fog far beyond the ground in view.
        MapTestUseEnvironment([&](CEnvironment *env) {
            EnvSettings &g = env->envGlobal;
            g.sky.layerTextures[0] = ramp.c_str();
            g.sky.skyValue1 = -1;
            g.sky.skyValue2 = 0;
            g.fog.fogStart = 20000;
            g.fog.fogEnd = 40000;
            g.water.waterLevel = 1000;  // under the ground
            return true;
        });
        const float middle[2] = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
        GmViewPlaceCamera(middle, 0);
        GmWorldPrepareAround(middle, 0);
    });
    ASSERT_TRUE(loaded);
    Render();
    // The sky shows its colour over the view's black above the horizon;
    // below it the sky dome does not reach.
    const uint32_t sky = At(512, 60), below = At(512, 700);
    EXPECT_NE(sky | BLACK, BLACK) << std::hex << sky;
    EXPECT_NEAR(Channel(sky, 0), Channel(SKY, 0), 24) << std::hex << sky;
    EXPECT_NEAR(Channel(sky, 8), Channel(SKY, 8), 24) << std::hex << sky;
    EXPECT_NEAR(Channel(sky, 16), Channel(SKY, 16), 24) << std::hex << sky;
    EXPECT_GT(std::abs(Channel(below, 0) - Channel(SKY, 0)), 24) << std::hex << below;
    RunInFrames([] { GmWorldUnload(); });
    MapVisShutdown();
}

}  // namespace
