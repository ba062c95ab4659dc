/*
 * Drives the account client through encoded server messages and checks both the state it keeps and
 * the notices it broadcasts. Each test sends messages over a test wire; the handlers update the
 * account context of the current property context and broadcast to the frames, where a recording
 * frame copies the payloads into a list. Tests then read the state through the public accessors
 * and take the list, which empties it for the next step. The clock is set by hand, so timer
 * expectations are exact numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "account/cli/acctclictx.h"
#include "account/cli/acctclimsg.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constitempvp.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"

namespace {

using Words = std::vector<uint32_t>;

// Notifications and the words of their payloads.
const std::map<uint32_t, uint32_t> s_noticeWords = {
    {UI_MSG_ACCOUNT_FEATURE, 3},        {UI_MSG_ACCOUNT_UNLOCK_CLEARED, 1},   {UI_MSG_ACCOUNT_UNLOCK_DATA_REMOVED, 1},
    {UI_MSG_ACCOUNT_SKILL_LOCKED, 1},   {UI_MSG_ACCOUNT_UNLOCK_SET, 4},       {UI_MSG_ACCOUNT_UNLOCKS_RESET, 0},
    {UI_MSG_ACCOUNT_SKILL_UNLOCKED, 1}, {UI_MSG_ACCOUNT_SKILLS_RESET, 0},     {UI_MSG_ACCOUNT_UNLOCK_DATA_READY, 0},
    {UI_MSG_ACCOUNT_TIMER_REMOVED, 1},  {UI_MSG_ACCOUNT_TIMER_STARTED, 4},    {UI_MSG_COUNTDOWN_UPDATE, 3},
    {UI_MSG_ACCOUNT_NOTICE, 0},         {UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED, 0},
};

// Notices in order of arrival. They live outside the fixture because the frame procedure is a
// plain function with no access to it.
std::vector<std::pair<uint32_t, Words>> s_notices;
std::u16string s_noticeText;
uint32_t s_changedUnlock = 0;

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    auto it = s_noticeWords.find(hdr->msgId);
    if (it != s_noticeWords.end()) {
        // Payloads arrive as bare pointers without a length, so the table supplies the word count.
        // A null payload is recorded as an empty list.
        Words words(msg ? it->second : 0);
        if (!words.empty())
            memcpy(words.data(), msg, words.size() * 4);
        // This payload is text, not words, so its table entry is 0 and the string is copied here
        // for the test to read after the broadcast has returned.
        if (hdr->msgId == UI_MSG_ACCOUNT_NOTICE)
            s_noticeText = static_cast<const char16_t *>(msg);
        // This payload is a single pointer-sized value, which is why it is read apart from the
        // 32-bit words.
        if (hdr->msgId == UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED)
            s_changedUnlock = uint32_t(*static_cast<const uintptr_t *>(msg));
        s_notices.emplace_back(hdr->msgId, words);
    }
    // Messages outside the table, such as those the frame system sends for its own purposes, still
    // need the default handling, so everything is passed on.
    return FrameDefProc(hdr, msg, out);
}

// What the text builder was given last.
std::vector<uint32_t> s_textValues;
// Stands in for the real text builder. It copies the values it is given, so a test can see whether
// they came from the server or from the constant table.
bool TextProc(uint32_t, uint32_t, uint32_t count, const uint32_t *values, const char16_t **name,
              const char16_t **description) {
    s_textValues.assign(values, values + count);
    *name = u"name";
    *description = u"description";
    return true;
}

// Encodes from the client's own receive definitions, so the values must follow the field order of
// message id.
CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_accountRecvDefs, id, values);
}

// Gives each test a fresh property context, and with it an empty account state, plus a recording
// frame and a wire that knows the account messages. Teardown undoes the steps in reverse: the wire
// goes before the frame, and the earlier property context is put back before the test's own is
// destroyed.
class AccountCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_notices.clear();
        s_textValues.clear();
        AccountCliUnlockSetTextProc(TextProc);
        AccountCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        // Another test in the same program may already have made the root frame. Only a fixture
        // that created it may destroy it.
        if (!FrameRootGet()) {
            FrameCreateRoot();
            m_ownsRoot = true;
        }
        // The frame must register for each message id, or the broadcasts would not be recorded.
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (const auto &n : s_noticeWords)
            FrameRegisterMsg(m_frame, n.first);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT}});
    }
    void TearDown() override {
        // The wire goes first, while the frame and the context its messages act on still exist.
        m_wire.reset();
        FrameDestroy(m_frame);
        if (m_ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
        // Switches back before destroying, so the current context is never a destroyed one.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        AccountCliUnlockSetTextProc(nullptr);
        s_notices.clear();
    }
    // A failed assertion here leaves only this helper. The test body carries on, with the failure
    // recorded.
    void Send(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire->Send(Msg(id, values))); }
    void SendValues(uint32_t id, std::vector<CharTestValue> head, const Words &values) {
        ASSERT_TRUE(m_wire->Send(EncodeValues(id, head, values)));
    }
    static CharTestRecord EncodeValues(uint32_t id, const std::vector<CharTestValue> &head, const Words &values);
    // Hands over the recorded notices and leaves the list empty, so each call returns only what
    // arrived since the last one.
    std::vector<std::pair<uint32_t, Words>> Take() { return std::exchange(s_notices, {}); }
    void AdvanceSeconds(uint32_t s) { TimeAdvanceContext(s * 1000); }

    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    FrameId m_frame = 0;
    bool m_ownsRoot = false;
    std::unique_ptr<CharTestWire> m_wire;
};

// Message 26/27 in slot layout: id, head fields, the element count, each
// element {value, unused}, and the room of the absent elements.
CharTestRecord AccountCliTest::EncodeValues(uint32_t id, const std::vector<CharTestValue> &head, const Words &values) {
    // The record is put together word by word because the list is an array of two-word elements.
    // With two head fields and three values, the count is word 3 and the values are words 4, 6 and
    // 8.
    Words words = {id};
    for (const CharTestValue &v : head)
        words.push_back(v.value);
    words.push_back(uint32_t(values.size()));
    for (uint32_t v : values) {
        words.push_back(v);
        words.push_back(0);
    }
    // The record has a fixed size whatever the count: the id, the head, the count and room for the
    // largest list. Callers must pass at most ACCOUNT_MSG_UNLOCK_VALUES values.
    words.resize(head.size() + 2 + 2 * ACCOUNT_MSG_UNLOCK_VALUES, 0);
    CharTestRecord record(words.size() * 4);
    memcpy(record.data(), words.data(), record.size());
    return record;
}

TEST_F(AccountCliTest, FeaturesStaySortedAndReplaceTheirCounts) {
    // The fields are feature, count and used. They are sent out of order, with 5 sent twice, so
    // the table has to sort by feature and overwrite instead of adding a fourth row.
    Send(16, {7, 2, 1});
    Send(16, {3, 4, 6});
    Send(16, {5, 1, 0});
    Send(16, {5, 9, 4});
    const auto &table = AccountCliContextGet()->features;
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].feature, 3);
    EXPECT_EQ(table[1].feature, 5);
    EXPECT_EQ(table[2].feature, 7);
    // Available is count less used, and 0 when more is used than granted: 9 - 4 gives 5, while 4
    // against 6 gives 0. An unknown feature reads as 0 in both.
    struct Case {
        uint32_t feature, count, available;
    } cases[] = {{7, 2, 1}, {3, 4, 0}, {5, 9, 5}, {100, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(AccountCliFeatureGetCount(c.feature), c.count) << c.feature;
        EXPECT_EQ(AccountCliFeatureGetAvailable(c.feature), c.available) << c.feature;
    }
    auto notices = Take();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[3], (std::pair<uint32_t, Words>{UI_MSG_ACCOUNT_FEATURE, {5, 9, 4}}));
}

TEST_F(AccountCliTest, TimerWarnsOnceForEachThresholdAndRestartsTheNextOnRemoval) {
    EXPECT_EQ(AccountCliTimerGetActiveType(), ACCOUNT_TIMER_NONE);
    // Type 2 lasts 4000 seconds but its deadline is 1000 away, so 1000 is what remains. That is
    // already below 2700 and 1800, whose bits 0 and 1 make the warned value 3.
    Send(21, {2, 4000, 1000});
    uint32_t now = TimeGetSeconds();
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_ACCOUNT_TIMER_STARTED, {2, 1000, 1000, now + 1000}}}));
    EXPECT_EQ(AccountCliContextGet()->timers[0].warned, 3u);

    // A waiting timer shows its deadline at most its duration and is not announced.
    Send(21, {4, 300, 5000});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(AccountCliContextGet()->timers[1].warned, 7u);  // 300 is below 2700, 1800 and 600

    // Longer than the time left: unchanged, nothing new to announce.
    Send(22, {2, 5000});
    EXPECT_TRUE(Take().empty());
    // Now 500 seconds remain, which passes 600 but not 300, so a single warning is sent.
    Send(22, {2, 500});
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_COUNTDOWN_UPDATE, {2, 500, 0}}}));
    AdvanceSeconds(460);
    // 460 seconds after the end was set to 500, 40 are left and the message names that same end.
    // The time does not change, yet the warnings are still checked.
    Send(22, {2, 40});  // 40 left: passes 300 and 60 at once
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_COUNTDOWN_UPDATE, {2, 40, 0}},
                                                               {UI_MSG_COUNTDOWN_UPDATE, {2, 40, 0}}}));

    Send(20, {9});  // unknown type
    EXPECT_TRUE(Take().empty());
    // Removing the running timer brings the waiting one to the front. Its 300 seconds start now
    // and not when it was queued, while its deadline stays where it was.
    Send(20, {2});
    now = TimeGetSeconds();
    uint32_t deadline = AccountCliContextGet()->timers[0].deadline;
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_ACCOUNT_TIMER_REMOVED, {2}},
                                                               {UI_MSG_ACCOUNT_TIMER_STARTED, {4, 300, deadline - now, deadline}}}));
    EXPECT_EQ(AccountCliTimerGetActiveType(), 4u);
    EXPECT_EQ(AccountCliContextGet()->timers[0].endTime, now + 300);
}

TEST_F(AccountCliTest, NoticeReachesTheInterfaceAndResetKeepsTheUnlocks) {
    Send(23, {u"Maintenance soon"});
    EXPECT_EQ(s_noticeText, u"Maintenance soon");
    Send(16, {1, 1, 0});
    Send(21, {1, 10, 10});
    Send(29, {12, 1});
    // Message 26 takes effect at once and 27 only stages its values, so the reset should keep
    // unlock 3 and lose unlock 4.
    SendValues(26, {3, 1}, {7});
    SendValues(27, {4}, {8});
    AccountCliReset();
    EXPECT_EQ(AccountCliFeatureGetCount(1), 0u);
    EXPECT_EQ(AccountCliTimerGetActiveType(), ACCOUNT_TIMER_NONE);
    EXPECT_TRUE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 12));
    uint32_t count = 0;
    ASSERT_NE(AccountCliUnlockGetValues(3, &count), nullptr);
    // Commits whatever is staged. Had the reset left unlock 4 there, its bit would now show.
    Send(28, {});
    // The staged unlock was dropped by the reset.
    EXPECT_FALSE(AccountBitsTest(AccountCliUnlockGetDataBits(), 4));
}

TEST_F(AccountCliTest, UnlockAndSkillBitsFollowTheServer) {
    Send(24, {40, 1, 2, 3, 0});
    Send(24, {200, 0, 0, 0, 1});  // quiet
    EXPECT_TRUE(AccountCliAccountBitIsSet(40));
    EXPECT_TRUE(AccountCliAccountBitIsSet(200));
    Send(17, {200});
    EXPECT_FALSE(AccountCliAccountBitIsSet(200));
    // Bit 200 lies in word 6 and bit 40 in word 1. Clearing 200 leaves words 2 to 6 zero; they are
    // dropped and two remain.
    EXPECT_EQ(AccountCliContextGet()->unlocks.accountBits.size(), 2u);
    // The message carries the whole set, so an empty list clears every bit.
    Send(25, {Words{}});
    EXPECT_FALSE(AccountCliAccountBitIsSet(40));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_ACCOUNT_UNLOCK_SET, {40, 1, 2, 3}},
                                                               {UI_MSG_ACCOUNT_UNLOCK_CLEARED, {200}},
                                                               {UI_MSG_ACCOUNT_UNLOCKS_RESET, {}}}));

    // The last field asks for silence when it is 1. Skill 3000 is announced and skill 5 is not, as
    // the expected notices at the end show.
    Send(29, {3000, 0});
    Send(29, {5, 1});
    EXPECT_TRUE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 3000));
    EXPECT_FALSE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 3001));
    EXPECT_FALSE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 100000));  // beyond the words
    Send(19, {3000});
    EXPECT_EQ(AccountCliSkillGetUnlockedBits(), Words{0x20});  // trailing zero words dropped
    // Replaces the whole set. Bit 31 of word 2 is 2 * 32 + 31 = 95, and word 0 holds only bit 0,
    // so the earlier skill 5 is gone.
    Send(30, {Words{1, 0, 0x80000000}});
    EXPECT_TRUE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 95));
    EXPECT_FALSE(AccountBitsTest(AccountCliSkillGetUnlockedBits(), 5));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_ACCOUNT_SKILL_UNLOCKED, {3000}},
                                                               {UI_MSG_ACCOUNT_SKILL_LOCKED, {3000}},
                                                               {UI_MSG_ACCOUNT_SKILLS_RESET, {}}}));
}

TEST_F(AccountCliTest, UnlockDataReplacesTheConstantListAndKeepsThePool) {
    const char16_t *name = nullptr;
    const char16_t *description = nullptr;
    // The server has sent nothing for unlock 6 yet, so the text is built from the constant table.
    EXPECT_TRUE(AccountCliUnlockGetInfo(6, 0, &name, &description));
    const ConstItemPvpUnlock &record = ConstItemPvpGetUnlock(6);
    EXPECT_EQ(s_textValues, Words(record.values, record.values + record.valueCount));

    SendValues(26, {6, 0}, {1, 2, 3});
    EXPECT_EQ(s_changedUnlock, 6u);
    // A list of the same length overwrites the old values in place, so the pool stays at 3.
    SendValues(26, {6, 1}, {4, 5, 6});
    EXPECT_EQ(AccountCliContextGet()->unlocks.values.size(), 3u);
    // Four values do not fit in the old place, so they are appended. The pool grows to 3 + 4 = 7
    // and the first three are no longer reached through the unlock.
    SendValues(26, {6, 1}, {7, 8, 9, 10});
    EXPECT_EQ(AccountCliContextGet()->unlocks.values.size(), 7u);
    AccountCliUnlockGetInfo(6, 0, &name, &description);
    EXPECT_EQ(s_textValues, (Words{7, 8, 9, 10}));
    Take();

    Send(18, {9});  // never sent: nothing
    EXPECT_TRUE(Take().empty());
    Send(18, {6});
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, Words>>{{UI_MSG_ACCOUNT_UNLOCK_DATA_REMOVED, {6}}}));
    EXPECT_FALSE(AccountBitsTest(AccountCliUnlockGetDataBits(), 6));
}

TEST_F(AccountCliTest, StagedBatchInAnyOrderIsFoundAfterCommit) {
    // Committing with nothing staged still marks the data as ready, which separates an empty
    // answer from none at all.
    Send(28, {});
    EXPECT_TRUE(AccountCliUnlockIsDataReady());
    EXPECT_TRUE(AccountCliContextGet()->unlocks.map.empty());
    // Deliberately unsorted, so the lookups after the commit cannot depend on the order of
    // arrival.
    const uint32_t order[] = {300, 12, 150, 40, 1};
    for (uint32_t unlock : order)
        SendValues(27, {unlock}, {unlock, unlock + 1});
    EXPECT_FALSE(AccountBitsTest(AccountCliUnlockGetDataBits(), 300));  // staged only
    Send(28, {});
    for (uint32_t unlock : order) {
        uint32_t count = 0;
        const uint32_t *values = AccountCliUnlockGetValues(unlock, &count);
        ASSERT_NE(values, nullptr) << unlock;
        EXPECT_EQ(Words(values, values + count), (Words{unlock, unlock + 1}));
    }
    // A later single update lands beside them.
    SendValues(26, {100, 1}, {5});
    uint32_t count = 0;
    EXPECT_NE(AccountCliUnlockGetValues(150, &count), nullptr);
    EXPECT_NE(AccountCliUnlockGetValues(100, &count), nullptr);
}

TEST_F(AccountCliTest, OutOfRangeIdsAreDroppedAndTheConnectionGoesOn) {
    struct Case {
        uint32_t id;
        uint32_t value;
    } cases[] = {{19, 3432}, {29, 0xFFFF}, {18, ITEM_PVP_UNLOCK_COUNT}};
    for (const Case &c : cases) {
        // Message 29 has a second field, the silent flag, so it cannot share the one-value call.
        if (c.id == 29)
            Send(29, {c.value, 0});
        else
            Send(c.id, {c.value});
    }
    SendValues(26, {ITEM_PVP_UNLOCK_COUNT, 0}, {1});
    SendValues(27, {0xFFFF}, {1});
    EXPECT_TRUE(Take().empty());
    auto log = m_wire->TakeLog();
    // One line for each dropped message: three from the table and two with value lists.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[0].find("Account message 19 dropped: skill 3432 out of range"), std::string::npos) << log[0];
    // A valid message must still get through after the bad ones.
    Send(16, {1, 1, 0});
    EXPECT_EQ(AccountCliFeatureGetCount(1), 1u);
}

}  // namespace
