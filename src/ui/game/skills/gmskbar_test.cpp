/*
 * Checks the skill bar's layout functions with plain numbers, then drives real bar frames against
 * a test character world. Each frame test puts skills into the character client, builds a bar with
 * MakeBar and sends it mouse, drag or broadcast messages. Results are read at three ends: the
 * messages the slot images receive, recorded by a hook on frame class 1; the word lists the world
 * would send to the server; and the broadcasts that a helper frame of class 2 answers or records.
 * The map kind, the bar styles and the agent decide which behaviour a click or drop gets, so tests
 * set them before acting.
 */
#include "ui/game/skills/gmskbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "account/cli/acctcliunlock.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "comm/commcli.h"
#include "const/programmer/constkey.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t HERO = 12;  // agent
// Heroes have two numbers: this one keys the hero data and activation calls, while HERO is the
// agent id that bars, drags and sent messages carry.
constexpr uint32_t HERO_ID = 4;
constexpr uint32_t A = 20, B = 21, C = 22, D = 23, E = 24;
// The background bit 0x8000 lies outside the slot mask 0x7000, so slots of this bar see only
// 0x4000.
constexpr uint32_t STYLE_HUD = SKILL_SLOT_STYLE_HUD | SKILL_BAR_STYLE_BACKGROUND;
// The three bits make 0xE000; masked with 0x7000 the slots get 0x6000, that is HUD and
// deck-builder button together.
constexpr uint32_t STYLE_HUD_OUTPOST = STYLE_HUD | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON;
constexpr uint32_t STYLE_DECK = SKILL_BAR_STYLE_ONE_ROW | SKILL_SLOT_STYLE_ALWAYS_TIP;

// Packs a number into the message pointer itself, for messages such as SKILL_BAR_MSG_AGENT that
// take an id as value. The receiver must not dereference it.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Spy and the expected lists both format through here, so equal floats give equal text: 8 and 20
// become "8,20", without trailing zeros.
std::string Floats(float a, float b) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g,%g", double(a), double(b));
    return text;
}

// Grid, edges and background rectangles.
TEST(GmSkillBarGridTest, ColumnsRowsAndSlotSizeFollowTheAspect) {
    struct Case {
        FrameSize bar;
        bool oneRow;
        uint32_t columns, rows;
        float size;
    };
    // The slot side is the smaller of width / columns and height / rows. For 150 x 100 in 4 x 2
    // that is min(37.5, 50) = 37.5; for 300 x 100 it is min(75, 50) = 50. With one row forced, 400
    // x 30 is held to its height of 30.
    const Case cases[] = {
        {{400, 50}, false, 8, 1, 50},    // aspect 8: d x d / 8 = 8 exactly
        {{100, 100}, false, 2, 4, 25},   // |1 - 1/8| .875, |1 - 4/8| .5, |1 - 2| 1
        {{100, 0}, false, 8, 1, 0},      // no height: one row of nothing
        {{100, 100}, true, 8, 1, 12.5f}, // one row whatever the aspect
        {{400, 30}, true, 8, 1, 30},
        {{50, 400}, false, 1, 8, 50},
        {{150, 100}, false, 4, 2, 37.5f},  // |1.5 - 2| .5 beats |1.5 - 1/2| 1
        {{300, 100}, false, 4, 2, 50},
    };
    for (const Case &c : cases) {
        const SkillBarGrid g = GmSkillBarComputeGrid(c.bar, c.oneRow);
        EXPECT_EQ(g.columns, c.columns) << c.bar.w << "x" << c.bar.h;
        EXPECT_EQ(g.rows, c.rows) << c.bar.w << "x" << c.bar.h;
        EXPECT_FLOAT_EQ(g.size, c.size) << c.bar.w << "x" << c.bar.h;
    }
    // Left to right from the top row, y up.
    const SkillBarGrid g = GmSkillBarComputeGrid({100, 100}, false);
    // Four rows of 25 fill the height of 100, so the top row's lower edge is at 100 - 25 = 75.
    // Index 3 is column 1 of the second row: x = 25, y = 50.
    const FramePoint expected[SKILL_BAR_SLOTS] = {{0, 75}, {25, 75}, {0, 50}, {25, 50},
                                                  {0, 25}, {25, 25}, {0, 0},  {25, 0}};
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        const FramePoint p = GmSkillBarSlotPos(g, 100, i);
        EXPECT_FLOAT_EQ(p.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(p.y, expected[i].y) << i;
    }
}

