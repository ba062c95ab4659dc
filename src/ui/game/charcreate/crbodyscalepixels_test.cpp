// The body-scale page on the OpenGL device: the strip down the right edge,
// the marker beside the model's span and the thumb bar at the body scale of
// the appearance word, read back against the art writer's pictures.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "char/chardata.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/game/charcreate/crbodyscale.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uipregame.h"

namespace {

constexpr int W = int(UI_PIXEL_TEST_WIDTH), H = int(UI_PIXEL_TEST_HEIGHT);
// The model stands from a quarter to three quarters up the screen.
constexpr float LOWER = -0.5f, UPPER = 0.5f;

int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PREGAME_MSG_GET_CREATION_SPAN) {
        static_cast<float *>(out)[0] = LOWER;
        static_cast<float *>(out)[1] = UPPER;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class CrBodyScalePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { context.reset(); }
    std::unique_ptr<CrContext> context;
};

TEST_F(CrBodyScalePixelTest, StripMarkerAndThumbStandBesideTheModel) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr int32_t SCALE = 3;
    InContext([&] {
        const FrameId stage = FrameCreate(FrameGetRoot(), 0, 5, StageProc, 0, nullptr);
        m_made.push_back(stage);
        context = std::make_unique<CrContext>(stage);
        context->SetRoleplay();
        context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, uint32_t(SCALE));
        m_made.push_back(FrameCreate(FrameGetRoot(), 0, 1, CrBodyScalePageProc,
                                     reinterpret_cast<uintptr_t>(context.get()), u"BodyScale"));
    });
    Run(1500);
    Render();

    // Up the screen: the model from 192 to 576, the slider from 144 to 560,
    // its thumb 32 high over a track of 384 in 15 steps, the marker from 160
    // to 544 in the last 32 units of the screen's width.
    const float y1 = (LOWER + 1) / 2 * float(H), y2 = (UPPER + 1) / 2 * float(H);
    const float thumbBottom = y1 - 48 + float(SCALE - CR_BODY_SCALE_MIN) * (y2 - y1) / 15;
    const int thumbRow = H - int(thumbBottom + 16);
    const int markerRow = H - int(y1 - 32 + 100);
    const struct {
        const char *what;
        int x, y;
        uint32_t want;
    } probes[] = {
        {"strip above the slider", W - 8, 40, UiPixelArtOverBlack(CR_BODY_SCALE_ART_STRIP, 0.5f, 0.5f)},
        {"strip below the slider", W - 8, H - 40, UiPixelArtOverBlack(CR_BODY_SCALE_ART_STRIP, 0.5f, 0.5f)},
        {"marker", W - 16, markerRow, UiPixelArtOverBlack(CR_BODY_SCALE_ART_MARKER, 0.5f, 0.5f)},
        {"thumb", W / 2 + 100, thumbRow, UiPixelArtOverBlack(CR_BODY_SCALE_ART_THUMB, 0.5f, 0.5f)},
        {"thumb beside the marker", W - 40, thumbRow, UiPixelArtOverBlack(CR_BODY_SCALE_ART_THUMB, 0.5f, 0.5f)},
        {"marker over the thumb", W - 16, thumbRow, UiPixelArtOverBlack(CR_BODY_SCALE_ART_MARKER, 0.5f, 0.5f)},
        {"above the thumb", W / 2 + 100, thumbRow - 40, 0xFF000000},
        {"left half", W / 4, H / 2, 0xFF000000},
    };
    for (const auto &p : probes)
        EXPECT_TRUE(Near(At(p.x, p.y), p.want))
            << p.what << " at (" << p.x << ", " << p.y << "): " << std::hex << At(p.x, p.y) << ", expected " << p.want;
}

}  // namespace
