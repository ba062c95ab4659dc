// The HUD health bar and the Target frame drawn by the running frame system
// into the OpenGL device and read back: a capped bar's fill ends where the
// fill geometry puts it, and the Target frame's background is the target's
// name colour at half alpha over what lies behind it. Expected pixels come
// from the packed art and the colours the test sets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "agentview/avapi.h"
#include "agentview/avchardata.h"
#include "agentview/avselect.h"
#include "base/os/osmem.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/dataart.h"
#include "ksdata/datapack.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictltip.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/hud/gmtarget.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t HERO = 21, FOE = 22;
constexpr uint32_t STATUS_CAPPED = 0x20;
constexpr uint32_t ART_STAT_SKIN_5 = 205431;  // the stat bar's fill of skin 5
constexpr float FILL_END_COLUMN = 5;          // the art's fill colour ends at this column
constexpr float ART_WIDTH = 16;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

// Each channel of `top` at alpha a over `bottom`.
uint32_t Over(uint32_t top, uint32_t a, uint32_t bottom) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t t = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

class GmStatusPixelTest : public UiPixelTestBase {
protected:
    // The coloured tooltip skin's art with a clear middle (the tests' own
    // control art is opaque), so what lies under the skin shows there.
    void SetUp() override {
        UiPixelTestBase::SetUp();
        DataImage art = DataImageCreate(32, 32, 0);
        DataImageFrame(&art, 0, 0, 32, 32, 2, 0xFFD8B060);
        DataFile skin{UI_CTL_TIP_ART_COLORED, {}};
        ASSERT_TRUE(DataArtBuild(art, &skin.bytes));
        const std::string dir = m_dir + "/clearskin";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string error;
        HArchive archive = UiTestPackShellData(dir, &skin, &error);
        ASSERT_NE(archive, nullptr) << error;
        UiTestSetDefaultArchive(archive);
        ArchiveClose(m_archive);
        m_archive = archive;
    }
    // The frames and the world go inside the frame system's context.
    void TearDown() override {
        if (m_world) {
            InContext([this] {
                SelectSetTargets(0, 0);
                for (FrameId f : m_made)
                    if (FrameIsValid(f))
                        FrameDestroy(f);
                m_world.reset();
            });
            m_made.clear();
        }
        UiPixelTestBase::TearDown();
    }
    std::unique_ptr<CharCliTestWorld> m_world;
};

TEST_F(GmStatusPixelTest, ACappedHudHealthBarEndsWhereTheFillGeometryPutsIt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr uint32_t PAGE = 0xFFFFFFFF;
    FrameId status = 0;
    InContext([&] {
        FrameSetClearColor(PAGE);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        m_world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
        AvCharQueueStatMax(HERO, AV_CHAR_STAT_HEALTH, 480);
        AvCharSetStatusNow(HERO, STATUS_CAPPED);
        // The HUD's health bar, its skins set without the cross-fade.
        status = FrameCreate(FrameGetRoot(), 0xa2000 | GM_AGENT_STATUS_STYLE_NO_FADE, 1, GmAgentStatusProc, HERO,
                             nullptr);
        m_made.push_back(status);
        FrameSetRect(status, {100, 300}, {512, 24});
    });
    ASSERT_TRUE(status);
    Render();
    FrameRect client{};
    InContext([&] { client = FrameGetClientRect(FrameGetChild(status, GM_AGENT_STATUS_CHILD_HEALTH)); });
    // Where the fill puts the art's column 5: the end of the one-colour part.
    UiCtlProgressSpan spans[3];
    const uint32_t n = UiCtlProgressFillSpans(client.x0, client.x1, 1638, GM_AGENT_STATUS_BAR_MAX, ART_WIDTH,
                                              FILL_END_COLUMN, 4, spans);
    float end = -1;
    for (uint32_t i = 0; i < n; ++i)
        if (spans[i].u0 <= FILL_END_COLUMN && FILL_END_COLUMN <= spans[i].u1 && spans[i].u1 > spans[i].u0)
            end = spans[i].x0 + (FILL_END_COLUMN - spans[i].u0) / (spans[i].u1 - spans[i].u0) *
                                   (spans[i].x1 - spans[i].x0);
    ASSERT_GT(end, client.x0);
    // 1638 of 2048 is 80 % of the bar.
    EXPECT_NEAR(end, client.x0 + 0.8f * (client.x1 - client.x0), 1.0f);
    const uint32_t fill = UiPixelArtOverBlack(ART_STAT_SKIN_5, 2 / ART_WIDTH, 0.5f);
    // The art darkens what lies past its fill; the bar's level, at the same
    // 1638, lays the art a second time.
    const uint32_t empty = Over(0xFF000000, 0x40, Over(0xFF000000, 0x40, PAGE));
    const float y = (client.y0 + client.y1) / 2 + 4;  // above the points text's middle
    ExpectPixel(client.x0 + 40, y, fill, "the start of the fill");
    ExpectPixel(end - 4, y, fill, "just before the fill's end");
    ExpectPixel(end + 4, y, empty, "just past the fill's end");
    ExpectPixel(client.x1 - 4, y, empty, "the bar's end");
}

TEST_F(GmStatusPixelTest, TheTargetFramesTintIsTheNameColourAtHalfAlphaOverTheBackground) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr uint32_t BACKGROUND = 0xFF204060;
    FrameId target = 0;
    uint32_t name = 0, tint = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x1234);
        target = FrameCreate(FrameGetRoot(), 0, 1, GmTargetProc, 0, nullptr);
        m_made.push_back(target);
        FrameSetRect(target, {200, 200}, {400, 80});
        SelectSetTargets(FOE, 0);
        name = AvCharGetNameColour(FOE, false);
        tint = GmTargetGetTint(target);
    });
    ASSERT_TRUE(target);
    ASSERT_EQ(tint, (name & 0xFFFFFFu) | 0x80000000u);
    // The tint shows where nothing lies over the background: the status
    // frame and the button step aside for the probe.
    InContext([&] {
        ASSERT_TRUE(FrameIsShown(FrameGetChild(target, GM_TARGET_CHILD_BACKGROUND)));
        FrameShow(FrameGetChild(target, GM_TARGET_CHILD_STATUS), 0);
        FrameShow(FrameGetChild(target, GM_TARGET_CHILD_CLEAR), 0);
    });
    Render();
    FrameRect bg{};
    InContext([&] { bg = FrameGetFrameRect(FrameGetChild(target, GM_TARGET_CHILD_BACKGROUND)); });
    const float y = (bg.y0 + bg.y1) / 2;
    const uint32_t tinted = Over(name, 0x80, BACKGROUND);
    ExpectPixel((bg.x0 + bg.x1) / 2, y, tinted, "the middle of the background");
    ExpectPixel(bg.x0 + 100, y, tinted, "left of the middle");
    ExpectPixel(bg.x0 - 4, y, BACKGROUND, "beside the frame");
    // No tint in an outpost: the skin's plain art, opaque in the tests.
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        SelectSetTargets(0, 0);
        SelectSetTargets(FOE, 0);
        FrameShow(FrameGetChild(target, GM_TARGET_CHILD_STATUS), 0);
        FrameShow(FrameGetChild(target, GM_TARGET_CHILD_CLEAR), 0);
    });
    Render();
    ExpectPixel((bg.x0 + bg.x1) / 2, y, UiTestCtlArtColor(UI_CTL_TIP_ART, UI_TEST_ART_MIDDLE), "the middle, untinted");
}

}  // namespace