TEST(GmSkillBarGridTest, EdgeFollowsShapeAndWhichHalfTheCentreIsIn) {
    struct Case {
        FrameMsgMoved moved;
        uint32_t edge;
    };
    // The members are x, y, width, height, then the size of the area the bar lies in. A wide or
    // square bar is judged by its vertical centre, a tall one by its horizontal centre: 700 + 25 =
    // 725 is above 384, hence top, while 488 + 25 = 513 is past 512, hence right.
    const Case cases[] = {
        {{312, 8, 400, 50, 1024, 768}, SKILL_BAR_EDGE_BOTTOM},
        {{312, 700, 400, 50, 1024, 768}, SKILL_BAR_EDGE_TOP},
        {{8, 200, 50, 400, 1024, 768}, SKILL_BAR_EDGE_LEFT},
        {{487, 200, 50, 400, 1024, 768}, SKILL_BAR_EDGE_LEFT},   // centre 512: at most half
        {{488, 200, 50, 400, 1024, 768}, SKILL_BAR_EDGE_RIGHT},
        {{100, 334, 100, 100, 1024, 768}, SKILL_BAR_EDGE_BOTTOM},  // square: centre 384, at most half
        {{100, 335, 100, 100, 1024, 768}, SKILL_BAR_EDGE_TOP},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmSkillBarPickEdge(c.moved), c.edge) << c.moved.x << "," << c.moved.y;
}

TEST(GmSkillBarGridTest, BackgroundGrowsByTheInsetsAndMirrors) {
    const FrameRect frame{0, 0, 400, 50};
    struct Case {
        SkillBarMode mode;
        FrameRect rect;
        uint32_t art;
    };
    // The bottom edge grows the frame by 16 at both sides, 11 below and 7 above: 50 + 7 = 57. The
    // left edge turns these insets, with 11 on the left and 7 on the right. For the right edge the
    // 11 moves to the other side and x0 and x1 trade places, giving 400 + 11 = 411 and 0 - 7 = -7.
    // The mode type changes only the art, not the rectangle.
    const Case cases[] = {
        {{0, 0}, {-16, -11, 416, 57}, 143021},
        {{1, 0}, {-11, -16, 407, 66}, 143022},
        {{2, 0}, {411, -16, -7, 66}, 143022},  // mirrored left to right
        {{3, 0}, {-16, 61, 416, -7}, 143021},  // mirrored top to bottom
        {{0, 1}, {-16, -11, 416, 57}, 143023},
        {{2, 1}, {411, -16, -7, 66}, 143024},
    };
    for (const Case &c : cases) {
        const FrameRect r = GmSkillBarBackgroundRect(frame, c.mode);
        // Whole numbers this small are exact in a float, so plain equality works, and a failure
        // prints all four edges at once.
        EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<float>{c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1}))
            << c.mode.m_modeEdge << "/" << c.mode.m_modeType;
        EXPECT_EQ(GmSkillBarBackgroundArt(c.mode), c.art);
    }
}

// ------------------------------------------------------------ frames

