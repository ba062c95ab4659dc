/*
 * Feeds mission messages to the progress client and reads the results back from the item, bar and
 * control frames that the container makes for them. Time moves by hand in two ways: Tick
 * broadcasts a frame tick, which drives the smoothed bars, while FrameContentUpdate advances the
 * fades. The mission context and the meter table are global, so the fixture sets the one before
 * each test and empties the other after it. The value and spring tests call the arithmetic
 * directly, without a container.
 */
#include "ui/game/missions/gmmsnprogress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclitables.h"

namespace {

constexpr uint32_t OTHER_MISSION = 12;
constexpr uint32_t LABEL = 300;
constexpr uint32_t TEXT_CHARS = 122;  // a text slot of the mission messages

// One unpacked mission message record: a header word, then the fields.
class Record {
public:
    Record &U32(uint32_t v) {
        Put(&v, 4);
        return *this;
    }
    Record &F32(float f) {
        uint32_t v;
        // The field carries the float's bit pattern, not a converted number: 0.5 goes in as
        // 0x3F000000.
        memcpy(&v, &f, 4);
        return U32(v);
    }
    Record &Text(const char16_t *text) {
        // The slot starts zeroed and the copy stops after 121 characters, so even a text that is
        // too long keeps its terminator.
        char16_t slot[TEXT_CHARS] = {};
        for (uint32_t i = 0; text[i] && i + 1 < TEXT_CHARS; ++i)
            slot[i] = text[i];
        Put(slot, sizeof(slot));
        return *this;
    }
    // The pointer lasts no longer than the record. The helpers below pass a temporary, which lives
    // until the whole call expression ends.
    const void *Data() const { return m_bytes.data(); }

private:
    void Put(const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    // The header word exists from construction, so the first field appended lands at byte 4.
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(4, 0);
};

class GmMissionProgressTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        MissionCliContextGet()->missionId = OTHER_MISSION;
    }
    void TearDown() override {
        // Only the latest container is known here, so a test that opens a second one must destroy
        // the first itself.
        if (container && FrameIsValid(container))
            FrameDestroy(container);
        // The meters stay in the client's table after their frames are gone, and would otherwise
        // reach the next test.
        for (auto &bar : MissionCliTablesGet()->bars)
            bar.reset();
        CtlTest::TearDown();
    }
    void Open(FrameRect rect) { container = Make(GmMissionProgressProc, 0, rect, 0, GM_MISSION_PROGRESS_CHILD); }
    // Message 422: a meter with its label, tooltip and values.
    static void Add(uint32_t id, float value, float speed = 0, const char16_t *label = TextEncodeId(LABEL),
                    const char16_t *tip = u"") {
        // The order of these calls is the record's layout. Speed goes in before value, the reverse
        // of this function's parameters.
        MissionCliProgressOnMsg(422, Record()
                                         .U32(id)
                                         .Text(label)
                                         .Text(tip)
                                         .U32(0)
                                         .F32(speed)
                                         .F32(value)
                                         .U32(0xFF00FF00)
                                         .U32(0xFFFFFFFF)
                                         .Data());
    }
    static void Change(uint32_t id, float value, float speed = 0) {
        // The same fields as an add, without the two text slots.
        MissionCliProgressOnMsg(
            424, Record().U32(id).U32(0).F32(speed).F32(value).U32(0xFF00FF00).U32(0xFFFFFFFF).Data());
    }
    static void Remove(uint32_t id) { MissionCliProgressOnMsg(423, Record().U32(id).Data()); }
    static void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The meter's id is also the item's child code, and 0 comes back when no such item exists.
    FrameId Item(uint32_t id) const { return FrameGetChild(container, int32_t(id)); }
    uint32_t Shown(uint32_t id) const {
        const FrameId bar = FrameGetChild(Item(id), GM_MISSION_PROGRESS_ITEM_BAR);
        const FrameId control = FrameGetChild(bar, GM_MISSION_PROGRESS_BAR_CONTROL);
        // 0xDEAD lies far above the maximum of 2048, so a missing control or an unanswered message
        // cannot pass for a real value.
        uint32_t current = 0xDEAD;
        if (control)
            FrameSendMsg(control, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }

    FrameId container = 0;
};

TEST(GmMissionProgressValueTest, NegativeValuesShowEmptyAndHalfSendsHalfTheMaximum) {
    // The last two cases pin down the rounding: a quarter of a step gives 0 and three quarters
    // give 1, so the value is rounded, not truncated.
    const struct {
        float value;
        uint32_t sent;
    } cases[] = {{-0.3f, 0}, {0, 0}, {0.5f, 1024}, {1, 2048}, {0.25f / 2048, 0}, {0.75f / 2048, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(GmMissionProgressControlValue(c.value), c.sent) << c.value;
}

TEST_F(GmMissionProgressTest, ItemsComeFadeInAndGoAfterTheirFadeOut) {
    Open({0, 0, 300, 100});
    Add(3, 0.5f);
    const FrameId item = Item(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);
    EXPECT_EQ(Shown(3), 1024u);
    FrameContentUpdate(GM_MISSION_PROGRESS_FADE_IN);
    EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1.0f);

    Remove(3);
    // Half of the 0.4 s fade-out has passed, which leaves an opacity of 1 - 0.2 / 0.4 = 0.5.
    FrameContentUpdate(0.2f);
    EXPECT_TRUE(FrameIsValid(item));
    EXPECT_NEAR(FrameGetOpacity(item), 0.5f, 1e-5f);
    // A second add during the fade-out takes the item back.
    Add(3, 0.25f);
    FrameContentUpdate(GM_MISSION_PROGRESS_FADE_IN);
    // No time passes here, but a destroy still pending from the interrupted fade-out would show in
    // the checks that follow.
    FrameContentUpdate(0);
    EXPECT_EQ(Item(3), item);
    EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1.0f);

    Remove(3);
    FrameContentUpdate(GM_MISSION_PROGRESS_FADE_OUT);
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(item));
    EXPECT_EQ(Item(3), 0u);
}

