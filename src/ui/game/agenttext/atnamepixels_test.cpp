// Name tags on the OpenGL back-end: over a white page, the light plate
// (black at alpha 0x40) and the dark one (alpha 0x80) fill the rectangle the
// placement computes over each agent's projected point, and nothing around.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "base/os/osmem.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/agenttext/atname.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t LIGHT = 31, DARK = 32;
constexpr float DEPTH = 100;

// Black at alpha a over white.
uint32_t Over(uint32_t a) {
    const uint32_t c = (255 * (255 - a) + 127) / 255;
    return 0xFF000000 | c << 16 | c << 8 | c;
}

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

int32_t ViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class AtNamePixelTest : public UiPixelTestBase {
protected:
    void TearDown() override {
        if (m_world) {
            InContext([this] {
                AtShutdown();
                for (FrameId f : m_made)
                    if (FrameIsValid(f))
                        FrameDestroy(f);
                m_world.reset();
                GrTransformResetAll();
                FrameSetClearColor(0);  // the start-up state: only a resize clears
            });
            m_made.clear();
        }
        UiPixelTestBase::TearDown();
    }
    // The agent's head-high anchor projects to (x, y) of the full-screen view.
    void Place(uint32_t agent, float x, float y) {
        m_world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 2);
        CAgentView *v = ManagerFindAgent(agent);
        v->m_position[0] = (x / float(UI_PIXEL_TEST_WIDTH) * 2 - 1) * DEPTH;
        v->m_position[1] = (y / float(UI_PIXEL_TEST_HEIGHT) * 2 - 1) * DEPTH;
        v->m_position[2] = DEPTH - 2;
        v->m_cylinder[1][1] = 0;
    }
    std::unique_ptr<CharCliTestWorld> m_world;
};

TEST_F(AtNamePixelTest, LightAndDarkPlatesFillTheRectangleOverTheirAgents) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    struct Tag {
        uint32_t agent;
        int32_t layer;
        float x, y;
        uint32_t plate;
        FrameId frame;
    } tags[] = {{LIGHT, -3, 300, 400, Over(0x40), 0}, {DARK, -2, 700, 400, Over(0x80), 0}};
    // Dots far apart: the plate shows between them.
    const std::u16string name = u".                    .";
    std::u16string sample;
    InContext([&] { sample = TextEncode(8, TEXT_PARAM_STR1, name.c_str(), TEXT_PARAM_NONE); });
    ASSERT_NO_FATAL_FAILURE(WaitForStrings(sample.c_str()));
    InContext([&] {
        FrameSetClearColor(WHITE);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        PrefSetFlag(AT_NAME_PREF_NO_FADE, 1);
        const FrameId view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, ViewProc, 0, nullptr);
        m_made.push_back(view);
        AtInitialize();
        for (Tag &t : tags) {
            Place(t.agent, t.x, t.y);
            AvTagNotice record{};
            record.agentId = t.agent;
            record.strong = 1;
            record.text = TextEncode(8, TEXT_PARAM_STR1, name.c_str(), TEXT_PARAM_NONE);
            record.style = t.layer;
            t.frame = FrameCreate(view, 0x100, AtChildCode(AT_CODE_NAME, t.agent), AtNameProc,
                                  reinterpret_cast<uintptr_t>(&record), nullptr);
        }
    });
    Render();  // the names decode
    FrameRect rects[2];
    FrameSize sizes[2];
    InContext([&] {
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        AtAvoidUpdate();
    });
    Render();
    InContext([&] {
        for (int i = 0; i < 2; ++i) {
            rects[i] = FrameGetFrameRect(tags[i].frame);
            sizes[i] = FrameGetPreferredSize(tags[i].frame, 0, 0);
        }
    });
    for (int i = 0; i < 2; ++i) {
        const Tag &t = tags[i];
        SCOPED_TRACE(t.layer);
        ASSERT_GT(sizes[i].w, 20);
        // Centred on the anchor (plus 3 around the name, the frame one wider
        // and one taller than it, the name at its top): the centre lies half
        // a unit left of and two units below the anchor.
        const float cx = t.x - 0.5f, cy = t.y - 2;
        EXPECT_NEAR((rects[i].x0 + rects[i].x1) / 2, cx, 0.51f);
        EXPECT_NEAR((rects[i].y0 + rects[i].y1) / 2, cy, 0.51f);
        EXPECT_NEAR(rects[i].x1 - rects[i].x0, sizes[i].w, 0.51f);
        ExpectPixel(cx, cy, t.plate, "the plate between the dots");
        ExpectPixel(cx - sizes[i].w / 4, cy, t.plate, "the plate left of the middle");
        ExpectPixel(rects[i].x1 + 3, cy, WHITE, "right of the plate");
        ExpectPixel(cx, rects[i].y1 + 3, WHITE, "above the plate");
    }
}

}  // namespace
