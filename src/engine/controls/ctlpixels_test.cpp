// Controls drawn through the render cache into the OpenGL device and read
// back: the faces, boxes, bars and selection whose pixels can be computed
// (captions are left out; glyph pixels depend on the font rasteriser, so a
// label is checked only for how it blends over what lies beneath).
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frgl.h"

namespace {

constexpr uint32_t W = 128, H = 96;
constexpr uint32_t BLACK = 0xFF000000, FACE = 0xFF404040, CHECKED = 0xFF8080FF, BOX = 0xFF808080,
                   ARROW = 0xFF606060, TRACK = 0xFFC8C8C8, THUMB = 0xFF808080, SELECTED = 0xFF808080,
                   SCREEN = 0xFF2060A0;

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

// The empty bar's automatic label "0%" over a coloured screen, drawn in
// one frame, again after a device reset (as a mode change makes) and in the
// frame after that: each pixel is the screen blended towards the text colour
// by the glyph's coverage, so full coverage shows the text colour and the
// columns between the glyphs keep the screen. Where the glyphs fall is the
// rasteriser's business; only these properties are checked.
TEST_F(CtlPixelTest, ProgressLabelBlendsOverTheScreenByTheGlyphCoverageAcrossAReset) {
    const FrameRect rect{8, 36, 120, 60};
    const FrameId bar = Make(CtlProgressProc, CTL_PROGRESS_STYLE_PERCENT, rect);
    CtlSendMsg74Arg(bar, 1);
    CtlSendMsg72Arg(bar, 0);
    auto render = [this] {
        Update();
        GrDeviceClear(m_device, 3, &SCREEN);
        FrCacheRender(0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels = FrGlReadBack(m_device, W, H);
        GrDeviceEndFrame(m_device);
        return pixels;
    };
    auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };

    const struct {
        const char *when;
        bool reset;
    } frames[] = {{"first frame", false}, {"after the reset", true}, {"the frame after", false}};
    for (const auto &[when, reset] : frames) {
        if (reset)
            GrDeviceReset(m_device);
        const std::vector<uint32_t> pixels = render();
        const HGrModel *models = nullptr;
        ASSERT_EQ(FrameContentGetModels(bar, CTL_LAYER_TEXT, &models), 1u);
        const uint32_t ink = FrameTestTextColor(models[0]);
        // How far a pixel went from the screen towards the ink, the same in
        // every channel where the two differ enough to tell.
        std::vector<int> shifts;
        for (int shift : {16, 8, 0})
            if (std::abs(channel(ink, shift) - channel(SCREEN, shift)) > 32)
                shifts.push_back(shift);
        ASSERT_FALSE(shifts.empty()) << std::hex << ink;
        auto coverage = [&](int x, int y, float *a) {
            const uint32_t got = pixels[size_t(int(H) - 1 - y) * W + size_t(x)];
            auto along = [&](int shift) {
                const int from = channel(SCREEN, shift);
                return float(channel(got, shift) - from) / float(channel(ink, shift) - from);
            };
            *a = along(shifts[0]);
            for (int shift : shifts)
                if (std::abs(along(shift) - *a) > 0.05f)
                    return false;
            return *a > -0.02f && *a < 1.02f;
        };
        int solid = 0;
        std::vector<bool> inked;
        for (int x = int(rect.x0); x < int(rect.x1); ++x) {
            bool any = false;
            for (int y = int(rect.y0); y < int(rect.y1); ++y) {
                float a = 0;
                ASSERT_TRUE(coverage(x, y, &a))
                    << when << ": pixel (" << x << ", " << y << ") is no blend of the screen and " << std::hex << ink;
                any |= a > 0.02f;
                solid += a > 0.98f;
            }
            inked.push_back(any);
        }
        EXPECT_GT(solid, 0) << when << ": no pixel takes the text colour";
        // Columns of screen between inked ones: the gap between the glyphs.
        int runs = 0;
        for (size_t i = 0; i < inked.size(); ++i)
            runs += inked[i] && (i == 0 || !inked[i - 1]);
        EXPECT_GE(runs, 2) << when << ": the glyphs of \"0%\" run together";
    }
}

}  // namespace
