// The character-creation frame in its name state, drawn by the running
// frame system into the OpenGL device and read back: its own parts (the
// title, the Back and Create buttons and the camera help panel) where the
// state's form places them, over a black screen. The pages of other states
// are hidden, so nothing else is drawn where the probes look.
#include <cmath>
#include <cstdlib>

#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "net/cli/gcapi.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/game/charcreate/crname.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uidefs.h"
#include "ui/uinamecreator.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t ART_PANEL = 164437;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > tolerance)
            return false;
    return true;
}

int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class CharCreatePixelTest : public UiPixelTestBase {};

TEST_F(CharCreatePixelTest, NameStateShowsTitleButtonsAndCameraHelp) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId frame = 0;
    InContext([&] {
        FrameSetClearColor(BLACK);
        GcApiTestSetAccountTerritory(0);
        const FrameId stage = FrameCreate(FrameGetRoot(), 0, 5, StageProc, 0, nullptr);
        const CharCreateParam param{0, stage};
        frame = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 3, CharCreateProc,
                            reinterpret_cast<uintptr_t>(&param), nullptr);
        m_made.push_back(frame);
        m_made.push_back(stage);
        for (int i = 0; i < 5; ++i)
            FrameNotifyParent(FrameGetChild(frame, CHAR_CREATE_CHILD_NEXT), UI_NOTIFY_DONE, 0, 0);
        // A valid name enables the create button.
        const FrameId creator = FrameGetChild(FrameGetChild(frame, CHAR_CREATE_CHILD_NAME), CR_NAME_CHILD_CREATOR);
        const FrameId edit = FrameGetChild(creator, CHILD_EDIT);
        CtlEditSetText(edit, u"Mia Rose");
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    });
    ASSERT_TRUE(frame);
    Run(500);
    Render();
    FrameRect title{}, prev{}, create{}, help{};
    uint32_t prevFace = 0, createFace = 0;
    bool nextShown = true;
    InContext([&] {
        // A skinned button wears the skin's art for its state; another the
        // engine's grey face.
        auto face = [](FrameId b) {
            const uint32_t art = UiCtlBtnBackgroundArt(FrameTestStyles(b, ~0u), 0, FrameIsEnabled(b) != 0, false);
            return art ? UiTestCtlArtColor(art, UI_TEST_ART_CORNER) : 0xFF404040u;
        };
        prevFace = face(FrameGetChild(frame, CHAR_CREATE_CHILD_PREV));
        createFace = face(FrameGetChild(frame, CHAR_CREATE_CHILD_CREATE));
        title = FrameGetFrameRect(FrameGetChild(frame, CHAR_CREATE_CHILD_TITLE));
        prev = FrameGetFrameRect(FrameGetChild(frame, CHAR_CREATE_CHILD_PREV));
        create = FrameGetFrameRect(FrameGetChild(frame, CHAR_CREATE_CHILD_CREATE));
        help = FrameGetFrameRect(FrameGetChild(frame, CHAR_CREATE_CHILD_CAMERA_HELP));
        nextShown = FrameIsVisible(FrameGetChild(frame, CHAR_CREATE_CHILD_NEXT));
    });
    EXPECT_FALSE(nextShown);
    // The form's places, on a 1024 x 768 screen (y up from the bottom).
    EXPECT_NEAR(title.x0, 312, 1);
    EXPECT_NEAR(title.y1, 768 - 16, 1);
    EXPECT_NEAR(create.x0, 868, 1);
    EXPECT_NEAR(prev.x0, 16, 1);
    EXPECT_NEAR(help.y1, 768 - 120, 1);

    // Both buttons a few pixels inside their top-left corners.
    const struct {
        FrameRect r;
        uint32_t face;
    } buttons[] = {{prev, prevFace}, {create, createFace}};
    for (const auto &b : buttons) {
        const int x = int(std::ceil(b.r.x0)) + 3, y = int(H) - int(std::ceil(b.r.y1)) + 3;
        EXPECT_TRUE(Near(At(x, y), b.face)) << x << "," << y << ": " << std::hex << At(x, y);
    }
    // The camera help panel: its middle is the middle of the panel art's
    // centre cell, which nothing covers.
    const int hx = int((help.x0 + help.x1) / 2), hy = int(H) - int((help.y0 + help.y1) / 2);
    const uint32_t panel = UiPixelArtOverBlack(ART_PANEL, 0.5f, 0.5f);
    EXPECT_TRUE(Near(At(hx, hy), panel, 4)) << std::hex << At(hx, hy) << " for " << panel;
    // The title's text lights pixels inside its rectangle over the black screen.
    uint32_t lit = 0;
    for (int y = int(H) - int(title.y1); y < int(H) - int(title.y0); ++y)
        for (int x = int(title.x0); x < int(title.x1); ++x)
            lit += Near(At(x, y), BLACK, 24) ? 0 : 1;
    EXPECT_GT(lit, 20u);
    // Between the parts the screen stays black (the hidden pages draw nothing).
    EXPECT_TRUE(Near(At(512, 300), BLACK)) << std::hex << At(512, 300);
}

}  // namespace