TEST_F(GmMissionProgressTest, OutsideTheSmoothMissionTheBarJumpsToEachValue) {
    Open({0, 0, 300, 100});
    Add(1, 0.5f);
    EXPECT_EQ(Shown(1), 1024u);
    Change(1, 0.75f);
    EXPECT_EQ(Shown(1), 1536u);
    // A tick without new data must leave the bar at 0.75 x 2048 = 1536.
    Tick(0.1f);
    EXPECT_EQ(Shown(1), 1536u);
}

TEST_F(GmMissionProgressTest, TheSmoothMissionGlidesWithTheSpringAndKeepsItsValueAfterRemoval) {
    MissionCliContextGet()->missionId = GM_MISSION_PROGRESS_SMOOTH_MISSION;
    Open({0, 0, 300, 100});
    Add(2, 1.0f, 5.0f);  // the speed plays no part here
    EXPECT_EQ(Shown(2), 0u);
    // The spring, step by step as the formula gives it.
    double current = 0, velocity = 0;
    // The spring's rate is 2 divided by the smoothing time, here 4 per second.
    const double omega = 2.0 / 0.5;
    for (int i = 0; i < 8; ++i) {
        const double dt = 0.05;
        const double x = omega * dt;
        // A cubic approximation of exp(-x). In the first step x is 0.2 and e about 0.8188; change
        // is -1 and temp -0.2, so current becomes 1 - 1.2 x 0.8188 = 0.0175, shown as 36.
        const double e = 1.0 / (1.0 + x + 0.5 * x * x + x * x * x / 6.0);
        const double change = current - 1.0;
        const double temp = (velocity + omega * change) * dt;
        velocity = (velocity - omega * temp) * e;
        current = 1.0 + (change + temp) * e;
        Tick(float(dt));
        // One unit of tolerance covers a float spring compared with this double one, each rounded
        // on its own.
        EXPECT_NEAR(double(Shown(2)), std::round(current * 2048), 1.0) << i;
    }
    EXPECT_GT(Shown(2), 0u);
    EXPECT_LT(Shown(2), 2048u);

    // Removed: the data is gone while the item fades; the bar keeps its value.
    const uint32_t last = Shown(2);
    const FrameId item = Item(2);
    Remove(2);
    MissionCliProgress data;
    EXPECT_FALSE(MissionCliProgressGet(2, &data));
    // Four steps of 0.1 s span the whole fade-out, so the item may vanish on the last one; hence
    // the validity check in the loop.
    for (int i = 0; i < 4; ++i) {
        Tick(0.1f);
        FrameContentUpdate(0.1f);
        if (FrameIsValid(item)) {
            EXPECT_EQ(Shown(2), last);
        }
    }
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(item));
}

