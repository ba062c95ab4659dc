// The shell's screens drawn by the running frame system into the OpenGL
// device and read back: the data tool's art and forms packed into the
// default archive, the expected pixels computed from the same pictures the
// art writer draws. Text is left out (glyph pixels depend on the rasteriser)
// but for a gap between the glyphs of the loading bar's label.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "const/constmission.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/dialog/uierror.h"
#include "ui/loading/ldframe.h"
#include "ui/loading/testsupport/ldtestclient.h"
#include "ui/uidefs.h"
#include "ui/uiroot.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;
// The data tool's fill colour of the loading bar's action skin (1).
constexpr uint32_t ACTION_FILL = 0xFF2060D0;

// Stands for the Game frame's answer to the UI-state question.
int32_t StateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_GET_UI_STATE) {
        *static_cast<uint32_t *>(out) = UI_STATE_PREGAME;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// Bilinear filtering of the picture at texture coordinates (u, v), v down
// from the top row, edges clamped.
uint32_t Sample(const DataImage &image, float u, float v) {
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    auto texel = [&](float tx, float ty) {
        const int cx = std::min(std::max(int(tx), 0), int(image.width) - 1);
        const int cy = std::min(std::max(int(ty), 0), int(image.height) - 1);
        return image.pixels[size_t(cy) * image.width + size_t(cx)];
    };
    const float ax = x - fx, ay = y - fy;
    const uint32_t c[4] = {texel(fx, fy), texel(fx + 1, fy), texel(fx, fy + 1), texel(fx + 1, fy + 1)};
    uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const float top = float(Channel(c[0], shift)) * (1 - ax) + float(Channel(c[1], shift)) * ax;
        const float bottom = float(Channel(c[2], shift)) * (1 - ax) + float(Channel(c[3], shift)) * ax;
        out |= uint32_t(std::lround(top * (1 - ay) + bottom * ay)) << shift;
    }
    return out;
}

// Texture coordinate a pixel of a quad samples: pixel centres lie on whole
// coordinates, so the quad's first pixel takes the coordinate of its first
// edge and pixel i of n the fraction i / n of the way to the far edge.
float Along(float t0, float t1, int i, int n) {
    return t0 + (t1 - t0) * float(i) / float(n);
}

// src over dst by src's alpha; the result is opaque.
uint32_t Over(uint32_t src, uint32_t dst) {
    const float a = float(Channel(src, 24)) / 255;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float(Channel(src, shift)) * a + float(Channel(dst, shift)) * (1 - a))) << shift;
    return out;
}

DataImage Art(uint32_t fileId) {
    DataImage image;
    EXPECT_TRUE(DataShellArtImage(fileId, &image)) << fileId;
    return image;
}

struct Probe {
    const char *what;
    int x, y;  // pixel, counted from the top left
    uint32_t argb;
};

class UiPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        if (m_fileClient)
            LdTestFileClientRemove();
    }
    // The root alone: the Game frame's screens are tested on their own.
    FrameId CreateRoot() {
        FrameId root = 0;
        InContext([&] {
            const FrameId answer = FrameCreate(0, 0, 0, StateProc, 0, nullptr);
            FrameRegisterMsg(answer, UI_MSG_GET_UI_STATE);
            m_made.push_back(answer);
            root = UiCreateRootFrame();
            m_made.push_back(root);
            FrameDestroy(FrameGetChild(root, UI_ROOT_CHILD_GAME));
        });
        return root;
    }
    static void Check(const std::vector<Probe> &probes) {
        ASSERT_EQ(Screen().size(), size_t(W) * H);
        for (const Probe &p : probes) {
            const uint32_t got = At(p.x, p.y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(Channel(got, shift)), int(Channel(p.argb, shift)), 2)
                    << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                    << p.argb;
        }
    }

    bool m_fileClient = false;
};

TEST_F(UiPixelTest, RootDrawsTheWindowButtonsFromTheirArtWhereTheFormPutsThem) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // A borderless window: the root shows its own window buttons.
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_FRAMELESS, 1);
    CreateRoot();
    Render();

    // Three 21 x 21 buttons 2 units below the top, their right edges at 970,
    // 995 and 1020 of the form's 1024 x 768; each shows the plain image of
    // its pair, cut from the art row by row.
    const DataImage art = Art(143762);
    const struct {
        const char *name;
        int left;
        uint32_t image;
    } buttons[] = {{"minimise", 949, 4}, {"restore", 974, 2}, {"exit", 999, 0}};
    std::vector<Probe> probes;
    for (const auto &b : buttons) {
        // An image list spans its images from the first texel's centre to
        // the last one's.
        const float u0 = (float(b.image * 21) + 0.5f) / float(art.width), v0 = 0.5f / float(art.height);
        const float u1 = u0 + 20.0f / float(art.width), v1 = v0 + 20.0f / float(art.height);
        // The border, the shaded face and the middle and lower part of the
        // glyph (the cross, the box's inside, the bar).
        for (const auto &[x, y] : {std::pair{0, 10}, {3, 3}, {10, 10}, {10, 14}, {17, 19}, {20, 20}})
            probes.push_back({b.name, b.left + x, 2 + y, Sample(art, Along(u0, u1, x, 21), Along(v0, v1, y, 21))});
    }
    // Nothing between the buttons nor below them.
    probes.push_back({"gap", 972, 12, 0xFF000000});
    probes.push_back({"below", 1010, 24, 0xFF000000});
    Check(probes);
}

