// Controls drawn through the render cache into the OpenGL device and read
// back: the faces, boxes, bars and selection whose pixels can be computed
// (captions are left out; glyph pixels depend on the font rasteriser).
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frgl.h"

namespace {

constexpr uint32_t W = 128, H = 96;
constexpr uint32_t BLACK = 0xFF000000, FACE = 0xFF404040, CHECKED = 0xFF8080FF, BOX = 0xFF808080,
                   ARROW = 0xFF606060, TRACK = 0xFFC8C8C8, THUMB = 0xFF808080, SELECTED = 0xFF808080;

// A skin that gives check boxes a 12 x 12 box.
int32_t BoxSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    }
    if (hdr->msgId == CTLBTN_MSG_BOX_METRICS) {
        *static_cast<CtlBtnBoxMetrics *>(out) = {12, 12, 4};
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class CtlPixelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The device times its frames on the context's clock, which the
        // scheduler would have started.
        TimeSetContext(1, 0);
        FrGlDeviceCreate(W, H, &m_device);
        if (!m_device)
            return;
        FrCacheSetDevice(m_device);
        // One UI unit a pixel over the whole back buffer.
        FrameSetUiMetrics(float(W), float(H), 1);
        FrameSetRect(parent, {0, 0}, {float(W), float(H)});
    }
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        FrCacheSetDevice(nullptr);
        CtlTest::TearDown();  // frames and glyph sheets go while the device lives
        FrGlDeviceDestroy(&m_device);
    }
    // One render as the frame system does it, read back (rows top first).
    std::vector<uint32_t> Render() {
        Update();
        return FrGlRenderFrame(m_device, W, H, [] { FrCacheRender(0); });
    }
    HGrDevice m_device = nullptr;
};

TEST_F(CtlPixelTest, ButtonFacesCheckBoxScrollBarAndListSelectionLandOnTheirPixels) {
    // A push button, a checked check box with a skinned box, a vertical
    // scroll bar showing the first half of ten positions, and a list of
    // three empty rows (separators, three units high) with the middle one
    // selected.
    Make(CtlBtnProc, 0, {4, 60, 44, 84});
    const FrameId check = Make(BoxSkinProc, CTLBTN_STYLE_CHECKBOX, {4, 20, 44, 44});
    CtlSendMsg71Arg(check, 1);
    const FrameId bar = Make(CtlScrollProc, 0, {100, 8, 112, 88});
    const CtlScrollRange range{0, 9};
    CtlSendMsg79Arg(bar, &range);
    CtlSendMsg77Arg(bar, 5);
    const FrameId list = Make(CtlListProc, 0, {50, 8, 94, 88});
    for (uint32_t i = 0; i < 3; ++i) {
        CtlListItem item{};
        CtlListAddRow(list, &item);
    }
    CtlListSelect(list, 1);

    const std::vector<uint32_t> pixels = Render();
    // The box starts at the client's left edge, inside the button's insets.
    const int boxX = int(FrameGetClientRect(check).x0);
    ASSERT_GT(boxX, 4);
    const std::vector<uint32_t> expected = FrGlPicture(
        BLACK,
        {
            {5, 61, 43, 83, FACE},     // the face, one unit inside the frame
            {5, 21, 43, 43, CHECKED},  // checked
            {boxX, 26, boxX + 12, 38, BOX},  // the box, centred
            // The bar: 80 long, arrows of its 12 thickness at both ends,
            // the thumb of half the 56-unit track at its top end.
            {100, 8, 112, 20, ARROW},
            {100, 76, 112, 88, ARROW},
            {100, 20, 112, 76, TRACK},
            {100, 48, 112, 76, THUMB},
            // The selected row: the second from the top, three high, as
            // wide as the list; its separator line one unit above its bottom.
            {50, 8 + 80 - 6, 94, 8 + 80 - 3, SELECTED},
            {50, 8 + 80 - 5, 94, 8 + 80 - 4, BLACK},
        },
        W, H);
    FrGlExpectPicture(pixels, expected, W);
}

}  // namespace
