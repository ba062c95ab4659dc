/*
 * Sends server messages to the dialog handlers and checks the UI notifications they broadcast in
 * return. Recv delivers a message, the handler broadcasts during that call, RecorderProc flattens
 * the payload into s_seen, and Take hands over what has gathered and empties the record. Messages
 * that need a list find it in the context, so 132 has to be received before them. Message 197
 * raises a flag that the next UI_MSG_DIALOG carries and clears, so tests that compare whole
 * records use it up first.
 */
#include "char/cli/charclidialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frapi.h"

namespace {

using Words = std::vector<uint64_t>;

// One notification as plain numbers. Pointer words are kept as values only, and body text goes to
// s_text, so equality does not cover what they point at.
struct Seen {
    uint32_t msgId;
    Words words;
    bool operator==(const Seen &o) const = default;
};
// At file scope because the frame procedure is a plain function and cannot reach the fixture's
// members.
std::vector<Seen> s_seen;
// What the pointer words of the last UI_MSG_DIALOG pointed at.
std::vector<uint32_t> s_list;
std::u16string s_text;

// Widens the bit pattern with the upper half zero, as the handlers do when they put a float into a
// machine word.
uint64_t Bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_MSG_DIALOG: {
        auto *r = static_cast<const UiDialogRecord *>(msg);
        // The flag is already copied into the record here; the handler clears its own only after
        // the broadcast returns.
        s_seen.push_back({hdr->msgId, {r->kind, r->agent, r->value, r->flag}});
        for (uintptr_t w : r->word)
            s_seen.back().words.push_back(w);
        break;
    }
    case UI_MSG_DIALOG_BODY: {
        auto *r = static_cast<const UiDialogBody *>(msg);
        s_seen.push_back({hdr->msgId, {r->one, r->agent}});
        // The text has to be copied now, since its buffer is freed once the broadcast returns. The
        // marker keeps a null pointer distinct from an empty string.
        s_text = r->text ? r->text : u"<null>";
        break;
    }
    case UI_MSG_DIALOG_SKILL:
    case UI_MSG_DIALOG_BA: {
        auto *w = static_cast<const uint32_t *>(msg);
        s_seen.push_back({hdr->msgId, {w[0], w[1], w[2]}});
        break;
    }
    case UI_MSG_DIALOG_B4: {
        auto *w = static_cast<const uint32_t *>(msg);
        s_seen.push_back({hdr->msgId, {w[0], w[1]}});
        break;
    }
    case UI_MSG_DIALOG_B9:
        s_seen.push_back({hdr->msgId, {*static_cast<const uint32_t *>(msg)}});
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

class CharDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliDialogClear();
        CharCliDialogInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_DIALOG, UI_MSG_DIALOG_BODY, UI_MSG_DIALOG_SKILL, UI_MSG_DIALOG_B4,
                            UI_MSG_DIALOG_B9, UI_MSG_DIALOG_BA})
            FrameRegisterMsg(m_frame, id);
    }
    // The frame goes first, while m_world and m_wire still exist; members are destroyed only after
    // TearDown.
    void TearDown() override {
        FrameDestroy(m_frame);
        CharCliDialogClear();
        s_seen.clear();
    }
    // A failed ASSERT leaves only this helper, so the calling test runs on after it.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    std::vector<Seen> Take() { return std::exchange(s_seen, {}); }
    // Builds the nine words expected of a UI_MSG_DIALOG: four header words with the flag 0, then
    // the payload padded with zeros to five. Dialog(6, 0, {9}) gives 6, 33, 0, 0, 9, 0, 0, 0, 0.
    Words Dialog(uint32_t kind, uint32_t value, Words rest) {
        Words w = {kind, AGENT, value, 0};
        w.insert(w.end(), rest.begin(), rest.end());
        w.resize(9);
        return w;
    }

    static constexpr uint32_t AGENT = 33;
    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharDialogTest, OpeningFlagsOnlyTheFirstNotification) {
    Recv(197, {AGENT});
    EXPECT_EQ(CharCliDialogGet()->dialogAgent, AGENT);
    Recv(196, {4, 70});
    Recv(196, {11, 71});
    Words first = Dialog(4, 70, {});
    // Dialog assumes a spent flag; only the first notification after 197 carries 1.
    first[3] = 1;
    EXPECT_EQ(Take(), (std::vector<Seen>{{UI_MSG_DIALOG, first}, {UI_MSG_DIALOG, Dialog(11, 71, {})}}));
    EXPECT_EQ(CharCliDialogGet()->dialogFlag, 0u);
}