TEST_F(GmMissionProgressTest, TheSpringStepFollowsTheFormula) {
    GmMissionProgressSpring spring{0.2f, 0.8f, 0.5f};
    GmMissionProgressSpringStep(&spring, 0.5f, 0.1f);
    // x = 0.4: e = 1 / (1 + 0.4 + 0.08 + 0.0106667), change -0.6, temp (0.5 - 2.4) x 0.1
    const double e = 1.0 / 1.4906667, temp = -0.19;
    // The velocity comes to about 0.845 and the value to about 0.270, on its way from 0.2 to 0.8.
    EXPECT_NEAR(spring.velocity, (0.5 - 4 * temp) * e, 1e-5);
    EXPECT_NEAR(spring.current, 0.8 + (-0.6 + temp) * e, 1e-5);
}

TEST_F(GmMissionProgressTest, TheContainersShapeAndCornerChooseTheLayout) {
    // Square, bottom left: vertical bars side by side from the left, 2 apart.
    Open({0, 0, 100, 100});
    Add(0, 0.1f);
    Add(1, 0.2f);
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    const FrameRect a = FrameGetFrameRect(Item(0)), b = FrameGetFrameRect(Item(1));
    EXPECT_EQ(a.x0, 0);
    EXPECT_EQ(a.y0, 0);
    EXPECT_EQ(a.y1 - a.y0, 100);
    EXPECT_EQ(b.x0, a.x1 + 2);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Item(0), GM_MISSION_PROGRESS_ITEM_LABEL)));
    FrameDestroy(container);
    // The meters outlive the destroyed container, so they are removed before the same ids are
    // added for the next one.
    Remove(0);
    Remove(1);

    // Wide, in the top right quarter: horizontal items stacked downwards
    // from the top, right-aligned, 3 apart.
    Open({700, 600, 1000, 760});
    Add(0, 0.1f);
    Add(1, 0.2f);
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    const FrameRect c = FrameGetFrameRect(Item(0)), d = FrameGetFrameRect(Item(1));
    EXPECT_EQ(c.x1, 1000);  // frame rectangles are in root coordinates
    EXPECT_EQ(c.y1, 760);
    // Here y grows upwards: y1 is an item's top edge, and the second item's top lies 3 below the
    // first one's bottom.
    EXPECT_EQ(d.y1, c.y0 - 3);
    EXPECT_EQ(d.x1, 1000);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Item(0), GM_MISSION_PROGRESS_ITEM_LABEL)));
}

TEST_F(GmMissionProgressTest, TheBarMeasuresByOrientationAndBadOrientationsAreDropped) {
    Open({0, 0, 300, 100});
    Add(4, 0.5f);
    const FrameId bar = FrameGetChild(Item(4), GM_MISSION_PROGRESS_ITEM_BAR);
    ASSERT_TRUE(bar);
    FrameSendMsg(bar, GM_MISSION_PROGRESS_MSG_ORIENTATION, FrameMsgFromValue(0), nullptr);
    FrameSize s = FrameGetPreferredSize(bar, 100, 100);
    // The horizontal bar asks for its fixed 150 by 16 even though only 100 was offered; the
    // vertical one below takes the full height offered.
    EXPECT_EQ(s.w, 150);
    EXPECT_EQ(s.h, 16);
    FrameSendMsg(bar, GM_MISSION_PROGRESS_MSG_ORIENTATION, FrameMsgFromValue(1), nullptr);
    s = FrameGetPreferredSize(bar, 100, 300);
    EXPECT_EQ(s.w, 16);
    EXPECT_EQ(s.h, 300);
    // 2 is the first value out of range. It is logged, and the bar keeps measuring as vertical.
    FrameSendMsg(bar, GM_MISSION_PROGRESS_MSG_ORIENTATION, FrameMsgFromValue(2), nullptr);
    EXPECT_TRUE(text->LogHas("orientation 2 dropped"));
    s = FrameGetPreferredSize(bar, 100, 300);
    EXPECT_EQ(s.w, 16);
}

}  // namespace