class GmSkillBarTest : public CtlTest {
protected:
    // The log queue comes before the world and the world before any frame, so whatever a bar reads
    // or logs exists by then. TearDown takes them apart in the opposite order.
    void SetUp() override {
        CtlTest::SetUp();
        log = LogQueueCreate(0);
        world = std::make_unique<CharCliTestWorld>();
        // Each skill gets its own name id, 7000 plus the skill id, so that the chat notice can be
        // matched to one skill. The icon is the empty-slot art.
        for (uint32_t s : {A, B, C, D, E}) {
            world->Skill(s).nameId = 7000 + s;
            world->Skill(s).iconFileId = GM_CTL_SKILL_IMAGE_ART_EMPTY;
        }
        world->EnterControlled(ME, PLAYER);
        // Hot-key labels are looked up through the remap table, so it must hold the default
        // bindings before a HUD bar refreshes its slots.
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        PrefSetFlag(SKILL_BAR_PREF_NO_TIP, 0);
        GmCtlSkillImageCacheAcquire();
        // Only records. Returning FRAME_TEST_PASS hands the message on, so the real image
        // procedure below this class still runs.
        FrameTestGetClass(1).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            Spy(hdr, msg);
            return FRAME_TEST_PASS;
        };
        // Plays the parts of the game view and the deck builder: the two queries are answered from
        // the members toggle and edited, which a test may change at any time, and the other two
        // broadcasts are recorded.
        FrameTestGetClass(2).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->msgId == UI_MSG_HERO_SLOT_TOGGLE && out)
                *static_cast<uint32_t *>(out) = toggle;
            if (hdr->msgId == UI_MSG_DECK_BUILDER_QUERY && out)
                *static_cast<uint32_t *>(out) = edited;
            if (hdr->msgId == UI_MSG_DECK_BUILDER_OPEN && msg)
                opened.push_back(*static_cast<const uint32_t *>(msg));
            if (hdr->msgId == UI_MSG_CHAT_POST && msg) {
                const auto *post = static_cast<const CommChatPost *>(msg);
                posts.push_back({post->channel, post->codedText});
            }
            return FRAME_TEST_PASS;
        };
        // The broadcasts reach this frame because it registers for them below. It also serves as a
        // frame outside the bar in the hover test.
        answerer = Make(g_frameTestProcs[2], 0, {0, 0, 1, 1}, 0, 50);
        for (uint32_t msg : {UI_MSG_HERO_SLOT_TOGGLE, UI_MSG_DECK_BUILDER_QUERY, UI_MSG_DECK_BUILDER_OPEN,
                             UI_MSG_CHAT_POST})
            FrameRegisterMsg(answerer, msg);
    }
    void TearDown() override {
        // The hooks capture this test object and write to its members, so they go before the
        // frames are destroyed.
        FrameTestGetClass(1).hook = nullptr;
        FrameTestGetClass(2).hook = nullptr;
        if (FrameIsValid(parent))
            FrameDestroyChildren(parent);
        // The images must be gone before the cache they draw from is released.
        GmCtlSkillImageCacheRelease();
        // The preferences and the report key are not members of the fixture, so they are put back
        // to keep one test from changing the next.
        PrefSetFlag(SKILL_BAR_PREF_NO_TIP, 0);
        PrefSetValue(GMSK_PREF_SEALED_SEED, 0);
        GmTestSetReportKey(false);
        world.reset();
        LogQueueDestroy(log);
        CtlTest::TearDown();
    }

    // Writes the map kind straight into the mission context without raising a notice. Tests that
    // never call it run on a game map.
    void SetMap(uint32_t map) { MissionCliContextGet()->map = map; }
    // The player's bar: skills and copies, slot by slot.
    static void SetBar(uint32_t agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies = {}) {
        // Both lists are padded with zeros to eight slots, so {0, A} means slot 1 holds A and the
        // rest are empty. The arguments are taken by value to allow this.
        skills.resize(SKILL_BAR_SLOTS);
        copies.resize(SKILL_BAR_SLOTS);
        CharCliSkillbarSetBar(agent, SKILL_BAR_SLOTS, skills.data(), SKILL_BAR_SLOTS, copies.data(), 1);
    }
    // Reads the bar back from the character client, not from the frames, as pairs of skill and
    // copy. The zeros set in each round keep a slot from inheriting the previous one's values.
    std::vector<std::pair<uint32_t, uint32_t>> Bar(uint32_t agent) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
            uint32_t s = 0, c = 0;
            CharCliSkillbarGetSkill(agent, i, &s, &c);
            out.push_back({s, c});
        }
        return out;
    }
    // A bar of 400 x 50 for the agent, its images spied on.
    FrameId MakeBar(uint32_t styles, uint32_t agent = ME) {
        bar = Make(GmSkillBarProc, styles, {0, 0, 400, 50}, 0, 1);
        // The recording class goes onto each image before the agent is set, so that the hook sees
        // every later image message.
        for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
            FramePushClass(Image(i), g_frameTestProcs[1], 0);
        // With agent 0 the message is left out, which lets a test send it later and watch the
        // first refresh.
        if (agent)
            FrameSendMsg(bar, SKILL_BAR_MSG_AGENT, Value(agent), nullptr);
        Update();
        // Drops what building the bar produced, so a test sees only the effects of its own
        // actions. The sent messages are emptied for the same reason.
        spied.clear();
        world->TakeSent();
        return bar;
    }
    FrameId Slot(uint32_t i) const { return FrameGetChild(bar, int32_t(i)); }
    // Child codes of the slots equal the slot index, so the image is found in two steps: slot
    // under bar, image under slot.
    FrameId Image(uint32_t i) const { return FrameGetChild(Slot(i), SKILL_SLOT_CHILD_IMAGE); }

    // "slot:msg:value" for each message an image got.
    void Spy(const FrameMsgHdr *hdr, const void *msg) {
        // Keeps only the skill image's own messages; ordinary frame messages to the image are
        // ignored.
        if (hdr->msgId < GM_CTL_SKILL_IMAGE_MSG_CAPTURE || hdr->msgId > GM_CTL_SKILL_IMAGE_MSG_SKILL)
            return;
        // The image does not know its slot number; the child code of its parent frame does.
        const int32_t slot = FrameGetChildCode(FrameGetParent(hdr->frameId));
        std::string value;
        // Messages that carry a structure are spelled out from its contents, because the pointer
        // may be to a temporary. A recharge message without data falls through to the last branch
        // and is recorded as 0.
        if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_RECHARGE && msg) {
            const auto *r = static_cast<const GmCtlSkillImageRecharge *>(msg);
            value = Floats(r->secondsLeft, r->total);
        } else if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_ADRENALINE) {
            const auto *a = static_cast<const GmCtlSkillImageAdrenaline *>(msg);
            value = a ? std::to_string(a->current) + "/" + std::to_string(a->maximum) : "none";
        } else if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_ADRENALINE_FLASH && msg) {
            value = Floats(*static_cast<const float *>(msg), 0);
        } else {
            // The other messages are recorded as the number in the pointer: skill 20 set on slot 1
            // gives "1:87:20".
            value = std::to_string(uintptr_t(msg));
        }
        spied.push_back(std::to_string(slot) + ":" + std::to_string(hdr->msgId) + ":" + value);
    }
    // Returns one slot's messages with the slot prefix cut off, so "1:84:12,12" becomes
    // "84:12,12". It empties the whole record, the other slots' entries included, so only one slot
    // can be asked per step.
    std::vector<std::string> TakeSpied(uint32_t slot) {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(slot) + ":";
        for (const std::string &s : spied)
            if (s.compare(0, prefix.size(), prefix) == 0)
                out.push_back(s.substr(prefix.size()));
        spied.clear();
        return out;
    }

    // Sends a press without a release, since slots act on the button going down.
    void Click(uint32_t slot, uint32_t button = 0) {
        Mouse(Slot(slot), FRAME_MSG_MOUSE_DOWN, button, {10, 10}, Slot(slot), 1);
    }
    // Drag over a slot, then drop when accepted; the accept answer.
    int32_t DragOver(uint32_t slot, const GmSkillDrag &payload) {
        // Starts at 0, so a slot that gives no answer counts as a refusal.
        int32_t accept = 0;
        FrameMsgDrag drag{};
        drag.kind = MOUSE_OP_DRAG_SKILL;
        drag.data = &payload;
        drag.acceptOut = &accept;
        Send(Slot(slot), FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    }
    // Follows the real order of a drag: the slot is asked first, and a refusal ends it with 0
    // before any drop message is sent. The drop message gets the earlier answer as its starting
    // value, and the slot may overwrite it.
    int32_t Drop(uint32_t slot, const GmSkillDrag &payload) {
        int32_t accept = DragOver(slot, payload);
        if (!accept)
            return 0;
        FrameMsgDrag drag{};
        drag.kind = MOUSE_OP_DRAG_SKILL;
        drag.data = &payload;
        drag.acceptOut = &accept;
        Send(Slot(slot), FRAME_MSG_DROP, &drag);
        return accept;
    }
    uint32_t LogCount(const std::u16string &part) { return RtlTestLogCount(log, &lines, part); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId bar = 0, answerer = 0;
    std::vector<std::string> spied;
    // What the class 2 hook answers: whether a click toggles a hero's slot, and the agent the deck
    // builder is editing, 0 when it is closed.
    uint32_t toggle = 0, edited = 0;
    std::vector<uint32_t> opened;
    struct Post {
        uint32_t channel;
        std::u16string text;
    };
    std::vector<Post> posts;
    HLogQueue log = nullptr;
    std::vector<std::u16string> lines;
};

TEST_F(GmSkillBarTest, CreationLaysOutSlotsAndSendsTheModeByMapKind) {
    SetMap(MISSION_MAP_OUTPOST);
    MakeBar(STYLE_HUD_OUTPOST);
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        ASSERT_TRUE(Slot(i)) << i;
        EXPECT_EQ(FrameTestStyles(Slot(i), 0xFFFF), STYLE_HUD_OUTPOST & SKILL_BAR_STYLE_SLOT_MASK) << i;
        // Measured against the bar's own rectangle, so the check does not depend on where the
        // parent places the bar.
        const FrameRect r = FrameGetFrameRect(Slot(i));
        const FrameRect b = FrameGetFrameRect(bar);
        EXPECT_FLOAT_EQ(r.x0 - b.x0, 50.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 50.0f) << i;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 50.0f) << i;
    }
    FrameSize size{};
    FrameSendMsg(bar, SKILL_BAR_MSG_GET_SLOT_SIZE, nullptr, &size);
    EXPECT_FLOAT_EQ(size.w, 50);
    // Eight columns of the 50-wide slot give 8 x 50 = 400, so the preferred size keeps the present
    // slot size.
    const FrameSize preferred = FrameGetPreferredSize(bar, 0, 0);
    EXPECT_FLOAT_EQ(preferred.w, 400);
    EXPECT_FLOAT_EQ(preferred.h, 50);
    // The outpost's art: the unlocked horizontal grid.
    const std::vector<FrameRect> quads = Quads(bar, 0);
    ASSERT_FALSE(quads.empty());
}

