/*
 * Tests the frame system's handlers by sending ticks, renders, sizes and messages to a started
 * system and looking at what it broadcasts. FrameTestRecorder collects the chosen broadcasts, and
 * the tests compare their ids, count or bytes. They cover tick smoothing, UI metrics, the wait for
 * a usable screen, language and posted messages, and the choice between drawing a frame and
 * keeping the old one. A render uses the time left by the tick before it, so a tick has to be sent
 * first.
 */
#include "engine/frame/frinit.h"

#include "engine/event/evtapi.h"
#include "engine/event/evtgr.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrest.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

float FloatAt(const FrameTestNotice &notice, size_t offset) {
    float value;
    std::memcpy(&value, notice.bytes.data() + offset, 4);
    return value;
}

class FrameTickTest : public FrameSystemTest {
protected:
    // The expected values depend on a fresh start, where the mean is 0.03 s and the carry 0, so
    // this starts the system itself and is called once per test.
    void ExpectSmoothed(const std::vector<uint32_t> &ms, const std::vector<float> &smoothed) {
        ASSERT_TRUE(Start(1024, 768));
        for (size_t i = 0; i < ms.size(); ++i) {
            Send(EVENT_TICK, &ms[i], 4);
            float got, raw;
            FrameGetTickSeconds(&got, &raw);
            EXPECT_NEAR(got, smoothed[i], 0.00002f) << i;
            EXPECT_FLOAT_EQ(raw, float(ms[i]) / 1000);
        }
    }
};

TEST_F(FrameTickTest, ALongPausePassesAtOnceWithWhatWasOwed) {
    // The two 16 ms ticks hand out 0.05344 s for 0.032 s of real time, a debt of 0.02144 s. The
    // 400 ms tick passes whole less that debt: 0.37856. It leaves the mean alone, so the last tick
    // moves it on from 0.02672 towards 0.016 and gives 0.02538.
    ExpectSmoothed({16, 16, 400, 16}, {0.02825f, 0.02519f, 0.37856f, 0.02538f});
}

TEST_F(FrameTickTest, ZeroTicksDecayUntilNothingHappens) {
    // The mean falls by an eighth each time while the debt grows: 0.02625 first, then 0.02297 -
    // 0.02625 / 8 = 0.01969.
    ExpectSmoothed({0, 0, 0}, {0.02625f, 0.01969f, 0.01436f});
    // Then no tick broadcast, no id flush, and renders do nothing.
    FrameTestRecorder recorder({FRAME_MSG_TICK, FRAME_MSG_UPDATE});
    const uint32_t zero = 0;
    float smoothed = 1, raw;
    for (int i = 0; i < 100 && smoothed > 0; ++i) {
        // Emptied for each tick, so what is left after the loop belongs to the tick whose smoothed
        // time reached zero or less.
        recorder.notices.clear();
        Send(EVENT_TICK, &zero, 4);
        FrameGetTickSeconds(&smoothed, &raw);
    }
    ASSERT_LE(smoothed, 0);
    EXPECT_TRUE(recorder.notices.empty());
    Send(EVENT_RENDER, nullptr, 0);
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_DEATH(Send(EVENT_TICK, &zero, 2), "hdr.bytes == sizeof\\(\\*data\\)");
}

TEST_F(FrameSystemTest, UiMetricsFollowTheScreen) {
    ASSERT_TRUE(Start(1024, 768));
    struct Case {
        uint32_t w, h;
        float rootW, rootH, pixel;
    } cases[] = {
        {1920, 1080, 1920, 1080, 1},
        {1024, 768, 1024, 768, 1},
        {800, 600, 800 / 0.9f, 600 / 0.9f, 1 / 0.9f},
        {640, 480, 792, 594, 1},
    };
    // 800 x 600 has a diagonal under 1280 pixels and gets factor 0.9. 640 x 480 is below the
    // minimum size and is stretched by 792 / 640 = 1.2375, so 480 becomes 594.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        const uint32_t size[2] = {c.w, c.h};
        Send(EVENT_WINDOW_SIZE, size, 8);
        EXPECT_NEAR(FrameGetRootSize().w, c.rootW, 0.01f);
        EXPECT_NEAR(FrameGetRootSize().h, c.rootH, 0.01f);
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 0.0001f);
    }
    // The same size twice broadcasts once; the scale alone never.
    FrameTestRecorder recorder({FRAME_MSG_SCREEN_SIZE});
    const uint32_t size[2] = {1280, 1024};
    Send(EVENT_WINDOW_SIZE, size, 8);
    Send(EVENT_WINDOW_SIZE, size, 8);
    EXPECT_EQ(recorder.notices.size(), 1u);
    // Step -2 means a factor of 0.8, hence a root 1280 / 0.8 = 1600 units wide. The size in pixels
    // stays as last broadcast, so no message follows.
    FrameSetUiScale(-2);
    EXPECT_EQ(recorder.notices.size(), 1u);
    EXPECT_NEAR(FrameGetPixelSize(), 1 / 0.8f, 0.0001f);
    EXPECT_NEAR(FrameGetRootSize().w, 1280 / 0.8f, 0.01f);
    EXPECT_EQ(FrameGetUiScale(), -2);
    EXPECT_EQ(FrameIsUiScaleAuto(), 0);
}

