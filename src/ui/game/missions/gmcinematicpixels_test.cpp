// The letterbox bars on the OpenGL back-end: the game view's HUD windows
// (and a window of the test's in the effects display's place, which draws
// nothing of its own without effects) fill their rectangles with known
// colours, and the bars of its cut-scene effects cover them in black over
// the whole width, as high as the bar height of the test screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/missions/gmcinematic.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, BLACK = 0xFF000000;
constexpr int32_t CODE_PROBE = 0x7000, CODE_TOP_PROBE = 0x7001;

// A probe window filled with green (CODE_PROBE) or blue (the other code).
int32_t ProbeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1) {
            const uint32_t argb = FrameGetChildCode(hdr->frameId) == CODE_PROBE ? GREEN : BLUE;
            HGrMaterial material = GrMaterialCreateSolidColor(&argb);
            FrameContentAddMaterial(hdr->frameId, &paint->frame, material, {1, 1}, {0, 0}, 0, nullptr);
            GrMaterialClose(material);
        }
    }
    return FrameDefProc(hdr, msg, out);
}

class GmCinematicPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        GmContextDestroy();
    }
};

TEST_F(GmCinematicPixelTest, TheBarsCoverTheirComputedHeightsOverTheHud) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        GmContextCreate();
        const FrameId view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, u"GmView");
        m_made.push_back(view);
        // Green at rows 650..673, columns 312..711; blue at rows 8..159,
        // columns 864..1015, where the compass stands.
        const FrameId probe = FrameCreate(view, 0, CODE_PROBE, ProbeProc, 0, nullptr);
        FrameSetRect(probe, {312, float(UI_PIXEL_TEST_HEIGHT) - 674}, {400, 24});
        const FrameId top = FrameCreate(view, 0, CODE_TOP_PROBE, ProbeProc, 0, nullptr);
        FrameSetRect(top, {864, float(UI_PIXEL_TEST_HEIGHT) - 160}, {152, 152});
        const uint32_t on = 1;
        FrameBroadcastMsg(GM_CINEMATIC_MSG_BARS, &on, nullptr);
    });
    Render();
    const int w = int(UI_PIXEL_TEST_WIDTH), h = int(UI_PIXEL_TEST_HEIGHT);
    const float bar = GmCinematicBarHeight(float(w), float(h));
    ASSERT_GT(bar, 100.0f);  // 1024 x 768: about 107.2
    ASSERT_LT(bar, 150.0f);  // the compass and the effects reach past the bars
    // Rows two pixels inside and outside each bar's edge.
    const int topInside = int(std::floor(bar)) - 2, topOutside = int(std::ceil(bar)) + 2;
    const int bottomInside = h - topInside - 1, bottomOutside = h - topOutside - 1;
    struct Probe {
        const char *what;
        int x, y;
        uint32_t argb;
    } probes[] = {
        {"top bar over the top probe", 940, topInside, BLACK},
        {"top probe below the top bar", 940, topOutside, BLUE},
        {"effects above the bottom bar", 330, bottomOutside, GREEN},
        {"bottom bar over the effects", 330, bottomInside, BLACK},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(At(p.x, p.y) | 0xFF000000, p.argb) << p.what << " at " << p.x << ", " << p.y << std::hex << " "
                                                     << At(p.x, p.y);
    // The bars span the whole width.
    for (int x : {0, w / 2, w - 1})
        for (int y : {0, topInside, bottomInside, h - 1})
            EXPECT_EQ(At(x, y) | 0xFF000000, BLACK) << x << ", " << y;
}

}  // namespace
