/*
 * Feeds server messages through CharTestWire to the statistics handlers and compares what comes
 * out. A frame with RecorderProc catches the broadcasts, and replacement preference and file
 * functions catch the other effects. These are plain function pointers without a context argument,
 * so their records go into static lists, which SetUp and TearDown empty. Tests on delayed gains
 * hold the visual queue with a hit and release it with ActionOrderFlush.
 */
#include "char/cli/charclistat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliskill.h"
#include "comm/commcli.h"
#include "download/dlapi.h"
#include "engine/text/textapi.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

std::vector<std::pair<uint32_t, uintptr_t>> s_seen;
std::vector<std::u16string> s_posts;
std::vector<std::string> s_prefs;
std::vector<uint32_t> s_requested;

// Reduces each broadcast to its id and one number. The payloads differ: the first two messages
// carry the number in the pointer itself, the visibility message has the new flags in its second
// word, and the skillbar message points to the agent.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_STAT_CHANGED || hdr->msgId == UI_MSG_PREF_224_B)
        s_seen.emplace_back(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
    else if (hdr->msgId == UI_MSG_STATS_VIS)
        s_seen.emplace_back(hdr->msgId, static_cast<const uint32_t *>(msg)[1]);
    else if (hdr->msgId == UI_MSG_SKILLBAR_CHANGED)
        s_seen.emplace_back(hdr->msgId, *static_cast<const uint32_t *>(msg));
    else if (hdr->msgId == UI_MSG_CHAT_POST)
        s_posts.push_back(static_cast<const CommChatPost *>(msg)->codedText);
    return FrameDefProc(hdr, msg, out);
}

const CharCliPrefProcs s_prefRecorder = {
    [](uint32_t pref, uint32_t value) { s_prefs.push_back("value " + std::to_string(pref) + " " + std::to_string(value)); },
    [](uint32_t pref, uint32_t value) { s_prefs.push_back("flag " + std::to_string(pref) + " " + std::to_string(value)); },
    [](uint32_t bytes, const void *data) {
        // Built from the pointer and the byte count, since the block need not end with a zero
        // byte.
        s_prefs.push_back("account " + std::string(static_cast<const char *>(data), bytes));
    },
};

uint32_t s_nextTask = 0;
// A file client that records the requested ids; the rest does nothing.
DownloadFileClient RecordingFiles() {
    DownloadFileClient c{};
    c.request = [](const uint32_t *ids, uint32_t count, uint32_t) {
        s_requested.insert(s_requested.end(), ids, ids + count);
        // Task ids start at 1, so a request does not return 0.
        return ++s_nextTask;
    };
    c.cancel = [](uint32_t) {};
    c.state = [](uint32_t) { return 0u; };
    c.progress = [](FcProgress *) { return 0u; };
    c.setMode = [](uint32_t) {};
    c.pump = []() { return false; };
    c.stop = []() {};
    c.setAutoCommit = [](bool) {};
    c.nowMs = []() { return 0u; };
    return c;
}
// Static because the client is passed by address and has to outlive the test that installs it.
const DownloadFileClient s_files = RecordingFiles();

class CharStatTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        s_posts.clear();
        s_prefs.clear();
        s_requested.clear();
        // The handlers must be installed before the first Recv, and the frame registered before it
        // too, or the broadcasts would go unrecorded.
        CharCliStatInstall();
        CharCliStatSetPrefProcs(&s_prefRecorder);
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_STAT_CHANGED, UI_MSG_STATS_VIS, UI_MSG_PREF_224_B, UI_MSG_SKILLBAR_CHANGED,
                            UI_MSG_CHAT_POST})
            FrameRegisterMsg(m_frame, id);
    }
    // Runs before the fixture's members are destroyed, so the frame goes while m_world still
    // exists. The default preference functions and file client come back for whatever test
    // follows.
    void TearDown() override {
        FrameDestroy(m_frame);
        CharCliStatSetPrefProcs(nullptr);
        DownloadTestSetFileClient(nullptr);
        s_seen.clear();
        s_posts.clear();
        s_prefs.clear();
        s_requested.clear();
    }
    // A failed ASSERT_TRUE returns from this helper only; the test that called it goes on.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // Empties the list as it returns it, so a comparison covers just what came since the previous
    // Take.
    std::vector<std::pair<uint32_t, uintptr_t>> Take() { return std::exchange(s_seen, {}); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharStatTest, StatisticsAnnounceOnlyChangesOfShownValues) {
    Recv(234, {1, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(Take().empty());  // every shown value was 0
    EXPECT_EQ(CharCliStatCompare13(), 4u);
    // Statistic 0 goes from 1 to 2 and statistic 3 from 5 to 7. Statistic 1 stays at 5 and must
    // not be announced.
    Recv(234, {2, 5, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_STAT_CHANGED, 0}, {UI_MSG_STAT_CHANGED, 3}}));
    EXPECT_EQ(CharCliStatGet(3), 7);
    EXPECT_EQ(CharCliStatCompare13(), 1u);

    // Ids 235 to 238 stand for statistics 1, 3, 11 and 5 in that order, so 236 sets the maximum
    // for 3 and 238 the one for 5.
    Recv(236, {900});
    Recv(238, {50});
    EXPECT_EQ(CharCliFactionMax3(), 900u);
    EXPECT_EQ(CharCliFactionMax5(), 50u);
    // Leaves the flags at 1. The next message clears bit 0 through its mask and then sets bits 0
    // and 2, which gives 5.
    Recv(240, {0x1, 0xFF});
    Recv(240, {0x5, 0x1});  // bit 2 outside the mask is still set
    EXPECT_TRUE(CharCliStatVisGet(2));
    EXPECT_TRUE(CharCliStatVisGet(0));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_STATS_VIS, 1}, {UI_MSG_STATS_VIS, 5}}));
    Recv(253, {3, 4});
    EXPECT_EQ(CharCliGetRankValue2(), 4u);
}

