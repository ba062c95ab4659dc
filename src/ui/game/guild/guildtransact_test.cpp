/*
 * Exercises the transaction manager against the guild test base, mostly without the guild window:
 * a small router frame passes result notifications on to GuildTransactionOnResult. A test starts
 * requests, checks the message words that went out, answers by id and compares the chat lines and
 * message boxes with the expected coded texts. Answers take one of two ways, through the
 * notification with Answer or straight into the manager with Result. The reopening test swaps the
 * fixture's manager for that of a real window.
 */
#include "ui/game/guild/guildtransact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtestguild.h"

namespace {

using Words = std::vector<uint32_t>;

// Turns a null into an empty string and copies the text, so comparisons are by content and not by
// pointer.
std::u16string Coded(const char16_t *text) {
    return text ? text : u"";
}
// Builds the same coded text as the success line and the table errors: one text id with the name
// as its first string parameter.
std::u16string Named(uint32_t text, const char16_t *name) {
    return Coded(TextEncode(text, TEXT_PARAM_STR1, name, 0u));
}

// The manager alone, with the guild window's routing of the result
// notification.
class GuildTransactTest : public GmTestGuild {
protected:
    // Rank 5 lets the tests start requests without being refused; a test that wants a refusal
    // lowers the rank itself. The last two calls drop what joining and the setup produced, so that
    // later checks see only their own traffic.
    void SetUp() override {
        GmTestGuild::SetUp();
        Join(5);
        GuildTransactionMgrCreate();
        m_router = FrameCreate(0, 0, 0, RouteProc, 0, nullptr);
        FrameRegisterMsg(m_router, UI_MSG_GUILD_TRANSACTION_RESULT);
        Sent();
        TakeHeard();
    }
    void TearDown() override {
        StopRouting();
        GmTestGuild::TearDown();
    }
    // May run twice: the router id is cleared and destroying an absent manager does nothing. The
    // reopening test relies on this, as TearDown calls it again.
    void StopRouting() {
        if (m_router)
            FrameDestroy(m_router);
        m_router = 0;
        GuildTransactionMgrDestroy();
    }
    // Hands over the result alone; all other messages get the default frame handling.
    static int32_t RouteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == UI_MSG_GUILD_TRANSACTION_RESULT) {
            GuildTransactionOnResult(static_cast<const GuildTransactionResult *>(msg));
            return 1;
        }
        return FrameDefProc(hdr, msg, out);
    }
    FrameId m_router = 0;
    // The guild window broadcasts results to the manager; a test may also
    // hand them over directly.
    static void Result(uint32_t id, uint32_t code) {
        const GuildTransactionResult r{id, code};
        GuildTransactionOnResult(&r);
    }
};

// Every type goes to its guild-client request with its id, and the server's
// success answer posts the type's success line to the guild chat.
TEST_F(GuildTransactTest, EachTypeSendsItsRequestAndASuccessPostsItsLine) {
    // Gives the client an invitation, which the accept and decline rows need. Its id is read back
    // below instead of being assumed.
    Server(294, {Key(3), u"Inviting guild", u"INV", u"Inviter", 1, 2, 0});
    struct Case {
        uint32_t type;
        uintptr_t operand;  // 1: the invitation, 2: the guild id
        uint32_t message;   // 0: nothing is sent
        uint32_t kindWord;  // index of the invitation kind, 0 = none
        uint32_t kind;
        uint32_t success;
    };
    // Alliance leave has no row because it has its own test, which expects no message at all.
    // Types that share a message are told apart by the invitation kind: message 189 carries it in
    // word 18 and message 199 in word 2, with 0 for alliance, 1 for guest and 2 for member.
    const Case cases[] = {
        {TRANSACTION_MEMBER_DEMOTE, 0, 187, 0, 0, 1836},
        {TRANSACTION_LEADER_TRANSFER, 0, 188, 0, 0, 1837},
        {TRANSACTION_LEADER_LEAVE, 0, 195, 0, 0, 27934},
        {TRANSACTION_INVITE_ACCEPT, 1, 190, 0, 0, 1846},
        {TRANSACTION_MEMBER_INVITE_ACCEPT, 1, 190, 0, 0, 1845},
        {TRANSACTION_ALLIANCE_INVITE, 0, 189, 18, 0, 27935},
        {TRANSACTION_INVITE_DECLINE, 1, 191, 0, 0, 27932},
        {TRANSACTION_MEMBER_INVITE_DECLINE, 1, 191, 0, 0, 27933},
        {TRANSACTION_GUEST_INVITE, 0, 189, 18, 1, 1840},
        {TRANSACTION_MEMBER_INVITE, 0, 189, 18, 2, 1841},
        {TRANSACTION_GUEST_REMOVE, 0, 192, 0, 0, 1847},
        {TRANSACTION_ALLIANCE_REMOVE, 2, 193, 0, 0, 1848},
        {TRANSACTION_MEMBER_REMOVE, 0, 194, 0, 0, 1849},
        {TRANSACTION_LEAVE, 0, 195, 0, 0, 27937},
        {TRANSACTION_MEMBER_PROMOTE, 0, 197, 0, 0, 1851},
        {TRANSACTION_ALLIANCE_INVITE_CANCEL, 0, 199, 2, 0, 27938},
        {TRANSACTION_MEMBER_INVITE_CANCEL, 0, 199, 2, 2, 27939},
    };
    uint32_t invite = 0;
    uint32_t cursor = 0;
    if (const GuildInvite *i = GuildCliInviteNext(&cursor))
        invite = i->inviteId;
    ASSERT_NE(invite, 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The two leave types must get 0, since any other operand is logged as ignored. The name
        // is a string literal, so the pointer stays valid after being cast to an integer.
        const uintptr_t operand = c.operand == 1   ? invite
                                  : c.operand == 2 ? 9
                                  : c.type == TRANSACTION_LEADER_LEAVE || c.type == TRANSACTION_LEAVE
                                      ? 0
                                      : reinterpret_cast<uintptr_t>(u"Ann");
        const uint32_t id = GuildTransactionStart(c.type, operand, u"Ann");
        ASSERT_NE(id, 0u);
        const std::vector<Words> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][0], c.message);
        EXPECT_EQ(sent[0][1], id);
        // Word 0 holds the message id, so index 0 is free to mean that there is no kind to check.
        if (c.kindWord) {
            EXPECT_EQ(sent[0][c.kindWord], c.kind);
        }
        // Answering inside the loop leaves one request pending at a time, and taking the chat
        // afterwards means the next row sees only its own line.
        Answer(id, 0);
        EXPECT_EQ(TakeChat(), std::vector<std::u16string>{Named(c.success, u"Ann")});
        EXPECT_TRUE(TakeBoxes().empty());
    }
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
}