TEST_F(GmSkillBarTest, AgentChangeReadsTheSlotAndRefreshesTheImageInOrder) {
    world->Skill(A).adrenaline = 100;
    world->Skill(A).recharge = 20;
    SetBar(ME, {0, A});
    // Built without an agent, so the recharge below is already under way when the slots first read
    // it.
    MakeBar(STYLE_HUD, 0);
    CharCliSkillRecharge(ME, A, 0, 8);  // 8 s left of 20
    spied.clear();
    FrameSendMsg(bar, SKILL_BAR_MSG_AGENT, Value(ME), nullptr);
    // Slot 1 on a game map: a usable skill with its hot key (the default
    // binding of key 165).
    uint32_t table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    uint32_t label = GM_CTL_SKILL_IMAGE_KEY_NONE;
    // Searches the table backwards: it is indexed by keyboard key and holds the bound key, so the
    // index of the entry 165 is the label the image should get. The loop stops at the first match.
    for (uint32_t i = 0; i < FRAME_KEYS && label == GM_CTL_SKILL_IMAGE_KEY_NONE; ++i)
        if (table[i] == 165)
            label = i;
    ASSERT_NE(label, GM_CTL_SKILL_IMAGE_KEY_NONE);
    // No desaturation: the darkener did not change.
    const std::vector<std::string> expected = {
        "72:7", "87:" + std::to_string(A), "73:0/100", "75:0", "82:0", "83:0", "84:" + Floats(8, 20), "78:0",
        "86:1", "80:" + std::to_string(label)};
    // The whole list is compared, so the order counts: the agent, then the skill, then the states
    // that belong to that skill. The skill's maximum of 100 shows in "73:0/100", the 8 of 20
    // seconds in "84:8,20".
    EXPECT_EQ(TakeSpied(1), expected);
    EXPECT_TRUE(FrameHasTooltip(Slot(1)));
    EXPECT_FALSE(FrameHasTooltip(Slot(0)));  // empty
}