// A mission whose loading screen shows the picture of the region.
uint32_t FindMissionOfRegion(uint32_t region) {
    for (uint32_t m = 1; m < MISSIONS; ++m) {
        if (m != LD_MISSION_REGION_ART_ONLY && ConstMissionGetClientData(m).loadingArt == region)
            return m;
    }
    return 0;
}

// The loading screen of a region-1 mission with its bar at 40 %, and the
// pixels its pictures give.
class UiLoadingPixelTest : public UiPixelTest {
protected:
    static constexpr uint32_t PERCENT = 40;

    // False without GL.
    bool Open() {
        if (!StartGl())
            return false;
        LdTestFileClientInstall();
        m_fileClient = true;
        const uint32_t mission = FindMissionOfRegion(1);
        EXPECT_NE(mission, 0u);
        InContext([&] {
            const LdFrameCreate create{mission, 0, 0};
            m_made.push_back(FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, LdFrameProc,
                                         reinterpret_cast<uintptr_t>(&create), nullptr));
        });
        Render();
        // The screen shows the download's last report (everything there)
        // at its next update; after that the download reports no change, so
        // the bar stays where it is set.
        const FrameId bar = FrameGetChild(m_made.back(), LD_CHILD_PROGRESS);
        uint32_t current = 0;
        for (int i = 0; i < 100 && current != 100; ++i) {
            Run(20);
            FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        }
        EXPECT_EQ(current, 100u);
        InContext([bar] {
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgFromValue(int32_t(PERCENT)), nullptr);
        });
        Render();
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        EXPECT_EQ(current, PERCENT);
        return true;
    }
    // Region 1's square picture covers the 4:3 screen centred: its whole
    // width and the middle three quarters of its height, half a texel in
    // from its edges.
    uint32_t Backdrop(int x, int y) const {
        const float texel = 1.0f / float(m_background.width), shown = float(H) / float(W);
        const float v0 = texel / 2 + (1 - texel) * (1 - shown) / 2;
        return Sample(m_background, Along(texel / 2, 1 - texel / 2, x, W), Along(v0, v0 + (1 - texel) * shown, y, H));
    }
    // The band art along the top 128 rows, from its first row's centre to
    // its last one's.
    uint32_t TopBand(int x, int y) const {
        const float half = 0.5f / float(m_bandTop.height);
        return Over(Sample(m_bandTop, 0.5f, Along(half, 1 - half, y, 128)), Backdrop(x, y));
    }
    // The band texture stretched over the bottom 0.13020833 of the height.
    uint32_t BottomBand(int x, int y) const {
        return Over(Sample(m_band, Along(0, 1, x, W), Along(0, 1, y - BAND_TOP_ROW, BAND_ROWS)), Backdrop(x, y));
    }

    const int BAND_ROWS = int(std::lround(LD_BAND_HEIGHT_FRACTION * float(H)));
    const int BAND_TOP_ROW = int(H) - BAND_ROWS;
    const DataImage m_background = Art(134767);
    const DataImage m_bandTop = Art(LD_ART_BAND_FRAME);
    const DataImage m_band = Art(LD_ART_BAND);
};

TEST_F(UiLoadingPixelTest, BackgroundCoversTheScreenBetweenTheBands) {
    if (!Open())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    Check({
        {"sky", 300, 200, Backdrop(300, 200)},
        {"ground", 800, 560, Backdrop(800, 560)},
        {"top band: gold line", 40, 1, TopBand(40, 1)},
        {"below the top band", 60, 140, Backdrop(60, 140)},
        {"above the bottom band", 50, BAND_TOP_ROW - 3, Backdrop(50, BAND_TOP_ROW - 3)},
    });
    // The bottom band is there, from its first row.
    for (const auto &[x, y] : {std::pair{50, BAND_TOP_ROW + 2}, {980, 760}}) {
        const uint32_t got = At(x, y), backdrop = Backdrop(x, y);
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int(Channel(got, shift)) - int(Channel(backdrop, shift))));
        EXPECT_GT(most, 8) << "pixel (" << x << ", " << y << ") shows the backdrop " << std::hex << got;
    }
}