TEST_F(CharDialogTest, NotificationsCarryTheirFields) {
    Recv(197, {AGENT});
    // Uses up the opening flag, so that the records below have 0 there.
    Recv(196, {0, 0});
    Take();
    struct Case {
        uint32_t id;
        // The arrays behind these lists live as long as the braced local array of cases; copying a
        // Case elsewhere would leave its list dangling.
        std::initializer_list<CharTestValue> fields;
        Words expected;
    };
    const uint32_t f = CharCliTestBits(2.5f);
    const Case cases[] = {
        {201, {5, 7, 8}, Dialog(5, 0, {7, 8})},
        {202, {6, 9}, Dialog(6, 0, {9})},
        {206, {12, 1, 2, 3}, Dialog(12, 0, {1, 2, 3})},
        {206, {13, 1, 2, 3}, Dialog(13, 0, {1, 2})},
        {199, {5, 6}, {5, 6}},
        {205, {44}, {44}},
        {207, {5, 6}, {15, 5, 6}},
    };
    for (const Case &c : cases) {
        Recv(c.id, c.fields);
        auto seen = Take();
        ASSERT_EQ(seen.size(), 1u) << c.id;
        EXPECT_EQ(seen[0].words, c.expected) << c.id;
    }
    Recv(206, {14, 1, 2, 3});  // other kinds: nothing
    Recv(203, {3, f});
    // Takes the result of both messages at once, so a count of one also proves that 206 with kind
    // 14 broadcast nothing.
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].words[4], uint64_t(f));
    EXPECT_EQ(seen[0].words[5], 0u);  // an empty list
}

TEST_F(CharDialogTest, ListsAreConsumedByEveryKind) {
    Recv(197, {AGENT});
    Recv(196, {0, 0});
    Take();
    CharCliContext *c = CharCliContextGet();
    // Kind 7 shows nothing but still empties the list.
    Recv(132, {std::vector<uint32_t>{1, 2}});
    Recv(204, {7});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(c->accumIntList[0].Count(), 0u);

    // Kind 10: the top bit of each entry becomes the pair's second value.
    Recv(132, {std::vector<uint32_t>{5, 0x80000003}});
    std::vector<uint32_t> pairs;
    FrameId watch = FrameCreate(0, 0, 0, [](const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == UI_MSG_DIALOG) {
            auto *r = static_cast<const UiDialogRecord *>(msg);
            auto *p = reinterpret_cast<const uint32_t *>(r->word[1]);
            // The pairs live in a vector local to the handler, so they are copied during the call.
            // The first word counts pairs, not values: 2 pairs make 4 values.
            s_list.assign(p, p + 2 * r->word[0]);
        }
        return FrameDefProc(hdr, msg, out);
    }, 0, nullptr);
    FrameRegisterMsg(watch, UI_MSG_DIALOG);
    Recv(204, {10});
    EXPECT_EQ(s_list, (std::vector<uint32_t>{5, 0, 3, 1}));
    EXPECT_EQ(c->accumIntList[0].Count(), 0u);
    // Must go before 198 arrives: there the second payload word is a count, which this procedure
    // would follow as a pointer.
    FrameDestroy(watch);
    Take();

    // 198: the first entry heads the list; without one the message is refused.
    Recv(198, {8, u""});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_world.TakeLog().size(), 1u);
    Recv(132, {std::vector<uint32_t>{9, 4, 5}});
    Recv(198, {8, u""});
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].words[4], Bits(1.0f));
    // Three entries arrived; 9 moves to the last word, which leaves 4 and 5 as the counted list.
    EXPECT_EQ(seen[0].words[5], 2u);
    EXPECT_EQ(seen[0].words[8], 9u);
    EXPECT_EQ(c->accumIntList[0].Count(), 0u);

    // 200 keeps its own copy of the values.
    Recv(200, {11, 4, std::vector<uint32_t>{7, 8}});
    seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].words[2], 4u);
    EXPECT_EQ(seen[0].words[4], 2u);
}