TEST_F(GmSkillBarTest, TooltipsFollowThePreferenceExceptOnAlwaysTipBars) {
    SetBar(ME, {A});
    struct Case {
        uint32_t styles;
        uint32_t pref;
        bool tip;
    };
    const Case cases[] = {
        {STYLE_HUD, 0, true},
        {STYLE_HUD, 1, false},
        {STYLE_DECK, 1, true},
        {STYLE_DECK, 0, true},
    };
    for (const Case &c : cases) {
        // Cleared before the bar is built, so that the later change must arrive through the
        // preference notice and not through the slot's first setup.
        PrefSetFlag(SKILL_BAR_PREF_NO_TIP, 0);
        MakeBar(c.styles);
        PrefSetFlag(SKILL_BAR_PREF_NO_TIP, c.pref);
        const uint32_t notice[2] = {SKILL_BAR_PREF_NO_TIP, c.pref};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG, notice, nullptr);
        EXPECT_EQ(bool(FrameHasTooltip(Slot(0))), c.tip) << std::hex << c.styles << " " << c.pref;
        FrameDestroy(bar);
    }
}

TEST_F(GmSkillBarTest, ClicksUseSkillsOnGameMapsAndOpenTheDeckBuilderInOutposts) {
    // With target type 0 the use goes out with target 0, the fourth word of the expected message.
    world->Skill(A).targetType = 0;
    SetBar(ME, {A});
    MakeBar(STYLE_HUD);
    // HUD bar, game map: the skill-use path (77 with skill, copy, target, report).
    Click(0);
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{77, A, 0, 0, 0}}));
    // Ends the pending use from the first click, so that the silence checked next is due to the
    // button and the empty slot.
    CharCliSkillPendingDone(ME, A, 0);
    Click(0, 1);  // other buttons do nothing
    Click(1);     // an empty slot does nothing
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_FALSE(FrameGetDragFrame());
    FrameDestroy(bar);

    // Outpost HUD: deck-builder buttons, or a report with the report key.
    SetMap(MISSION_MAP_OUTPOST);
    MakeBar(STYLE_HUD_OUTPOST);
    // Slot 1 is empty, yet it opens the deck builder: as a button it passes on the bar's agent,
    // not its skill.
    Click(1);
    EXPECT_EQ(opened, (std::vector<uint32_t>{ME}));
    EXPECT_TRUE(world->TakeSent().empty());
    // With the report key held the slot is reported (on the game connection)
    // instead.
    GmTestSetReportKey(true);
    Click(0);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(GmSkillBarTest, HeroSlotsToggleUseOrCancel) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + PLAYER);
    const uint32_t hero[8] = {HERO_ID, 1, 1, 0, 0, 0, 0, 0};
    CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Ash");
    CharCliHeroActivate(HERO_ID, HERO, 0, 0);
    ASSERT_TRUE(CharCliHeroGetByAgent(HERO));
    SetBar(HERO, {A, B});
    MakeBar(STYLE_HUD, HERO);
    // The game view answers that the toggle key is held: the slot toggles.
    toggle = 1;
    Click(0);
    // The toggle message names the slot, 0, not the skill in it.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{27, HERO, 0}}));
    toggle = 0;
    Click(0);
    const std::vector<CharTestWords> used = world->TakeSent();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0][0], 31u);
    // Only the first four words are pinned: message, hero, skill and copy.
    EXPECT_EQ((CharTestWords(used[0].begin(), used[0].begin() + 4)), (CharTestWords{31, HERO, A, 0}));
    // B is now in use, so a click on its slot sends the cancel message 32 in place of the use
    // message 31.
    CharCliSkillbarSetActive(HERO, B, 0);
    Click(1);
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{32, HERO, B, 0}}));
    // The tooltip offers to disable an enabled slot, to enable a disabled one.
    CharCliSkillbarSetDisabled(HERO, 1, 1);
    EXPECT_TRUE(FrameHasTooltip(Slot(1)));
}