// The error text comes from the type's table, with the fallbacks.
TEST_F(GuildTransactTest, FailuresShowTheTypesErrorTextOrTheFallback) {
    struct Case {
        uint32_t type;
        uint32_t code;
        std::u16string text;
    };
    // The rows cover each step of the lookup: 621, 643, 627 and 27929 come from the table, 641 is
    // the leader-leave default, 71292 the named text for code 11 and 617 the generic text. Type 3
    // with code 19 shows that a table row wins over the type's default.
    const Case cases[] = {
        {TRANSACTION_MEMBER_DEMOTE, 29, Named(621, u"Ann")},
        {TRANSACTION_LEADER_LEAVE, 5, Named(641, u"Ann")},  // type 3 never falls back
        {TRANSACTION_LEADER_LEAVE, 19, Named(643, u"Ann")},
        {TRANSACTION_GUEST_INVITE, 18, Named(627, u"Ann")},
        {TRANSACTION_MEMBER_PROMOTE, 11, Named(71292, u"Ann")},
        {TRANSACTION_ALLIANCE_INVITE, 99,
         Coded(TextEncode(617, TEXT_PARAM_CODED1, TextEncodeId(599), TEXT_PARAM_STR1 + 1, u"Ann", TEXT_PARAM_NUM1, 99u,
                          0u))},
        {TRANSACTION_MEMBER_INVITE_CANCEL, 25, Named(27929, u"Ann")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.code);
        // The conditional yields a uintptr_t in both branches, which selects the overload taking
        // an integer operand.
        const uint32_t id = GuildTransactionStart(c.type, c.type == TRANSACTION_LEADER_LEAVE ? 0 : uintptr_t(u"Ann"),
                                                  u"Ann");
        ASSERT_NE(id, 0u);
        Answer(id, c.code);
        EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{c.text});
        EXPECT_TRUE(TakeChat().empty());
    }
}

TEST_F(GuildTransactTest, ARefusalDuringTheStartIsReportedAndReturnsZero) {
    Rank(3);  // an ordinary member may not promote
    // The client refuses inside the call, so the result has already been matched and removed when
    // the start returns, hence the 0. Text 637 is the table row for type 16 with code 25.
    EXPECT_EQ(GuildTransactionStart(TRANSACTION_MEMBER_PROMOTE, u"Ann", u"Ann"), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{Named(637, u"Ann")});
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    // No invitation at that index: refused with 17.
    EXPECT_EQ(GuildTransactionStart(TRANSACTION_MEMBER_INVITE_ACCEPT, uintptr_t(40), u"Far guild"), 0u);
    // The row for type 5 with code 17. The box shows the name passed for feedback, as the operand
    // was only an index.
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{Named(1835, u"Far guild")});
}