TEST_F(FrameSystemTest, ShutdownLetsGoOfTheEventLayersDevice) {
    ASSERT_TRUE(Start(1024, 768));
    ASSERT_NE(EventGetGrDevice(), nullptr);
    FrameShutdown();
    EXPECT_EQ(EventGetGrDevice(), nullptr);
}

TEST_F(FrameSystemTest, RendersWaitForAUsableScreenAndThenUseTheCollectedTime) {
    // With 0 x 0 no size is known, so each render sends its update and then adds its 0.4 s to the
    // pending time.
    ASSERT_TRUE(Start(0, 0));
    FrameTestRecorder recorder({FRAME_MSG_UPDATE, FRAME_MSG_RENDER_BEGIN, FRAME_MSG_RENDER_END}, 4);
    const uint32_t ms = 400;
    for (int i = 0; i < 4; ++i) {
        Send(EVENT_TICK, &ms, 4);
        Send(EVENT_RENDER, nullptr, 0);
    }
    EXPECT_EQ(recorder.Ids(), std::vector<uint32_t>(4, FRAME_MSG_UPDATE));
    const uint32_t size[2] = {1024, 768};
    Send(EVENT_WINDOW_SIZE, size, 8);
    recorder.notices.clear();
    Send(EVENT_RENDER, nullptr, 0);
    EXPECT_EQ(recorder.Ids(), (std::vector<uint32_t>{FRAME_MSG_UPDATE, FRAME_MSG_RENDER_BEGIN, FRAME_MSG_RENDER_END}));
    EXPECT_FLOAT_EQ(FloatAt(recorder.notices[1], 0), 1.0f);  // 1.6 s collected, clamped
    recorder.notices.clear();
    // No tick came in between, so this render uses the last tick's 0.4 s again; the collected time
    // was used up by the one before.
    Send(EVENT_RENDER, nullptr, 0);
    EXPECT_FLOAT_EQ(FloatAt(recorder.notices[1], 0), 0.4f);
}

TEST_F(FrameSystemTest, LanguageMessagesAndTheScheduler) {
    ASSERT_TRUE(Start(1024, 768));
    FrameTestRecorder recorder({FRAME_MSG_LANGUAGE, FRAME_MSG_CLIENT_MSG, FRAME_MSG_TICK, FRAME_MSG_UPDATE}, 8);
    // Set 0 and set 4 tell apart by their line heights.
    FrameDefineFont(0, 0, 0, 0, {10, 10}, 0, nullptr, nullptr);
    FrameDefineFont(4, 0, 0, 0, {20, 20}, 0, nullptr, nullptr);
    // Bit 0 keeps the fonts: the broadcast goes out with language 4 and a 0 for bit 1, and style 0
    // still has the height of set 0.
    FrameSetLanguage(4, 1);
    ASSERT_EQ(recorder.notices.size(), 1u);
    int32_t words[2];
    std::memcpy(words, recorder.notices[0].bytes.data(), 8);
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[1], 0);
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(0), 10);  // fonts kept
    FrameSetLanguage(4, 2);
    std::memcpy(words, recorder.notices[1].bytes.data(), 8);
    EXPECT_EQ(words[1], 1);
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(0), 20);

    // A posted message arrives as broadcast 66 with its bytes.
    struct {
        EventMessageHeader hdr;
        uint32_t payload;
    } posted{{77, 1, 4}, 0xABCD};
    Send(EVENT_MESSAGE, &posted, sizeof(posted));
    ASSERT_EQ(recorder.notices.back().msgId, FRAME_MSG_CLIENT_MSG);
    uint32_t id;
    std::memcpy(&id, recorder.notices.back().bytes.data(), 4);
    EXPECT_EQ(id, 77u);

    // The context's own pacing drives ticks and renders.
    recorder.notices.clear();
    Run(100);
    size_t ticks = 0, renders = 0;
    for (uint32_t msgId : recorder.Ids()) {
        ticks += msgId == FRAME_MSG_TICK;
        renders += msgId == FRAME_MSG_UPDATE;
    }
    EXPECT_GE(ticks, 4u);
    EXPECT_GE(renders, 4u);
}

