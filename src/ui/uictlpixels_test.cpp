// The guild tabard and the mission picture drawn by the running frame system
// into the OpenGL device and read back.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "composite/cpsapi.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/programmer/constcolor.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uimissionimage.h"
#include "ui/uitabard.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t SCREEN = 0xFF000000;
constexpr uint32_t TEAM = 1;
// The cape is block-compressed and filtered.
constexpr int TOLERANCE = 8;

struct Probe {
    const char *what;
    int x, y;  // UI units, y up
    uint32_t argb;
};

void Check(const std::vector<Probe> &probes) {
    for (const Probe &p : probes) {
        const uint32_t got = UiPixelTestBase::At(p.x, H - 1 - p.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.argb >> shift) & 0xFF), TOLERANCE)
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
    }
}

int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class UiCtlPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { CompositeFlushCache(); }
    FrameId Page() {
        const FrameId page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, PageProc, 0, nullptr);
        m_made.push_back(page);
        return page;
    }
};

// A 400 x 200 frame at (312, 300) draws the tabard 100 x 200 in its middle,
// in the plain cape's colour turned by the team colour.
TEST_F(UiCtlPixelTest, ATabardFillsOneToTwoInTheMiddleOfItsFrame) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const UiTabardRecord s_record{TEAM, nullptr};
    InContext([&] {
        const FrameId tabard = FrameCreate(Page(), 0, 1, UiTabardProc, reinterpret_cast<uintptr_t>(&s_record), nullptr);
        FrameSetRect(tabard, {312, 300}, {400, 200});
    });
    Render();
    const uint32_t cape = CpsTestAdjusted(DataShellTabardCapeTexel(), ConstColorGetTeamColorInfo(TEAM).shift);
    ASSERT_GT((cape >> 16 & 0xFF) + (cape >> 8 & 0xFF) + (cape & 0xFF), 120u) << std::hex << cape;
    Check({
        {"tabard centre", 512, 400, cape},
        {"tabard near its top", 512, 494, cape},
        {"tabard near its left edge", 466, 320, cape},
        {"frame left of the tabard", 450, 400, SCREEN},
        {"frame right of the tabard", 574, 400, SCREEN},
    });
}

TEST_F(UiCtlPixelTest, AMissionWithoutPictureIsASolidMagentaSquare) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static uint32_t s_mission = 1;
    while (s_mission < MISSIONS && ConstMissionGetClientData(s_mission).previewFileId)
        ++s_mission;
    ASSERT_LT(s_mission, MISSIONS);
    InContext([&] {
        const FrameId image =
            FrameCreate(Page(), UI_MISSION_IMAGE_STYLE_NO_PANEL | UI_MISSION_IMAGE_STYLE_NO_CAPTION, 1,
                        UiMissionImageProc, reinterpret_cast<uintptr_t>(&s_mission), nullptr);
        FrameSetRect(image, {100, 100}, {128, 128});
    });
    Render();
    Check({
        {"picture centre", 164, 164, UI_MISSION_IMAGE_MISSING_COLOR},
        {"picture corner", 104, 224, UI_MISSION_IMAGE_MISSING_COLOR},
    });
    // The square ends at its frame (what else the screen shows there is the
    // frame system's business).
    const uint32_t beside = UiPixelTestBase::At(240, H - 1 - 164);
    EXPECT_GT(std::abs(int(beside >> 16 & 0xFF) - int(UI_MISSION_IMAGE_MISSING_COLOR >> 16 & 0xFF)), TOLERANCE)
        << std::hex << beside;
}

}  // namespace
