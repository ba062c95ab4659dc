// The character selector on the OpenGL device: a character's card shows the
// portrait rendered into a texture target, here the backdrop of the region
// the character was last in (the stage model has nothing to draw), read back
// from the screen. The backdrop's colour comes from the art writer.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/rtlstr.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/char/charsummary.h"
#include "ui/char/uicharselector.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uicardselect.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t BACKGROUND = 0xFF404040;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

class CharSelectorPixelTest : public UiPixelTestBase {};

TEST_F(CharSelectorPixelTest, CardShowsThePortraitRenderedIntoItsTarget) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // A character last seen on a map of region 1.
    uint32_t mission = 0;
    while (mission < MISSIONS && ConstMissionGetClientData(mission).loadingArt != 1)
        ++mission;
    ASSERT_LT(mission, MISSIONS);
    CharSelectEntry entry{};
    entry.slotIndex = 0;
    StrCopy(entry.info.name, u"Aeris", GC_NAME_CHARS);
    CharSummary summary;
    summary.map = mission;
    std::vector<uint8_t> bytes;
    CharSummaryWrite(summary, &bytes);
    ASSERT_LE(bytes.size(), size_t(GC_SUMMARY_MAX));
    memcpy(entry.info.summary, bytes.data(), bytes.size());
    entry.info.summaryBytes = uint32_t(bytes.size());
    ASSERT_EQ(CharSelectorBackdropRow(entry.info), 1u);

    CharStageModel *model = nullptr;
    FrameId selector = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CHAR_SELECTOR_CAPS_RENDER_TO_TEXTURE);
        selector = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 21, UiCharSelectorProc, 0, nullptr);
        m_made.push_back(selector);
        model = CharStageModelCreate();
        model->IncRef();
        const CharSelectSlotParam slot{&entry, model};
        FrameSendMsg(selector, CHAR_SELECTOR_MSG_ADD, &slot, nullptr);
    });
    ASSERT_TRUE(selector);
    Run(3000);
    Render();

    // One card: in the middle of the screen, 0.35 units square at depth 1.2.
    const float depth = 1.2f - CARD_SELECT_EYE_Z;
    const float tx = std::tan(1.308997f * 0.5f), ty = tx / (float(W) / float(H));
    const int reachX = int(0.35f * 0.25f / depth / tx * 0.5f * float(W));
    const int reachY = int(0.35f * 0.25f / depth / ty * 0.5f * float(H));
    ASSERT_GT(reachX, 10);
    const uint32_t expected = DataShellCardBackdropColour(1);
    for (const auto &[dx, dy] : {std::pair{0, 0}, {reachX, 0}, {-reachX, 0}, {0, reachY}, {0, -reachY}}) {
        const uint32_t got = At(int(W) / 2 + dx, int(H) / 2 + dy);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(Channel(got, shift)), int(Channel(expected, shift)), 2)
                << "(" << dx << ", " << dy << "): " << std::hex << got << ", expected " << expected;
    }
    InContext([&] {
        FrameSetClearColor(0);
        FrameDestroy(selector);
        m_made.pop_back();
        model->DecRef();
    });
}

}  // namespace
