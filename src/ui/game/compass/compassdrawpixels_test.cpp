// The compass canvas drawn by the running frame system into the OpenGL
// device and read back: a path stroke running east from the dial's centre
// shows in the path's colour along its course and nowhere beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;
constexpr float RECT[4] = {0, 28, 256, 284};

CCompassCanvas *s_canvas;

int32_t PainterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT && s_canvas) {
        s_canvas->Paint();
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 8;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class CompassDrawPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        CCompassCanvas::Destroy(s_canvas);
        s_canvas = nullptr;
    }
};

TEST_F(CompassDrawPixelTest, APathStrokeShowsAlongItsCourse) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId painter = 0;
    FrameRect client{};
    InContext([&] {
        FrameSetClearColor(CLEAR);
        painter = FrameCreate(FrameGetRoot(), 0, 0, PainterProc, 0, nullptr);
        m_made.push_back(painter);
        FrameSetRect(painter, {300, 200}, {256, 284});
        s_canvas = CCompassCanvas::Create(painter, RECT, nullptr);
        // From the centre to a quarter of the dial east, north up.
        const float path[6] = {0, 0, 0.125f * COMPASS_DIAL_WORLD, 0, 0.25f * COMPASS_DIAL_WORLD, 0};
        s_canvas->SetPath(3, path);
        const float centre[2] = {0, 0}, north[2] = {0, 1};
        s_canvas->Update(centre, north);
        FrameInvalidate(painter);
    });
    ASSERT_TRUE(painter);
    Render();
    InContext([&] { client = FrameGetClientRect(painter); });
    const float y = client.y0 + RECT[1] + 128;
    // The stroke art is white in its middle: the path's own colour shows.
    const uint32_t path = COMPASS_COLOUR_PATH;
    for (float x : {140.0f, 160.0f, 180.0f})
        ExpectPixel(client.x0 + x, y, path, "on the stroke");
    ExpectPixel(client.x0 + 160, y + 10, CLEAR, "above the stroke");
    ExpectPixel(client.x0 + 160, y - 10, CLEAR, "below the stroke");
    ExpectPixel(client.x0 + 220, y, CLEAR, "past its end");
}

}  // namespace
