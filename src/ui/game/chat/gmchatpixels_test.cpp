// The chat window on the OpenGL back-end with the skins' test art: open, it
// draws its framed panel behind the log; closed, no panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/chat/gmchat.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t PANEL_ART = 134697;  // the dark framed panel
// The frame: 400 x 200 with its bottom-left corner at (200, 200).
constexpr float X0 = 200, Y0 = 200, X1 = 600, Y1 = 400;

struct Probe {
    const char *what;
    float x, y;  // UI units, y up
    uint32_t argb;
};

class GmChatPixelTest : public UiPixelTestBase {
protected:
    FrameId MakeChat(uint32_t state) {
        FrameId chat = 0;
        InContext([&] {
            PrefSetValue(GM_CHAT_PREF_STATE, state);
            PrefSetValue(GM_CHAT_PREF_TAB, 3);
            chat = FrameCreate(FrameGetRoot(), 0, 12, GmChatProc, 0, u"Chat");
            m_made.push_back(chat);
            FrameSetRect(chat, {X0, Y0}, {X1 - X0, Y1 - Y0});
        });
        return chat;
    }
    static void Check(const std::vector<Probe> &probes) {
        for (const Probe &p : probes) {
            const int x = int(p.x), y = H - 1 - int(p.y);
            const uint32_t got = At(x, y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xff), int((p.argb >> shift) & 0xff), 3)
                    << p.what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                    << p.argb;
        }
    }
};

TEST_F(GmChatPixelTest, TheOpenWindowDrawsItsPanelBehindTheLog) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ASSERT_TRUE(MakeChat(CHAT_STATE_OPEN));
    Render();
    // The panel's nine-grid: its corners and edges from the art's outer
    // thirds, its middle (where the log stands, drawing nothing) from the
    // middle third.
    const float midX = (X0 + X1) / 2, midY = (Y0 + Y1) / 2;
    auto art = [](uint32_t part) { return UiTestCtlArtColor(PANEL_ART, part); };
    Check({
        {"bottom-left corner", X0 + 2, Y0 + 2, art(UI_TEST_ART_CORNER)},
        {"top-right corner", X1 - 2, Y1 - 2, art(UI_TEST_ART_CORNER)},
        {"left edge", X0 + 2, midY, art(UI_TEST_ART_EDGE)},
        {"middle, behind the log", midX, midY, art(UI_TEST_ART_MIDDLE)},
        {"left of the window", X0 - 3, midY, BLACK},
        {"above the window", midX, Y1 + 3, BLACK},
    });
}

TEST_F(GmChatPixelTest, TheClosedWindowDrawsNoPanel) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ASSERT_TRUE(MakeChat(CHAT_STATE_CLOSED));
    Render();
    const float midX = (X0 + X1) / 2, midY = (Y0 + Y1) / 2;
    Check({
        {"middle", midX, midY, BLACK},
        {"bottom-left corner", X0 + 2, Y0 + 2, BLACK},
        {"left edge", X0 + 2, midY, BLACK},
    });
}

}  // namespace