TEST_F(GuildTransactTest, AnswersInEitherOrderMatchTheirRequests) {
    const uint32_t first = GuildTransactionStart(TRANSACTION_MEMBER_PROMOTE, u"Ann", u"Ann");
    const uint32_t second = GuildTransactionStart(TRANSACTION_MEMBER_REMOVE, u"Bob", u"Bob");
    const uint32_t third = GuildTransactionStart(TRANSACTION_GUEST_REMOVE, u"Cy", u"Cy");
    ASSERT_EQ(GuildTransactionPendingCount(), 3u);
    Result(first, 0);  // the last request moves into the freed slot
    ASSERT_EQ(GuildTransactionPendingCount(), 2u);
    EXPECT_EQ(GuildTransactionPendingAt(0)->requestId, third);
    // The slots now hold third and second, so this request is the last entry and is deleted
    // without moving another.
    Result(second, 26);
    Result(third, 0);
    Result(third, 0);  // twice: ignored
    // Chat lines follow the order of the answers, and the failed removal of Bob appears only as a
    // box.
    EXPECT_EQ(TakeChat(), (std::vector<std::u16string>{Named(1851, u"Ann"), Named(1847, u"Cy")}));
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{Named(635, u"Bob")});
}

TEST_F(GuildTransactTest, AnEmptyNamePostsTheBareTextAndStillNamesItInErrors) {
    // The cast is needed: a plain 0 converts equally well to the integer and to the name pointer,
    // and the call would be ambiguous.
    const uint32_t ok = GuildTransactionStart(TRANSACTION_LEAVE, uintptr_t(0), nullptr);
    Result(ok, 0);
    EXPECT_EQ(TakeChat(), std::vector<std::u16string>{Coded(TextEncodeId(27937))});
    const uint32_t bad = GuildTransactionStart(TRANSACTION_LEAVE, uintptr_t(0), nullptr);
    // The error path does not look at the name's length, so the text still carries a string
    // parameter, here an empty one.
    Result(bad, 20);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{Named(28241, u"")});
}

TEST_F(GuildTransactTest, NamesAreCutToThirtyOneCharacters) {
    const char16_t *longName = u"A guild name far longer than thirty-one";
    GuildTransactionStart(TRANSACTION_ALLIANCE_INVITE_CANCEL, longName, longName);
    ASSERT_EQ(GuildTransactionPendingCount(), 1u);
    // The limit of 32 includes the terminator, which leaves 31 characters. Only the copy kept for
    // feedback is cut; the operand goes to the client as passed.
    EXPECT_EQ(std::u16string(GuildTransactionPendingAt(0)->name), std::u16string(longName).substr(0, 31));
}

TEST_F(GuildTransactTest, LeavingAnAllianceTheOwnGuildLeadsStaysPending) {
    // The client neither sends nor refuses here, so no result arrives during the call and the
    // start returns a real id.
    const uint32_t id = GuildTransactionStart(TRANSACTION_ALLIANCE_LEAVE, uintptr_t(0), u"Stone Wardens");
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);
}

// Request ids count on across windows: an answer to the closed window's
// request changes nothing in the reopened one.
TEST_F(GuildTransactTest, AfterReopeningAnOldAnswerChangesNothing) {
    // Removes the fixture's own manager and router first, so that the window opened next creates
    // and owns the manager.
    StopRouting();
    Open();
    const uint32_t old = GuildTransactionStart(TRANSACTION_MEMBER_PROMOTE, u"Ann", u"Ann");
    ASSERT_NE(old, 0u);
    // Closing the window takes the manager and its unanswered request with it.
    FrameDestroy(window);
    EXPECT_FALSE(GuildTransactionMgrExists());
    Open();
    const uint32_t fresh = GuildTransactionStart(TRANSACTION_MEMBER_REMOVE, u"Bob", u"Bob");
    EXPECT_GT(fresh, old);
    // Both a success and a failure are tried with the old id; neither finds an entry, so the fresh
    // request stays pending.
    Answer(old, 0);
    Answer(old, 26);
    EXPECT_TRUE(TakeChat().empty());
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);
    Answer(fresh, 0);
    EXPECT_EQ(TakeChat(), std::vector<std::u16string>{Named(1849, u"Bob")});
}

TEST_F(GuildTransactTest, BadCallsAreLoggedNotSent) {
    // Drops earlier log lines, so the count of 2 below stands for the two rejected starts, one
    // line each.
    Log();
    EXPECT_EQ(GuildTransactionStart(TRANSACTION_NONE, uintptr_t(0), nullptr), 0u);
    EXPECT_EQ(GuildTransactionStart(TRANSACTIONS, uintptr_t(0), nullptr), 0u);
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    EXPECT_EQ(Log().size(), 2u);
    Result(12345, 0);  // unknown id
    EXPECT_TRUE(TakeChat().empty());
    // The fixture's manager exists here, so it is the null check on the result itself that makes
    // the call return.
    GuildTransactionOnResult(nullptr);
}

}  // namespace