// A frame painting one outline; with s_sceneDraws set its custom render
// draws that outline again, as a frame showing a scene of its own does.
bool s_sceneDraws;
int32_t StillProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // 0x10 is the bit of layer 4, the layer the outline is added to and later read back from.
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 0x10)) {
        const FrameRect r{0, 0, 20, 20};
        FrameContentAddRectOutline(hdr->frameId, &r, 0xFFFFFFFF, 0xFFFFFFFF, 4, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_RENDER) {
        const HGrModel *models = nullptr;
        const uint32_t count = FrameContentGetModels(hdr->frameId, 4, &models);
        if (s_sceneDraws && count)
            GrDeviceRenderModels(nullptr, count, models, 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class FrameStillTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        s_sceneDraws = false;
        ASSERT_TRUE(Start(1024, 768));
        m_frame = FrameCreate(0, FRAME_STYLE_CLIP_CHILDREN, 0, StillProc, 0, nullptr);
        FrameSetRect(m_frame, {10, 10}, {40, 40});
        // FRAME_MSG_RENDER_END goes out just when a render really draws, so counting it counts the
        // drawn frames.
        m_ends = std::make_unique<FrameTestRecorder>(std::initializer_list<uint32_t>{FRAME_MSG_RENDER_END}, 0);
    }
    void TearDown() override {
        m_ends.reset();
        FrameSystemTest::TearDown();
    }
    // Runs ticks and renders of ms each; answers how many drew a frame.
    int Drawn(int renders, uint32_t ms = 16) {
        m_ends->notices.clear();
        for (int i = 0; i < renders; ++i) {
            Send(EVENT_TICK, &ms, 4);
            Send(EVENT_RENDER, nullptr, 0);
        }
        return int(m_ends->notices.size());
    }
    // First model of layer 4, or null when the frame has none there. It is asked for at each use,
    // so no handle is kept across a repaint.
    HGrModel Model() {
        const HGrModel *models = nullptr;
        return FrameContentGetModels(m_frame, 4, &models) ? models[0] : nullptr;
    }
    FrameId m_frame = 0;
    std::unique_ptr<FrameTestRecorder> m_ends;
};

TEST_F(FrameStillTest, AStillScreenKeepsItsFrameUntilSomethingShownChanges) {
    // A new frame needs at least one draw; three renders let it settle before the still screen is
    // checked.
    ASSERT_GE(Drawn(3), 1);
    ASSERT_NE(Model(), nullptr);
    // Nothing changed: the device is asked for nothing, not even a clear.
    const uint32_t draws = GrDeviceGetDrawCount();
    EXPECT_EQ(Drawn(10), 0);
    EXPECT_EQ(GrDeviceGetDrawCount(), draws);
    EXPECT_GE(FrameGetRestingRenders(), 10u);

    struct Case {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"layers invalidated", [&] { FrameInvalidate(m_frame); }},
        {"a model changed outside the frame system", [&] { GrModelSetAlpha(Model(), 0x80); }},
        {"moved", [&] { FrameSetRect(m_frame, {30, 30}, {40, 40}); }},
        {"hidden", [&] { FrameShow(m_frame, 0); }},
        {"shown", [&] { FrameShow(m_frame, 1); }},
        {"clear colour", [] { FrameSetClearColor(0xFF102030); }},
        {"a read of the screen asked for", [] { FrameRequestRender(); }},
    };
    // Each change must cause one draw, then rest. The runs are far shorter than the one-second
    // refresh, which would otherwise add a draw. Hidden comes before shown, because each has to
    // differ from the state before it.
    for (const Case &c : cases) {
        c.change();
        EXPECT_EQ(Drawn(1), 1) << c.name;
        EXPECT_EQ(FrameGetRestingRenders(), 0u) << c.name;
        EXPECT_EQ(Drawn(3), 0) << c.name;
    }
    // The same value set again is no change.
    GrModelSetAlpha(Model(), 0x40);
    EXPECT_EQ(Drawn(3), 1);
    GrModelSetAlpha(Model(), 0x40);
    EXPECT_EQ(Drawn(3), 0);
    // Nor is a model placed again where it stands, as per-frame placing does.
    auto place = [&](float x) {
        const float t[3] = {x, 0, 0};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, t);
        GrModelSetTransform(Model(), 0);
    };
    place(3);
    EXPECT_EQ(Drawn(3), 1);
    const uint32_t stamp = GrDeviceGetChangeStamp();
    place(3);
    EXPECT_EQ(GrDeviceGetChangeStamp(), stamp);
    EXPECT_EQ(Drawn(3), 0);
    // A kept frame is drawn afresh once a second of the clock's time.
    EXPECT_EQ(Drawn(50, 25), 1);
}

TEST_F(FrameStillTest, AFrameDrawingItsOwnSceneDrawsEveryRender) {
    s_sceneDraws = true;
    ASSERT_EQ(Drawn(3), 3);
    EXPECT_EQ(Drawn(6), 6);
    EXPECT_EQ(FrameGetRestingRenders(), 0u);
    // Once the scene is gone the screen rests again.
    s_sceneDraws = false;
    // The last frame still held the scene, so one more is drawn without it before the screen can
    // rest.
    EXPECT_EQ(Drawn(1), 1);
    EXPECT_EQ(Drawn(5), 0);
}

}  // namespace
