/*
 * Drives the quest log through its message handlers and checks what comes out on three sides: the
 * log's queries, the notifications a frame receives, and the messages sent back to the server. The
 * fixture installs the handlers, registers a recording frame for the seven quest notifications and
 * feeds server messages over a test wire. Each recorded notification is flattened into words, so
 * whole sequences can be compared at once. Take empties the record, which lets each step of a test
 * check only what it caused.
 */
#include "char/cli/charcliquest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/frame/frapi.h"

namespace {

// One recorded notification. The seven words are a whole CharQuestNotice: quest id, four words of
// position, mission id and flags. Equality compares all seven, so words a notification does not
// fill must be zero.
struct Notice {
    uint32_t msgId;
    uint32_t words[7];
    bool operator==(const Notice &o) const { return msgId == o.msgId && !memcmp(words, o.words, sizeof(words)); }
};

std::vector<Notice> s_notices;

// Stores the quest notifications and passes every message on to the default handling, recorded or
// not, so the frame still works as a normal frame.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId < UI_MSG_QUEST_UPDATED || hdr->msgId > UI_MSG_QUEST_PLACED)
        return FrameDefProc(hdr, msg, out);
    // The words start at zero, so a notification without a payload compares equal to an empty
    // list.
    Notice n{hdr->msgId, {}};
    // A removal carries just the quest id. Copying a full CharQuestNotice from it would read past
    // the payload.
    if (hdr->msgId == UI_MSG_QUEST_REMOVED)
        n.words[0] = *static_cast<const uint32_t *>(msg);
    else if (msg)
        memcpy(n.words, msg, sizeof(CharQuestNotice));
    s_notices.push_back(n);
    return FrameDefProc(hdr, msg, out);
}

// The bits of a float's positive infinity, which is how a quest without a position shows up in x
// and y.
const uint32_t INF = 0x7F800000;

// Ties the recorder to one test: the list is cleared before and after, because it is a global that
// outlives the fixture.
class CharQuestTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_notices.clear();
        CharCliQuestInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id = UI_MSG_QUEST_UPDATED; id <= UI_MSG_QUEST_PLACED; ++id)
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_notices.clear();
    }
    // Fails the test when the wire does not accept the message. A message the handler drops with a
    // log line still passes here.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // Message 73: id, x, y, plane, mission, flags, name, log, text3, value.
    void Update(uint32_t id, float x, float y, uint32_t mission, uint32_t flags = 0) {
        Recv(73, {id, CharCliTestBits(x), CharCliTestBits(y), 0, mission, flags, u"name", u"log", u"t3", 4});
    }
    std::vector<Notice> Take() { return std::exchange(s_notices, {}); }
    // Walks the log with the enumerator until it gives a negative id, so the result also shows the
    // order in which quests are kept.
    std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        uint32_t index = 0;
        for (int32_t id; (id = CharCliQuestEnum(&index)) >= 0;)
            ids.push_back(uint32_t(id));
        return ids;
    }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharQuestTest, ServerAddsPlacesAndRemovesQuestsInIdOrder) {
    Update(9, 1, 2, 10);
    Update(3, 1, 2, 10);
    Update(5, 7, 8, 11, 0x40);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 9}));
    // The quest updated last is now the followed one, although it sits in the middle of the log.
    EXPECT_EQ(m_world.Context()->activeQuest, 5u);
    // Position takes words 1 to 4, so mission 11 lands in word 5 and the flags 0x40 in word 6.
    EXPECT_EQ(Take().back(), (Notice{UI_MSG_QUEST_UPDATED, {5, CharCliTestBits(7), CharCliTestBits(8), 0, 0, 11, 0x40}}));

    // Descriptions: 84 before 76 changes nothing.
    Recv(84, {5, u"late"});
    CharQuestDesc desc;
    EXPECT_FALSE(CharCliQuestGetDesc(5, &desc));
    Recv(76, {5, u"first", u"second"});
    Recv(84, {5, u"third"});
    ASSERT_TRUE(CharCliQuestGetDesc(5, &desc));
    EXPECT_EQ(std::u16string(desc.desc1), u"first");
    EXPECT_EQ(std::u16string(desc.desc2), u"third");
    EXPECT_EQ(std::u16string(desc.text3), u"t3");
    // Two notifications for three messages: the early 84 was silent, the 76 and the second 84 were
    // announced.
    EXPECT_EQ(Take().size(), 2u);

    // Placing, moving the active quest and another quest, activating.
    Recv(77, {9, CharCliTestBits(3), CharCliTestBits(4), 0, 12});
    Recv(81, {9, CharCliTestBits(5), CharCliTestBits(6), 0, 12});
    Recv(81, {5, CharCliTestBits(5), CharCliTestBits(6), 0, 12});
    Recv(83, {3, CharCliTestBits(1), CharCliTestBits(1), 0, 13});
    // Four messages give three notifications, because message 81 for quest 9 moves a quest that is
    // not the followed one.
    auto notices = Take();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].msgId, UI_MSG_QUEST_PLACED);
    EXPECT_EQ(notices[0].words[6], CHAR_CHALLENGE_FLAG_PLACED);
    EXPECT_EQ(notices[1].msgId, UI_MSG_QUEST_ACTIVE_MOVED);
    EXPECT_EQ(notices[1].words[0], 5u);
    EXPECT_EQ(notices[2].msgId, UI_MSG_QUEST_ACTIVATED);
    EXPECT_EQ(m_world.Context()->activeQuest, 3u);

    // Removal: absent ids still announce; 74 marks completion even then.
    Recv(82, {40});
    // Removing a quest that is not in the log leaves the followed quest alone.
    EXPECT_EQ(m_world.Context()->activeQuest, 3u);
    Recv(74, {3});
    Recv(74, {40});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{5, 9}));
    // Quest 3 was the followed one, so its removal resets the followed id to 0.
    EXPECT_EQ(m_world.Context()->activeQuest, 0u);
    EXPECT_TRUE(CharCliQuestBits()->BitTest(40));
    EXPECT_TRUE(CharCliQuestBits()->BitTest(3));
    EXPECT_EQ(Take(), (std::vector<Notice>{{UI_MSG_QUEST_REMOVED, {40}}, {UI_MSG_QUEST_REMOVED, {3}},
                                           {UI_MSG_QUEST_REMOVED, {40}}}));

    // Three words arrive but only the first has a bit set. The array keeps one word, as trailing
    // zero words are not stored.
    Recv(75, {std::vector<uint32_t>{0x1, 0, 0}});
    EXPECT_EQ(CharCliQuestBits()->WordCount(), 1u);
    EXPECT_TRUE(CharCliQuestBits()->BitTest(0));
    Recv(75, {std::vector<uint32_t>{}});
    EXPECT_EQ(CharCliQuestBits()->WordCount(), 0u);

    // The character context's reset empties the log too.
    Update(5, 1, 2, 3);
    ASSERT_FALSE(Ids().empty());
    CharCliContextReset();
    EXPECT_TRUE(Ids().empty());
}