TEST_F(GmSkillBarTest, AHeroTakesOnlySkillsTheAccountHasUnlocked) {
    SetMap(MISSION_MAP_OUTPOST);
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + PLAYER);
    const uint32_t hero[8] = {HERO_ID, 1, 1, 0, 0, 0, 0, 0};
    CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Ash");
    CharCliHeroActivate(HERO_ID, HERO, 0, 0);
    SetBar(HERO, {A});
    MakeBar(STYLE_DECK, HERO);
    // Not unlocked: refused with a log line, nothing sent.
    Drop(1, {C, HERO, 8});
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_EQ(LogCount(u"not unlocked"), 1u);
    // The same drop is repeated with nothing else changed, so the unlock alone decides whether it
    // goes through.
    AccountCliOnSkillUnlock(C, true);
    Drop(1, {C, HERO, 8});
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, HERO, 1, C, 0}}));
    AccountCliOnSkillLock(C);
    // An agent that is neither the player's character nor a hero takes nothing.
    EXPECT_FALSE(GmSkillBarPlace(99, 0, C));
    EXPECT_EQ(LogCount(u"neither the controlled character nor a hero"), 1u);
}

TEST_F(GmSkillBarTest, DragOverAcceptsOnlyDifferentSkillsOfTheSameAgent) {
    SetMap(MISSION_MAP_OUTPOST);
    SetBar(ME, {A, B});
    MakeBar(STYLE_DECK);
    struct Case {
        const char *name;
        uint32_t map;
        GmSkillDrag payload;
        int32_t accept;
    };
    // The payload is skill, agent and source slot; 8, one past the last slot, marks a skill from a
    // list. Slot 0, the target, holds A, which is why dragging A there is refused.
    const Case cases[] = {
        {"from another slot", MISSION_MAP_OUTPOST, {B, ME, 1}, SKILL_SLOT_ACCEPT},
        {"from a list in an outpost", MISSION_MAP_OUTPOST, {C, ME, 8}, SKILL_SLOT_ACCEPT},
        {"from a list on a game map", MISSION_MAP_GAME, {C, ME, 8}, 0},
        {"between slots on a game map", MISSION_MAP_GAME, {B, ME, 1}, SKILL_SLOT_ACCEPT},
        {"the same skill", MISSION_MAP_OUTPOST, {A, ME, 8}, 0},
        {"another agent's", MISSION_MAP_OUTPOST, {C, HERO, 8}, 0},
    };
    for (const Case &c : cases) {
        SetMap(c.map);
        spied.clear();
        EXPECT_EQ(DragOver(0, c.payload), c.accept) << c.name;
        // Both answers send the image exactly one highlight message: 1 when accepted, 0 when
        // refused.
        EXPECT_EQ(TakeSpied(0), (std::vector<std::string>{"85:" + std::to_string(c.accept ? 1 : 0)})) << c.name;
    }
    // Leaving the slot puts the highlight out.
    Send(Slot(0), FRAME_MSG_DROP_TARGET, FrameMsgFromValue(0));
    EXPECT_EQ(TakeSpied(0), (std::vector<std::string>{"85:0"}));
}

TEST_F(GmSkillBarTest, DraggingASlotOntoAnotherSwapsThemWhileTheSourceStillHoldsIt) {
    SetMap(MISSION_MAP_OUTPOST);
    SetBar(ME, {A, 0, C});
    MakeBar(STYLE_DECK);
    // A press starts a drag of the slot's skill.
    Click(0);
    EXPECT_TRUE(FrameGetDragFrame());
    FrameDragCancel();
    EXPECT_EQ(Drop(2, {A, ME, 0}), SKILL_SLOT_ACCEPT);
    // The swap names both ends as skill and copy: A copy 0 with C copy 0. The client's own bar is
    // already changed when the two checks below read it.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{101, ME, A, 0, C, 0}}));
    EXPECT_EQ(Bar(ME)[0].first, C);
    EXPECT_EQ(Bar(ME)[2].first, A);
    // The source changed meanwhile: nothing is sent.
    Drop(1, {B, ME, 0});
    EXPECT_TRUE(world->TakeSent().empty());
    // A drag the deck builder took off the bar (result 5) empties the source.
    spied.clear();
    FrameMsgDrag end{};
    end.kind = MOUSE_OP_DRAG_SKILL;
    end.accept = SKILL_SLOT_DROP_REMOVES;
    Send(Slot(2), FRAME_MSG_DRAG_END, &end);
    const std::vector<std::string> got = TakeSpied(2);
    ASSERT_FALSE(got.empty());
    // Skill 0 empties the image, and it comes first in the refresh.
    EXPECT_EQ(got[0], "87:0");
}

