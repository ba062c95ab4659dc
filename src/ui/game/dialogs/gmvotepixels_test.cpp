// The vote dialog drawn by the running frame system into the OpenGL device
// and read back: its picture, the second image of the packed icon art, at
// the left of the reasons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/dialogs/gmvote.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmVotePixelTest : public UiPixelTestBase {};

TEST_F(GmVotePixelTest, ThePictureIsTheSecondIconOfItsArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dialog = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        const GmVoteCreate create{0, u"Ilsa"};
        dialog = FrameCreate(FrameGetRoot(), 0, 74, GmVoteProc, reinterpret_cast<uintptr_t>(&create), u"Vote");
        m_made.push_back(dialog);
        FrameSetRect(dialog, {200, 200}, {500, 400});
    });
    ASSERT_TRUE(dialog);
    Render();
    FrameRect picture{};
    InContext([&] { picture = FrameGetFrameRect(FrameGetChild(dialog, GM_VOTE_CHILD_PICTURE)); });
    ASSERT_EQ(picture.x1 - picture.x0, GM_VOTE_PICTURE_SIDE);
    // Points of the image counted from its top left, and where they lie in
    // the art (image 1 starts 64 texels in).
    struct Probe {
        float x, y;
        const char *what;
    };
    for (const Probe p : {Probe{16, 50, "yellow sign"}, Probe{32, 52, "the mark's dot"}, Probe{4, 4, "corner"}}) {
        const float u = (GM_VOTE_PICTURE_SIDE * GM_VOTE_ART_IMAGE + p.x) / GM_VOTE_ART_WIDTH;
        const float v = p.y / GM_VOTE_PICTURE_SIDE;
        ExpectPixel(picture.x0 + p.x + 0.5f, picture.y1 - p.y - 0.5f, UiPixelArtOverBlack(GM_VOTE_ART, u, v), p.what);
    }
    ExpectPixel(picture.x0 - 6, picture.y1 - 32, CLEAR, "left of the dialog");
}

}  // namespace
