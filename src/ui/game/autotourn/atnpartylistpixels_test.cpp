// A party row that starts a pair drawn into the OpenGL device and read back:
// its band reaches over the row below it, inset 4 units at the sides, in
// translucent white over the black page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/autotourn/atnviewparties.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);

uint32_t Over(uint32_t argb, uint32_t page) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t t = (argb >> shift) & 0xFF, b = (page >> shift) & 0xFF;
        out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void ExpectPixel(float x, float y, uint32_t want, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class AtnPartyRowPixelTest : public UiPixelTestBase {};

TEST_F(AtnPartyRowPixelTest, APairSharesABandInsetAtTheSides) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr uint32_t PAGE = 0xFF000000;
    FrameId rows[3] = {};
    AtnParty party{};
    party.name = u"W";
    party.tag = u"";
    InContext([&] {
        FrameSetClearColor(PAGE);
        // A strong pair (kinds 0 and 1) over a row of a faint pair (kind 2).
        const float at[3] = {300, 268, 236};
        for (uint32_t kind = 0; kind < 3; ++kind) {
            rows[kind] = FrameCreate(FrameGetRoot(), 0, int32_t(kind + 1), AtnPartyRowProc, 0, nullptr);
            m_made.push_back(rows[kind]);
            FrameSetRect(rows[kind], {200, at[kind]}, {400, 32});
            const AtnRowRecord record{0, 0, kind, &party};
            FrameSendMsg(rows[kind], ATN_ROW_MSG_SET, &record, nullptr);
        }
    });
    ASSERT_TRUE(rows[2]);
    Render();
    for (uint32_t kind = 0; kind < 3; ++kind) {
        FrameRect c{};
        InContext([&] { c = FrameGetClientRect(rows[kind]); });
        const float middle = (c.y0 + c.y1) / 2;
        const uint32_t band = kind < 2 ? ATN_ROW_BAND_STRONG : ATN_ROW_BAND_FAINT;
        const std::string row = "row " + std::to_string(kind);
        ExpectPixel(c.x1 - 6, middle, Over(band, PAGE), row + " band");
        ExpectPixel(c.x1 - 2, middle, PAGE, row + " side inset");
    }
}

}  // namespace