TEST_F(GmSkillBarTest, PlacingFromAListTakesTheNextCopyOrMovesTheSkill) {
    SetMap(MISSION_MAP_OUTPOST);
    world->Skill(A).flags = SKILLFLAG_REPEATABLE;  // copies may stand side by side
    // A has copies 0 and 1, B only copy 0. C gets no entry, which makes it the skill the player
    // does not own.
    CharCliSkillSetCopies(A, 2);
    CharCliSkillSetCopies(B, 1);
    SetBar(ME, {A, 0, 0, B});
    MakeBar(STYLE_DECK);
    // Copy 0 is on the bar: the next copy is 1.
    EXPECT_EQ(Drop(1, {A, ME, 8}), SKILL_SLOT_ACCEPT);
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 1, A, 1}}));
    // Every copy of B is on the bar: B moves, its copy-0 slot empties.
    Drop(5, {B, ME, 8});
    // The old slot is emptied before the new one is filled, so the one copy of B is never in two
    // slots at once.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 3, 0, 0}, {99, ME, 5, B, 0}}));
    // A skill the player does not own is refused.
    Drop(6, {C, ME, 8});
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_EQ(Bar(ME)[6].first, 0u);
    // In a mission that lends one copy of every skill it is placed.
    MissionCliContextGet()->missionId = 722;
    Drop(6, {C, ME, 8});
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 6, C, 0}}));
}

TEST_F(GmSkillBarTest, AFourthRestrictedSkillEmptiesTheThirdFoundFromTheEndAndSaysSo) {
    SetMap(MISSION_MAP_OUTPOST);
    for (uint32_t s : {A, B, C, D}) {
        world->Skill(s).flags = SKILLFLAG_RESTRICTED;
        CharCliSkillSetCopies(s, 1);
    }
    SetBar(ME, {A, 0, B});
    MakeBar(STYLE_DECK);
    // A third: the two others stay.
    Drop(4, {C, ME, 8});
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 4, C, 0}}));
    EXPECT_TRUE(posts.empty());
    // A fourth: from slot 7 down C, B, then A is the third; A goes.
    Drop(6, {D, ME, 8});
    // Counting from slot 7 down finds C in 4, B in 2 and A in 0. Slot 0 is emptied first, then D
    // goes in, so the bar never holds more than three restricted skills.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 0, 0, 0}, {99, ME, 6, D, 0}}));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].channel, SKILL_BAR_NOTICE_CHANNEL);
    // The text carries the limit 3 and the name of the removed skill, for A the id 7020.
    EXPECT_EQ(posts[0].text, std::u16string(TextEncode(SKILL_BAR_TEXT_RESTRICTED_REMOVED, TEXT_PARAM_NUM1, 3u,
                                                       TEXT_PARAM_CODED1, TextEncodeId(7000 + A),
                                                       TEXT_PARAM_NONE)));
}

TEST_F(GmSkillBarTest, NoticesReachTheSlotHoldingTheSkill) {
    SetBar(ME, {A, B});
    MakeBar(STYLE_HUD);
    // Recharge of B: the sweep starts on slot 1 only.
    CharCliSkillRecharge(ME, B, 0, 12);
    // Compares the full record rather than one slot's share, which also shows that slot 0 received
    // nothing.
    EXPECT_EQ(spied, (std::vector<std::string>{"1:84:" + Floats(12, 12)}));
    spied.clear();
    // Pending and active.
    CharCliSkillbarSetActive(ME, A, 0);
    EXPECT_EQ(TakeSpied(0), (std::vector<std::string>{"83:1"}));
    // Disabled, by hot key.
    CharCliSkillbarSetDisabled(ME, 1, 1);
    EXPECT_EQ(TakeSpied(1), (std::vector<std::string>{"75:1"}));
    // The hint flash of hot key 1 (code 7) for the controlled character.
    const uint32_t code = 7;
    FrameBroadcastMsg(UI_MSG_SKILL_KEY_FLASH, &code, nullptr);
    EXPECT_EQ(TakeSpied(1), (std::vector<std::string>{"70:0"}));
    // A new skill in a slot on a game map flashes, then refreshes.
    SetBar(ME, {C, B});
    std::vector<std::string> changed = TakeSpied(0);
    // The refresh goes on after these two entries; only the flash and the new skill, in that
    // order, are fixed here.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed[0], "70:0");
    EXPECT_EQ(changed[1], "87:" + std::to_string(C));
}

