/*
 * Drives the trade client from both ends: the tests make requests as the trade window would and
 * play the game server's messages in with Server. They then compare the words sent, the notices
 * broadcast and the client's copy of both offers. Sent, frame->Take and wire->TakeLog hand over
 * what has gathered since their last call, so a comparison covers the steps after the previous one
 * and the order of these calls matters.
 */
#include "trade/cli/trdcliapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/testsupport/socialclienttest.h"

namespace {

constexpr SocialClientProtocol s_protocol{TradeCliMsgRegister, g_tradeRecvDefs, TRADE_MSG_RECV_COUNT, g_tradeSendDefs,
                                          TRADE_MSG_SEND_COUNT};

class TradeTest : public SocialClientTest {
protected:
    // The number beside a notice is how many data words it carries: two for UI_MSG_TRADE_OPENED,
    // one where an item id or a count follows, zero where the handlers broadcast a null pointer. A
    // handler that starts to send data needs its number changed here.
    TradeTest()
        : SocialClientTest(s_protocol, {{UI_MSG_TRADE_ENDED, 0},
                                        {UI_MSG_TRADE_FLAGS, 0},
                                        {UI_MSG_TRADE_CLOSED, 0},
                                        {UI_MSG_TRADE_OPENED, 2},
                                        {UI_MSG_TRADE_PARTNER_EVENT, 0},
                                        {UI_MSG_TRADE_PARTNER_CLEARED, 0},
                                        {UI_MSG_TRADE_STATUS_3, 0},
                                        {UI_MSG_TRADE_OFFER_COUNT, 1},
                                        {UI_MSG_TRADE_REQUEST_REFUSED, 0},
                                        {UI_MSG_TRADE_REQUEST_DONE, 0},
                                        {UI_MSG_TRADE_OWN_ITEM_ADDED, 1},
                                        {UI_MSG_TRADE_OWN_ITEM_REMOVED, 1}}) {}
    // Flattens the offer to the amount followed by id and quantity pairs, so {500, 77, 3} is an
    // amount of 500 and three of item 77.
    static Words OwnItems() {
        uint32_t amount, count;
        const TradeItem *items;
        TradeCliGetOwnOffer(&amount, &count, &items);
        Words w{amount};
        for (uint32_t i = 0; i < count; ++i)
            w.insert(w.end(), {items[i].itemId, items[i].quantity});
        return w;
    }
    static Words PartnerItems() {
        uint32_t amount, count;
        const TradeItem *items;
        TradeCliGetPartnerOffer(&amount, &count, &items);
        Words w{amount};
        for (uint32_t i = 0; i < count; ++i)
            w.insert(w.end(), {items[i].itemId, items[i].quantity});
        return w;
    }
    // Message 0 is answered with a message 0 naming the same partner, and its notice starts with
    // 1, where message 5 gives 0 and no answer. Taking both lists here leaves them empty for the
    // steps that follow.
    void OpenByPartner(uint32_t partner) {
        Server(0, {partner});
        EXPECT_EQ(Sent(), (std::vector<Words>{{0, partner}}));
        EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_TRADE_OPENED, {1, partner}}}));
    }
};