// The service type is the server's: a type travels only in a message that
// builds the payload the window reads for it (types without a payload in
// any), and no type past the table travels at all.
TEST_F(CharDialogTest, ServiceTypesTravelOnlyWithTheirPayload) {
    Recv(197, {AGENT});
    Take();
    // Drops earlier log lines, so that each case below counts only its own.
    m_world.TakeLog();
    struct Case {
        uint32_t id;
        std::initializer_list<CharTestValue> fields;
        bool list;  // the message takes the accumulated list
        bool shown;
    };
    const uint32_t f = CharCliTestBits(1.5f);
    const Case cases[] = {
        {196, {1, 0}, false, false},    // buy reads a list 196 does not build
        {196, {6, 0}, false, false},    // the faction word
        {196, {17, 0}, false, false},   // past the table
        {196, {4, 90}, false, true},    // customize: the price is the value
        {196, {7, 0}, false, true},     // no payload; the window drops it
        {198, {1, u""}, true, false},   // buy in the collector's message
        {198, {2, u""}, true, true},
        {198, {99, u""}, true, false},
        {200, {3, 4, std::vector<uint32_t>{7}}, false, false},  // craft: a count where the float goes
        {200, {10, 4, std::vector<uint32_t>{7}}, false, false}, // learn skill reads pairs
        {200, {8, 4, std::vector<uint32_t>{7}}, false, true},
        {201, {6, 1, 2}, false, false},
        {201, {5, 1, 2}, false, true},
        {202, {5, 1}, false, false},
        {202, {6, 1}, false, true},
        {203, {2, f}, true, false},     // collect reads a text and a trophy 203 lacks
        {203, {12, f}, true, false},
        {203, {1, f}, true, true},
        {203, {3, f}, true, true},
        {203, {11, f}, true, true},     // sell: no payload
        {203, {0xFF, f}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " type " << c.fields.begin()->value);
        // Without a list 198 is dropped before its type is looked at, also with one log line, so
        // the list is needed to test the type check.
        if (c.list)
            Recv(132, {std::vector<uint32_t>{5, 6}});
        Recv(c.id, c.fields);
        EXPECT_EQ(Take().size(), c.shown ? 1u : 0u);
        // Each message either notifies or logs one line, never both.
        EXPECT_EQ(m_world.TakeLog().size(), c.shown ? 0u : 1u);
        // A refused message still uses up the list it came with.
        EXPECT_EQ(CharCliContextGet()->accumIntList[0].Count(), 0u);
    }
}

TEST_F(CharDialogTest, BodyTextAndOfferedSkills) {
    Recv(128, {u"Wel"});
    Recv(128, {u"come"});
    Recv(129, {AGENT});
    // The first 129 freed the joined pieces, so this one finds an empty buffer.
    Recv(129, {AGENT});  // no body text: null
    auto seen = Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Seen{UI_MSG_DIALOG_BODY, {1, AGENT}}));
    EXPECT_EQ(s_text, u"<null>");
    Recv(128, {u"Welcome"});
    Recv(129, {AGENT});
    EXPECT_EQ(s_text, u"Welcome");
    Take();

    CharCliContextGet()->skill.ownedSkillBits.BitArraySetBit(12);
    Recv(130, {AGENT, 12});
    Recv(130, {AGENT, 13});
    // The message names the agent first, the notification the skill; the last word tells whether
    // the skill's owned bit is set.
    EXPECT_EQ(Take(), (std::vector<Seen>{{UI_MSG_DIALOG_SKILL, {12, AGENT, 1}}, {UI_MSG_DIALOG_SKILL, {13, AGENT, 0}}}));
}

TEST_F(CharDialogTest, OpeningTurnsTheControlledCharacterToThePartner) {
    // Both agents must exist: without a controlled character or a valid partner the handler
    // returns before turning.
    m_world.EnterControlled(5, 1);
    m_world.Enter(AGENT, CHAR_CLASS_PLAYER_BASE + 2, 0, 1000, 2000);
    Recv(197, {AGENT});
    m_world.Step(3000);
    float x, y;
    AgentGetFacing(5, &x, &y);
    // Facing (0, 1) is a quarter turn from the x axis, the angle atan2 gives for a partner
    // straight along positive y.
    EXPECT_NEAR(x, 0.0f, 1e-3);
    EXPECT_NEAR(y, 1.0f, 1e-3);
}

}  // namespace