TEST_F(CharQuestTest, DescribedQuestHasNoPositionAndActiveChoicesGoToTheServer) {
    // Message 80 adds a quest without a position. Its notice carries infinite coordinates and
    // MISSIONS, the value past the last mission, in place of a mission id.
    Recv(80, {7, 0x40, u"n", u"l", u"t", 2});
    CharQuestInfo info;
    CharCliQuestGetInfo(7, &info);
    EXPECT_EQ(info.flags, 0x40u);
    EXPECT_EQ(std::u16string(info.name), u"n");
    EXPECT_EQ(Take(), (std::vector<Notice>{{UI_MSG_QUEST_UPDATED, {7, INF, INF, 0, 0, MISSIONS, 0x40}}}));

    // Discards what was sent so far, so that the list checked below starts with the first choice.
    m_world.TakeSent();
    CharCliQuestSetActive(7);  // nowhere: told to the server only
    EXPECT_TRUE(Take().empty());
    Update(8, 10, 20, 30);
    Take();
    CharCliQuestSetActive(8);
    EXPECT_EQ(Take().size(), 1u);
    CharCliQuestSend18(8);
    CharCliQuestSend19(7);
    CharCliQuestClearActive();
    // The last word of message 22 is 1 for quest 7, which has no position, and 0 for quest 8,
    // which has one.
    EXPECT_EQ(m_world.TakeSent(), (std::vector<CharTestWords>{{22, 7, 1}, {22, 8, 0}, {18, 8}, {19, 7}, {20}}));
    // The id starts at 5 so the check below proves that the query writes 0 itself when no quest is
    // followed.
    uint32_t id = 5, mission = 0;
    AgentPoint where{};
    EXPECT_FALSE(CharCliQuestGetActive(&id, &where, &mission));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(mission, MISSIONS);
    EXPECT_TRUE(std::isinf(where.x));
    EXPECT_EQ(Take(), (std::vector<Notice>{{UI_MSG_QUEST_ACTIVE_CLEARED, {}}}));
}

// Messages 76 and 77 name a quest that is not in the log, and message 80 arrives with the
// described flag already set. Each leaves the log empty, announces nothing and writes one log
// line.
TEST_F(CharQuestTest, ServerErrorsAreDroppedWithALogLine) {
    Recv(76, {1, u"a", u"b"});
    Recv(77, {1, 0, 0, 0, 1});
    Recv(80, {2, CHAR_CHALLENGE_FLAG_DESC_FILLED, u"n", u"l", u"t", 0});
    EXPECT_TRUE(Ids().empty());
    EXPECT_TRUE(Take().empty());
    auto log = m_world.TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("quest 1 not in the log"), std::string::npos) << log[0];
}

}  // namespace