TEST_F(TradeTest, WholeTradeFollowsTheServer) {
    OpenByPartner(42);
    ASSERT_TRUE(TradeCliAddItem(77, 3));
    EXPECT_TRUE(TradeCliIsBusy());
    EXPECT_FALSE(TradeCliOfferAmount(500));  // one request at a time
    EXPECT_EQ(OwnItems(), (Words{0}));     // nothing changes before the answer
    // The reply carries a status alone; the item it confirms comes from the arguments kept since
    // the request.
    Server(1, {0});
    EXPECT_EQ(OwnItems(), (Words{0, 77, 3}));
    ASSERT_TRUE(TradeCliOfferAmount(500));
    EXPECT_FALSE(TradeCliOfferAmount(600));
    Server(1, {0});
    EXPECT_EQ(OwnItems(), (Words{500, 77, 3}));
    Server(4, {91, 2});
    Server(6, {});
    EXPECT_EQ(PartnerItems(), (Words{0, 91, 2}));
    EXPECT_FALSE(TradeCliAccept());  // not submitted
    ASSERT_TRUE(TradeCliSubmitOffer());
    Server(1, {0});
    ASSERT_TRUE(TradeCliAccept());
    Server(1, {0});
    // The reply to the accept drops these two flags but leaves TRADE_FLAG_OPEN, so the session
    // lasts until message 9.
    EXPECT_EQ(TradeCliContextGet()->flags & (TRADE_FLAG_AMOUNT | TRADE_FLAG_SUBMITTED), 0u);
    Server(9, {});
    // The first word is the message id, which is not the TRADE_REQUEST_ number: a submit is
    // request 2 but message 7, and an amount is request 7 but message 3.
    EXPECT_EQ(Sent(), (std::vector<Words>{{2, 77, 3}, {3, 500}, {7}, {4}}));
    // A confirmed add gives the item notice and then the done notice, while the amount, submit and
    // accept give the done notice alone. Message 4 has no notice.
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_TRADE_OWN_ITEM_ADDED, {77}},
                                                         {UI_MSG_TRADE_REQUEST_DONE, {}},
                                                         {UI_MSG_TRADE_REQUEST_DONE, {}},
                                                         {UI_MSG_TRADE_PARTNER_EVENT, {}},
                                                         {UI_MSG_TRADE_REQUEST_DONE, {}},
                                                         {UI_MSG_TRADE_REQUEST_DONE, {}},
                                                         {UI_MSG_TRADE_OWN_ITEM_REMOVED, {77}},
                                                         {UI_MSG_TRADE_CLOSED, {}}}));
    EXPECT_EQ(OwnItems(), (Words{0}));
    EXPECT_EQ(PartnerItems(), (Words{0}));
    EXPECT_EQ(TradeCliContextGet()->flags, 0u);
}

TEST_F(TradeTest, RequestsOutsideTheirPreconditionSendNothing) {
    EXPECT_TRUE(TradeCliCancel());  // no session: done at once
    Server(5, {8});
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_TRADE_OPENED, {0, 8}}}));
    // The session is open by now, but there is no item to remove, no amount to withdraw and no
    // submitted offer to accept.
    EXPECT_FALSE(TradeCliRemoveItem(5));
    EXPECT_FALSE(TradeCliWithdrawAmount());
    EXPECT_FALSE(TradeCliAccept());
    EXPECT_FALSE(TradeCliAddItem(5, 256));  // the quantity travels as a byte
    EXPECT_TRUE(Sent().empty());

    // A refused submit and a refused amount can be made again.
    ASSERT_TRUE(TradeCliSubmitOffer());
    Server(1, {1});
    EXPECT_EQ(TradeCliContextGet()->flags & TRADE_FLAG_SUBMITTED, 0u);
    EXPECT_FALSE(TradeCliAccept());
    ASSERT_TRUE(TradeCliOfferAmount(10));
    Server(1, {1});
    // The refusal cleared the outstanding request and the amount flag, which is what lets a second
    // offer go out.
    ASSERT_TRUE(TradeCliOfferAmount(20));
    Server(1, {0});
    ASSERT_TRUE(TradeCliWithdrawAmount());
    Server(1, {0});
    EXPECT_EQ(OwnItems(), (Words{0}));
    EXPECT_EQ(Sent(), (std::vector<Words>{{7}, {3, 10}, {3, 20}, {6}}));
    ASSERT_TRUE(TradeCliCancel());
    EXPECT_EQ(Sent(), (std::vector<Words>{{1}}));
}

TEST_F(TradeTest, RemovingAnItemTakesTheMatchingEntry) {
    OpenByPartner(3);
    // Two entries with the same item id, told apart by their quantity.
    for (uint32_t q : {4u, 6u}) {
        ASSERT_TRUE(TradeCliAddItem(10, q));
        Server(1, {0});
    }
    // The caller gives the id alone. The message goes out with the quantity of the first entry, 4,
    // and the reply deletes the entry matching both values, so {10, 6} stays.
    ASSERT_TRUE(TradeCliRemoveItem(10));
    Server(1, {0});
    EXPECT_EQ(OwnItems(), (Words{0, 10, 6}));
    EXPECT_EQ(Sent(), (std::vector<Words>{{2, 10, 4}, {2, 10, 6}, {5, 10, 4}}));
}