// Both band pictures blend by their alpha, and the bar's fill (a solid
// colour made through the constant colour) shows: the art materials and the
// fill are modulated by the texture factor, white unless a frame fades.
TEST_F(UiLoadingPixelTest, BandsShadeTheBackgroundAndTheBarFillsToItsValue) {
    if (!Open())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // The bar: 0.8 of the width, centred, its bottom edge h / 48 up; the
    // action skin's art fills its client (the frame less 4 at the sides and
    // 2 above and below) in one colour up to the art's column 183, laid with
    // its column 180 at the value's place; past that the art darkens the
    // band by a quarter.
    const float clientLeft = 0.1f * float(W) + 4, clientWidth = 0.8f * float(W) - 8;
    const int barLeft = int(std::ceil(0.1f * float(W))), barBelow = int(H) - int(H / 48) - 4;
    const int fillEnd = int(std::round(clientLeft + clientWidth * float(PERCENT) / 100 - 0.4f * 6)) + 3;
    const auto darker = [](uint32_t argb) {
        uint32_t out = 0xFF000000;
        for (int shift : {0, 8, 16})
            out |= uint32_t(std::lround(float((argb >> shift) & 0xFF) * 0.75f)) << shift;
        return out;
    };
    Check({
        {"top band: shade", 60, 110, TopBand(60, 110)},
        {"bottom band", 50, 700, BottomBand(50, 700)},
        {"bottom band, low", 980, 760, BottomBand(980, 760)},
        {"bar filled", int(clientLeft) + 2, barBelow, ACTION_FILL},
        {"bar filled, right end", fillEnd - 2, barBelow, ACTION_FILL},
        {"bar beyond the fill", fillEnd + 2, barBelow, darker(BottomBand(fillEnd + 2, barBelow))},
        {"left of the bar", barLeft - 1, barBelow, BottomBand(barLeft - 1, barBelow)},
        {"under the bar", barLeft + 1, barBelow + 5, BottomBand(barLeft + 1, barBelow + 5)},
        // A column of the label "40%" between the 4 and the 0: the glyphs
        // blend over the bar, so the band shows there.
        {"between the label's glyphs", 507, 740, darker(BottomBand(507, 740))},
    });
}

// The first descendant with the child code drawn by the procedure.
FrameId FindChild(FrameId parent, int32_t code, FrameProc proc) {
    for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, c)) {
        if (FrameGetChildCode(c) == code && FrameHasClass(c, proc))
            return c;
        if (const FrameId found = FindChild(c, code, proc))
            return found;
    }
    return 0;
}

TEST_F(UiPixelTest, ErrorBoxShowsItsIconFromTheMessageBoxArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // The root gives message boxes their icons.
    const FrameId root = CreateRoot();
    FrameId box = 0;
    InContext([&] {
        box = UiMsgBoxCreateForCode(root, 20, 7);
        m_made.push_back(box);
    });
    ASSERT_TRUE(box);
    Render();

    // The icon: the first of the three 64 x 64 pictures, stretched over the
    // icon's frame from its first texel's centre to its last one's.
    const FrameId icon = FindChild(box, DLG_MSG_CODE_ICON, CtlImgProc);
    ASSERT_TRUE(icon);
    const FrameRect r = FrameGetFrameRect(icon);
    const int left = int(std::ceil(r.x0 - 0.01f)), top = int(H) - int(std::ceil(r.y1 - 0.01f));
    const int w = int(std::ceil(r.x1 - 0.01f)) - int(std::ceil(r.x0 - 0.01f));
    const int h = int(std::ceil(r.y1 - 0.01f)) - int(std::ceil(r.y0 - 0.01f));
    ASSERT_GT(w, 16);
    ASSERT_GT(h, 16);
    const DataImage art = Art(144535);
    const float u0 = 0.5f / float(art.width), v0 = 0.5f / float(art.height);
    const float u1 = u0 + 63.0f / float(art.width), v1 = v0 + 63.0f / float(art.height);
    auto icon0 = [&](float fx, float fy) {
        const int x = int(fx * float(w)), y = int(fy * float(h));
        return Probe{"icon", left + x, top + y, Sample(art, Along(u0, u1, x, w), Along(v0, v1, y, h))};
    };
    // The disc left and right of the mark, the mark's stem and its dot.
    Check({icon0(0.2f, 0.5f), icon0(0.8f, 0.7f), icon0(0.5f, 0.6f), icon0(0.5f, 0.28f)});
}

}  // namespace