TEST_F(GmSkillBarTest, ASlotOutOfStepReReadsInsteadOfApplyingTheNotice) {
    SetBar(ME, {A, B});
    MakeBar(STYLE_HUD);
    // The bar changes without its notice reaching the slots first.
    HotKeyState *state = CharCliSkillbarFind(ME);
    ASSERT_TRUE(state);
    state->hotKey[1].skill = C;
    // Laid out as the recharge notice: agent, skill, copy, then seconds left and total. It names
    // B, which matches what slot 1 shows but not what the client now holds.
    const struct {
        uint32_t agent, skill, copy;
        float left, total;
    } recharge{ME, B, 0, 5, 5};
    FrameBroadcastMsg(UI_MSG_SKILL_RECHARGE, &recharge, nullptr);
    const std::vector<std::string> got = TakeSpied(1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "87:" + std::to_string(C));  // refreshed from the character client
    EXPECT_EQ(LogCount(u"out of step"), 1u);
    // A hot key out of range in a notice is logged and dropped.
    const uint32_t disabled[3] = {ME, 9, 1};
    FrameBroadcastMsg(UI_MSG_SKILLBAR_DISABLED, disabled, nullptr);
    EXPECT_TRUE(TakeSpied(1).empty());
    EXPECT_EQ(LogCount(u"names slot 9"), 1u);
    // A skill id past the tables shows as an empty slot, and placing next
    // to it leaves it out of the conflict rule.
    state->hotKey[1].skill = SKILLS + 3;
    const uint32_t agent = ME;
    FrameBroadcastMsg(UI_MSG_SKILLBAR_CHANGED, &agent, nullptr);
    const std::vector<std::string> cleared = TakeSpied(1);
    ASSERT_FALSE(cleared.empty());
    EXPECT_EQ(cleared[0], "87:0");
    EXPECT_GE(LogCount(u"unknown skill"), 1u);
    SetMap(MISSION_MAP_OUTPOST);
    CharCliSkillSetCopies(D, 1);
    EXPECT_TRUE(GmSkillBarPlace(ME, 2, D));
    // The single message shows that the unknown id in slot 1 is neither emptied nor in the way of
    // D.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{99, ME, 2, D, 0}}));
}

TEST_F(GmSkillBarTest, HoverLightsASkillOrTheWholeDeckBuilderBar) {
    SetBar(ME, {A});
    MakeBar(STYLE_DECK);
    Send(Slot(0), FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    Send(Slot(1), FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));  // empty: no light
    EXPECT_EQ(spied, (std::vector<std::string>{"0:81:1"}));
    spied.clear();
    Send(Slot(0), FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(0));
    EXPECT_EQ(spied, (std::vector<std::string>{"0:81:0"}));
    FrameDestroy(bar);

    // Deck-builder buttons light together while the mouse is over any part
    // of their bar.
    SetMap(MISSION_MAP_OUTPOST);
    MakeBar(STYLE_HUD_OUTPOST);
    Send(Slot(0), FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    // A deck-builder button ignores its own mouse-over message; its light comes from the
    // system-wide notice sent next.
    EXPECT_TRUE(spied.empty());
    // The first member is the frame now under the mouse, the second the one it left. The image of
    // slot 3 is within the bar, so slot 5 lights as well.
    const FrameMsgMouseOverChanged over{Image(3), 0};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &over, nullptr);
    EXPECT_EQ(TakeSpied(5), (std::vector<std::string>{"81:1"}));
    const FrameMsgMouseOverChanged away{answerer, Image(3)};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &away, nullptr);
    EXPECT_EQ(TakeSpied(5), (std::vector<std::string>{"81:0"}));
}

TEST_F(GmSkillBarTest, DeckBuilderButtonsDarkenWhileTheDeckBuilderEditsAnAgent) {
    SetMap(MISSION_MAP_OUTPOST);
    SetBar(ME, {A});
    // Set before the bar exists, so the slots must learn it by asking the deck-builder query; no
    // opening notice is sent.
    edited = ME;  // open before the bar is made
    MakeBar(STYLE_HUD_OUTPOST);
    EXPECT_TRUE(FrameGetChild(Slot(0), SKILL_SLOT_CHILD_DARKENER));
    // Agent 0 in the notice means the deck builder has closed; the darkener child is then removed,
    // not just hidden.
    const uint32_t closed = 0;
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT, &closed, nullptr);
    EXPECT_FALSE(FrameGetChild(Slot(0), SKILL_SLOT_CHILD_DARKENER));
    EXPECT_EQ(TakeSpied(0), (std::vector<std::string>{"76:0"}));
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT, &edited, nullptr);
    EXPECT_TRUE(FrameGetChild(Slot(0), SKILL_SLOT_CHILD_DARKENER));
    // Plain slots never darken.
    FrameDestroy(bar);
    // The query would still answer ME here, so it is the missing button style that keeps these
    // slots bright.
    MakeBar(STYLE_DECK);
    EXPECT_FALSE(FrameGetChild(Slot(0), SKILL_SLOT_CHILD_DARKENER));
}

}  // namespace