// Gains are reported once the agent view has played what was queued before
// them: two gains of one statistic make one report.
TEST_F(CharStatTest, GainsAreReportedAfterTheQueuedVisuals) {
    m_world.EnterControlled(5, 1);
    // A hit queued on the character's view holds what the gains queue after it.
    AvCharQueueHitWait(5);
    Recv(239, {2, 10});
    Recv(239, {2, 5});
    Recv(239, {0, -3});  // a loss shows nothing but is reported
    EXPECT_TRUE(Take().empty());
    // Reads 0 although 15 has already arrived: queries return the reported number, which waits for
    // the flush.
    EXPECT_EQ(CharCliStatGet(2), 0);
    ActionOrderFlush();
    // Reports come in index order, not in order of arrival, so statistic 0 precedes 2.
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_STAT_CHANGED, 0}, {UI_MSG_STAT_CHANGED, 2}}));
    EXPECT_EQ(CharCliStatGet(2), 15);
    EXPECT_EQ(CharCliStatGet(0), -3);
    EXPECT_TRUE(CharViewFind(5)->m_effectQueue.Empty());  // no gain floater

    // A reset while a report is queued leaves nothing to report.
    AvCharQueueHitWait(5);
    Recv(239, {2, 1});
    // The reset clears the pending count but the callback stays queued. It still runs in the flush
    // below and must find nothing to do.
    CharCliContextReset();
    ActionOrderFlush();
    EXPECT_TRUE(Take().empty());
}

TEST_F(CharStatTest, GainsShowOverTheControlledCharacter) {
    // Had this gain been shown later, a line with 40 would appear in the list below.
    Recv(239, {0, 40});  // no controlled character: nothing shown
    m_world.EnterControlled(5, 1);
    // Six gains give five floaters, because statistic 2 has none.
    for (uint32_t stat : {0u, 1u, 2u, 3u, 5u, 11u})
        Recv(239, {stat, 7});
    // Floaters over the view: the gain, then the four faction kinds.
    std::vector<std::string> floaters;
    for (const std::string &line : CharCliTestViewChanges(5))
        if (line.rfind("effect 4 ", 0) == 0 || line.rfind("effect 5 ", 0) == 0)
            floaters.push_back(line);
    EXPECT_EQ(floaters, (std::vector<std::string>{"effect 4 7", "effect 5 0 7", "effect 5 1 7", "effect 5 3 7",
                                                  "effect 5 2 7"}));
}

TEST_F(CharStatTest, Statistic9IsAnnouncedWithItsStep) {
    struct Case {
        int32_t value;
        uint32_t step;
    };
    // The values sit on both sides of each limit. -1 is compared as an unsigned number and so gets
    // the highest step.
    const Case cases[] = {{10, 5}, {11, 10}, {12, 10}, {15, 10}, {16, 15}, {-1, 15}};
    for (const Case &c : cases) {
        // Sends the difference to the current value, so the statistic lands on the case's value.
        // Going from 16 to -1 sends -17, which wraps as unsigned and is added back correctly.
        // Nothing holds the queue here, so the post is there as soon as Recv returns.
        Recv(239, {9, uint32_t(c.value - CharCliStatGet(9))});
        ASSERT_EQ(s_posts.size(), 1u) << c.value;
        EXPECT_EQ(s_posts[0], std::u16string(TextEncode(84410, TEXT_PARAM_NUM1, uint32_t(c.value), TEXT_PARAM_NUM1 + 1,
                                                        c.step, TEXT_PARAM_NONE)))
            << c.value;
        s_posts.clear();
    }
}

TEST_F(CharStatTest, PreferencesAndPrefetchesFromTheServer) {
    DownloadTestSetFileClient(&s_files);
    Recv(224, {5, 3});
    EXPECT_EQ(s_prefs, (std::vector<std::string>{"value 34 3", "value 35 20", "flag 73 1", "flag 74 1", "flag 75 1",
                                                 "flag 76 1", "flag 77 1"}));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_PREF_224_B, 3}, {UI_MSG_SKILLBAR_CHANGED, 5}}));
    s_prefs.clear();
    // The list goes out as a counted block: the handler gets the count 3 first and then the bytes.
    Recv(182, {std::vector<uint32_t>{'a', 'b', 'c'}});
    EXPECT_EQ(s_prefs, (std::vector<std::string>{"account abc"}));

    Recv(106, {300});
    Recv(106, {100});
    // Asking for 300 again must not start another request. The requests keep the order of arrival,
    // 300 then 100, while the stored list is sorted.
    Recv(106, {300});
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{300, 100}));
    const TArray<uint32_t> &list = CharCliContextGet()->prefetchFileList;
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], 100u);
    EXPECT_EQ(list[1], 300u);
}

}  // namespace