TEST_F(TradeTest, PartnerLeavingMidTradeEmptiesBothOffers) {
    OpenByPartner(3);
    ASSERT_TRUE(TradeCliAddItem(10, 1));
    Server(1, {0});
    Server(4, {20, 5});
    ASSERT_TRUE(TradeCliSubmitOffer());
    // Clears the partner's items and the submitted flag but not the outstanding submit, so the
    // client is still busy afterwards.
    Server(7, {});  // partner withdrew: submitted state cleared
    EXPECT_EQ(PartnerItems(), (Words{0}));
    EXPECT_EQ(TradeCliContextGet()->flags & TRADE_FLAG_SUBMITTED, 0u);
    EXPECT_TRUE(TradeCliIsBusy());
    frame->Take();
    Server(1, {2});  // ended while the submit was outstanding
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_TRADE_OWN_ITEM_REMOVED, {10}},
                                                         {UI_MSG_TRADE_ENDED, {}}}));
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_EQ(OwnItems(), (Words{0}));
    EXPECT_EQ(PartnerItems(), (Words{0}));
    // Replies and partner items after the end change nothing.
    Server(1, {0});
    // The open flag went with the reset, so both handlers return before they touch an offer or
    // broadcast.
    Server(4, {20, 5});
    EXPECT_EQ(PartnerItems(), (Words{0}));
    EXPECT_TRUE(frame->Take().empty());
}

TEST_F(TradeTest, BadStatusesAreDroppedWithALogLine) {
    OpenByPartner(3);
    wire->TakeLog();
    Server(1, {9});
    // For message 2 a status other than 0 drops the count; the next message has status 0 and its
    // count of 4 reaches the window.
    Server(2, {1, 4});
    Server(2, {0, 4});
    Server(1, {3});
    Server(3, {TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED});
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_TRADE_OFFER_COUNT, {4}},
                                                         {UI_MSG_TRADE_STATUS_3, {}},
                                                         {UI_MSG_TRADE_FLAGS, {}}}));
    EXPECT_EQ(TradeCliContextGet()->flags, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED);
    EXPECT_EQ(wire->TakeLog(), (std::vector<std::string>{"Trade message 1 dropped: status 9",
                                                         "Trade message 2 dropped: status 1"}));
}

TEST_F(TradeTest, PartnerIdsPastThePlayerLimitAreDropped) {
    // The partner id would index the player table.
    for (uint32_t partner : {0x10000u, 0x00FFFFFFu, 0x0FFFFFFFu, 0x10000000u, 0xFFFFFFFFu}) {
        // Emptied on each round so that the log holds just the two lines of this partner id. The
        // smallest id tried, 0x10000, is one past the limit.
        wire->TakeLog();
        Server(0, {partner});
        Server(5, {partner});
        EXPECT_TRUE(Sent().empty()) << partner;
        EXPECT_TRUE(frame->Take().empty()) << partner;
        EXPECT_EQ(TradeCliContextGet()->flags, 0u) << partner;
        const std::string tail = " dropped: partner " + std::to_string(partner) + " out of range";
        EXPECT_EQ(wire->TakeLog(), (std::vector<std::string>{"Trade message 0" + tail, "Trade message 5" + tail}));
    }
    OpenByPartner(0xFFFF);  // the last valid id still opens
}

TEST_F(TradeTest, PartnerNameAndReset) {
    EXPECT_FALSE(TradeCliIsPartner(u"Ana"));
    TradeCliSetPartnerName(u"Ana");
    EXPECT_TRUE(TradeCliIsPartner(u"Ana"));
    EXPECT_FALSE(TradeCliIsPartner(u"ana"));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(u"Ana"));
    TradeCliSetPartnerName(u"Bo");  // freed with the context
    OpenByPartner(1);
    ASSERT_TRUE(TradeCliOfferAmount(5));
    // The amount request is still unanswered here, so the reset has to clear the request as well
    // as the flags.
    TradeCliReset();
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_EQ(TradeCliContextGet()->flags, 0u);
}

}  // namespace
