// A roster row on the OpenGL back-end with the shell's art: the menu button
// shows the rank art's first image while it can be used and its third,
// grey one while it cannot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/guild/guildmember.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t RANK_ART = 151338;  // 64 x 32, three 32 x 16 images

class GuildMemberPixelTest : public UiPixelTestBase {};

TEST_F(GuildMemberPixelTest, TheMenuButtonShowsTheRankArtAndGreysWhenUnusable) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    GuildMember online{}, offline{};
    std::u16string(u"Ann").copy(online.name, 3);
    std::u16string(u"Ann").copy(online.shownName, 3);
    online.rank = 3;
    online.valueC = 1;  // online
    offline = online;
    offline.valueC = 0;
    offline.memberId = 1;
    FrameId rows[2] = {};
    InContext([&] {
        for (int i = 0; i < 2; ++i) {
            rows[i] = FrameCreate(FrameGetRoot(), 0x300, 0, GuildMemberProc,
                                  reinterpret_cast<uintptr_t>(i ? &offline : &online), nullptr);
            m_made.push_back(rows[i]);
            FrameSetRect(rows[i], {100, 200.0f + 40 * i}, {300, 20});
        }
    });
    ASSERT_TRUE(rows[0] && rows[1]);
    Render();
    struct Probe {
        FrameId row;
        float u, v;  // centre of the image in the art
        const char *what;
    };
    for (const Probe p : {Probe{rows[0], 16.0f / 64, 8.0f / 32, "usable"}, Probe{rows[1], 16.0f / 64, 24.0f / 32, "greyed"}}) {
        FrameRect r{};
        InContext([&] {
            const FrameId menu = FrameGetChild(p.row, GUILD_MEMBER_CHILD_MENU);
            r = FrameGetFrameRect(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON));
        });
        ASSERT_GT(r.x1 - r.x0, 8.0f) << p.what;
        const int x = int((r.x0 + r.x1) / 2), y = H - 1 - int((r.y0 + r.y1) / 2);
        const uint32_t want = UiPixelArtOverBlack(RANK_ART, p.u, p.v), got = At(x, y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xff), int((want >> shift) & 0xff), 8)
                << p.what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
    }
}

}  // namespace
