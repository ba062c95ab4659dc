/*
 * Tests the command ring, the records sent, the reply code table and the chat post. Recorders
 * stand at both exits: RecordForward takes what the ring passes on and PostRecorder takes what is
 * broadcast. The fixture empties both records and the ring before each of its tests, so slots can
 * be counted from 0.
 */
#include "comm/commcli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"

namespace {

std::vector<std::u16string> s_forwarded;
std::vector<std::pair<uint32_t, std::u16string>> s_posts;

void RecordForward(const char16_t *text) {
    s_forwarded.emplace_back(text);
}

int32_t PostRecorder(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST) {
        const CommChatPost *post = static_cast<const CommChatPost *>(msg);
        // Copied into a string because the post's pointer is good during the broadcast only.
        s_posts.emplace_back(post->channel, post->codedText);
    }
    return FrameDefProc(hdr, msg, out);
}

// Uses the client's receive table as a send table, so that the test can encode a record in the
// server's place.
CharTestRecord Forward(uint32_t slot) {
    static const MsgSendDef defs[] = {{g_commRecvDefs[0].cmds, g_commRecvDefs[0].count}};
    return CharTestEncode(defs, 1, COMM_MSG_RECV_FORWARD, {slot});
}

class CommTest : public testing::Test {
protected:
    void SetUp() override {
        CommMsgRegister();
        CommReset();
        CommSetForwardProc(RecordForward);
        s_forwarded.clear();
        s_posts.clear();
    }
    void TearDown() override {
        CommSetForwardProc(nullptr);
        CommReset();
    }
};

TEST_F(CommTest, RingWrapsAndForwardsOnlyFilledSlotsInRange) {
    CharTestWire wire({{g_commRecvDefs, 1}}, {{g_commSendDefs, 1}});
    CommSendCommand(u"first", 0);
    ASSERT_TRUE(wire.Send(Forward(1)));  // empty slot
    ASSERT_TRUE(wire.Send(Forward(16)));
    ASSERT_TRUE(wire.Send(Forward(0xFFFFFFFF)));
    EXPECT_TRUE(s_forwarded.empty());

    // Slot 0 holds "first", so i = 2 to 16 fill slots 1 to 15 and i = 17 wraps onto slot 0. Slot 0
    // then ends in 'a' + 17 = 'r' and slot 15 in 'a' + 16 = 'q'.
    for (uint32_t i = 2; i <= 17; ++i)
        CommSendCommand((u"cmd" + std::u16string(1, char16_t(u'a' + i))).c_str(), i);
    ASSERT_TRUE(wire.Send(Forward(0)));
    ASSERT_TRUE(wire.Send(Forward(15)));
    EXPECT_EQ(s_forwarded, (std::vector<std::u16string>{u"cmdr", u"cmdq"}));

    CommShutdown();  // frees slots, keeps the index
    ASSERT_TRUE(wire.Send(Forward(0)));
    EXPECT_EQ(s_forwarded.size(), 2u);
    // Seventeen commands came before, so the kept index is 17 % 16 = 1 and this text lands in slot
    // 1, not 0.
    CommSendCommand(u"after", 0);
    EXPECT_EQ(CommGetRingText(1), std::u16string(u"after"));
}

TEST_F(CommTest, CommandGoesOutWithTargetAndIsCutToTheField) {
    CharTestWire wire({{g_commRecvDefs, 1}}, {{g_commSendDefs, 1}});
    std::u16string longText(300, u'x');
    CommSendCommand(longText.c_str(), 7);
    CommSendCommand(u"/age", 0xABCD);
    auto sent = wire.Received();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto &m : sent)
        EXPECT_EQ(m.id, COMM_MSG_SEND_COMMAND);
    uint32_t target;
    // Record layout: id at byte 0, target at byte 4, text from byte 8.
    memcpy(&target, sent[0].record.data() + 4, 4);
    EXPECT_EQ(target, 7u);
    const char16_t *text = reinterpret_cast<const char16_t *>(sent[0].record.data() + 8);
    // The field has room for 138 characters with the terminator, so 137 of the 300 survive.
    EXPECT_EQ(std::u16string(text), std::u16string(COMM_COMMAND_CHARS - 1, u'x'));
    memcpy(&target, sent[1].record.data() + 4, 4);
    EXPECT_EQ(target, 0xABCDu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(sent[1].record.data() + 8)), u"/age");
    EXPECT_EQ(CommGetRingText(0), std::u16string(COMM_COMMAND_CHARS - 1, u'x'));
}

TEST(CommReplyText, CodesMapToTextIds) {
    const struct {
        uint32_t code, textId;
    } cases[] = {{2, 1646}, {118, 1646}, {23, 501}, {65, 1924}, {231, 83574}, {0, 0}, {1, 0}, {232, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CommGetReplyTextId(c.code), c.textId) << c.code;
}

TEST_F(CommTest, PostResolvesPlayerIdsIntoNames) {
    CharCliTestWorld world;
    uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0x123, 0x1, 4, 2, 0};
    // The id 2 must match the ID1 parameter encoded below, or the name is not found.
    CharCliPlayerSetMember(2, 40, data, u"Ravel Oss");
    FrameId frame = FrameCreate(0, 0, 0, PostRecorder, 0, nullptr);
    FrameRegisterMsg(frame, UI_MSG_CHAT_POST);
    CommPostCodedText(3, TextEncode(1000, TEXT_PARAM_ID1, 2u, 0u));
    FrameDestroy(frame);
    ASSERT_EQ(s_posts.size(), 1u);
    EXPECT_EQ(s_posts[0].first, 3u);
    EXPECT_NE(s_posts[0].second.find(u"Ravel Oss"), std::u16string::npos);
}

TEST(CommPostDeath, MalformedCodedTextIsFatal) {
    const char16_t bad[] = {0x0001, 0};
    // The assert ends the process, so gtest runs the call in a child process and checks its exit
    // code.
    EXPECT_EXIT(CommPostCodedText(0, bad), testing::ExitedWithCode(1), "");
}

}  // namespace
