// The trade window against the trade client, whose server is the test wire:
// what the window sends, how its state and controls follow the answers,
// and what it reports in the chat.
#include "ui/game/trade/gmtrade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/commcli.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "main/testsupport/nbrecord.h"
#include "trade/cli/trdcliapi.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/items/gmitemsplit.h"
#include "ui/game/trade/gmtradecart.h"

namespace {

// SetUp sends a name for PARTNER and none for NAMELESS, so a window opened with 6 takes the path
// for a partner without a name.
constexpr uint32_t ME = 7, PLAYER = 3, PARTNER = 5, NAMELESS = 6;
// SetUp gives the client data for these four items. Any other id, such as the 77 in the
// risky-offer cases, is an item the client has no record of.
constexpr uint32_t SWORD = 40, SHIELD = 41, GEM = 42, CURSED = 43;
using Words = std::vector<uint32_t>;

// One chat line as the recorder saw it. The text stays in coded form, so tests compare it with
// what TextEncode builds rather than with readable words; the defaulted equality lets whole lists
// of posts be compared.
struct Post {
    uint32_t channel;
    std::u16string text;
    bool operator==(const Post &) const = default;
};

// Kept outside the fixture because the frame procedure is a plain function with no fixture
// pointer. It outlives a test, so SetUp clears it.
std::vector<Post> s_posts;

// Copies channel and text out of the message, so that a later comparison does not depend on the
// sender's buffer. A post with a null message goes to the default procedure like any other
// message.
int32_t PostRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST && msg) {
        const auto *post = static_cast<const CommChatPost *>(msg);
        s_posts.push_back({post->channel, post->codedText});
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// Turns null into an empty string, since building a std::u16string from a null pointer is
// undefined.
std::u16string Coded(const char16_t *text) {
    return text ? std::u16string(text) : std::u16string();
}

// Runs the real window and the trade client against a scripted server. A test acts through Click,
// Drop, Take or GoldEdit, reads the resulting requests with Sent, and answers them with Server.
// Sent, Log and ParentHears give what is new since their last call, so the order in which a test
// calls them is part of what it checks.
class GmTradeTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        TradeCliMsgRegister();
        // The wire gets the trade client's receive and send tables, each with its count, so that
        // messages in both directions can be encoded and read by their index in these tables.
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_tradeRecvDefs, TRADE_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_tradeSendDefs, TRADE_MSG_SEND_COUNT}});
        m_log = LogQueueCreate(0);
        world->EnterControlled(ME, PLAYER);
        // Gives player 5 the name that the expected texts contain. Without this message the window
        // would fall back to the text for a missing name.
        ASSERT_TRUE(wire->Send(CharTestRecv(89, {PARTNER, 0, 0, 2, 0, 0, u"Tamsin"})));
        // GEM alone gets the counted flag, so the completion report has one item whose name
        // carries a quantity and others whose name does not. CURSED starts out unbound; the
        // risky-offer test changes that.
        for (uint32_t item : {SWORD, SHIELD, GEM, CURSED})
            ASSERT_TRUE(ItemCliOnBasic(
                ItemCliBasic{item, 1000, 2, 0, 0, 0, 0, item == GEM ? GM_TRADE_ITEM_FLAG_COUNTED : 0, 1}));
        // Name texts are 9000 plus the item id, so the sword is 9040 and each item has a distinct
        // name. The gems are a stack of 5, the others single items.
        for (uint32_t item : {SWORD, SHIELD, GEM, CURSED})
            ASSERT_TRUE(ItemCliOnDetail(item, 0, item == GEM ? 5 : 1, TextEncodeId(9000 + item), nullptr, 0));
        FrameSetRect(parent, {0, 0}, {1024, 768});
        // A sibling of the window under the same parent, registered for chat posts, so that it
        // still receives the reports a window makes while it is closing.
        recorder = FrameCreate(parent, 0, 99, PostRecorderProc, 0, nullptr);
        FrameRegisterMsg(recorder, UI_MSG_CHAT_POST);
        s_posts.clear();
        NbRecordsClear();
        // Drops what the setup itself logged, so that a test counts its own lines only.
        Log();
    }
    // Many tests end with the window already closed by the server, while dialog still holds its
    // old id; hence the validity check. The window goes before the wire and the world it works
    // with, and the base fixture goes last.
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        FrameDestroy(recorder);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }

    // Delivers one message from the trade receive table. Most answers are message 1, whose value
    // decides: 0 grants the pending request, 1 refuses it, 2 ends the trade, 3 starts completion.
    // A failed assertion here leaves this helper only; the calling test runs on.
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_tradeRecvDefs, id, values)));
    }
    // The client's trade messages since the last call, as words (id first).
    std::vector<Words> Sent() {
        // The wire keeps its whole history, so each call converts all of it and returns the part
        // after the m_seen messages handed out before. Adding a sword thus reads as {2, 40, 1}:
        // message id, item, quantity. The std::min keeps the start inside the list should the
        // history be shorter than m_seen.
        std::vector<Words> all;
        for (const CharTestWire::Message &m : wire->Received()) {
            Words w(m.record.size() / 4);
            // Copying the bytes avoids reading the record through a pointer of another type or
            // alignment.
            std::memcpy(w.data(), m.record.data(), w.size() * 4);
            all.push_back(w);
        }
        std::vector<Words> fresh(all.begin() + long(std::min(all.size(), m_seen)), all.end());
        m_seen = all.size();
        return fresh;
    }
    // The window's log lines (not the text module's about missing strings).
    std::vector<std::string> Log() {
        // Takes everything queued, so lines without "Trade window" are dropped too and do not turn
        // up in a later call.
        std::vector<std::string> lines;
        for (const std::string &line : RtlTestLogTake(m_log))
            if (line.find("Trade window") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // The partner asks (prompt) or the player's own invitation is taken
    // up (window); the window is made as the game view makes it.
    void Open(bool prompt, uint32_t partner = PARTNER, bool session = true) {
        // The session has to exist in the trade client before the window is made: message 0
        // announces an incoming invitation, message 5 a trade that is already open. With session
        // false the window comes up with nothing behind it.
        if (session)
            Server(prompt ? 0 : 5, {partner});
        // The create parameter is the address of this local, valid only until Open returns, so the
        // window has to read the record while it is being created.
        const GmTradeCreate record{prompt ? 1u : 0u, partner};
        dialog = FrameCreate(parent, 0x20, 71, GmTradeProc, reinterpret_cast<uintptr_t>(&record), u"DlgTrade");
        ASSERT_TRUE(dialog);
        FrameSetRect(dialog, {100, 100}, {420, 460});
        // Discards the requests and notifications caused by opening, so that the lists a test
        // reads next hold only the effects of its own steps.
        Sent();
        TakeCodes();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    // Hands the window the notification a button would send, without going through the button. It
    // therefore arrives even when the button is disabled, which lets a test check the window's own
    // guard against a second request.
    void Click(int32_t child, int32_t code = CTLBTN_NOTIFY_CLICK) {
        const FrameMsgNotify n{Child(child), child, code, 0, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // The window's own notifications to its parent (not the frame system's).
    std::vector<int32_t> ParentHears() {
        // Codes below 6 are dropped as the frame system's own. That leaves 6 for a closed trade
        // window and 7 for an invitation taken up.
        std::vector<int32_t> codes;
        for (int32_t code : TakeCodes())
            if (code >= GM_TRADE_NOTIFY_CLOSED)
                codes.push_back(code);
        return codes;
    }
    uint32_t State() const { return GmTradeGetState(dialog); }
    bool Enabled(int32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    bool Shown(int32_t code) const { return FrameIsShown(Child(code)) != 0; }
    // Enabled state of Modify, Cancel, Accept and the gold edit.
    std::vector<bool> Controls() const {
        // The order is fixed, as tests compare whole lists: {true, true, false, true} is an idle
        // window in the offering state, and four times false is a window waiting for an answer.
        return {Enabled(GM_TRADE_CHILD_MODIFY), Enabled(GM_TRADE_CHILD_CANCEL), Enabled(GM_TRADE_CHILD_ACCEPT),
                Enabled(GM_TRADE_CHILD_GOLD_PLAYER)};
    }
    // Reads into a buffer of full cart capacity and returns only the entries the cart reports, so
    // an empty cart compares equal to an empty list.
    std::vector<GmTradeCartEntry> Cart(int32_t code = GM_TRADE_CHILD_CART_PLAYER) const {
        GmTradeCartEntry items[GM_TRADE_CART_CAPACITY];
        const uint32_t n = GmTradeCartGetItems(Child(code), items);
        return std::vector<GmTradeCartEntry>(items, items + n);
    }
    // The player puts an item in the cart: the quantity picker's answer.
    void Drop(uint32_t item, uint32_t quantity) {
        // Enters at the cart, as if its picker had answered, so the path from cart to window to
        // trade client is exercised. The result is passed by address and lives only for this call.
        const GmItemSplitResult result{item, quantity};
        const FrameMsgNotify n{0, GM_TRADE_CART_CHILD_PICKER, GM_SPLIT_NOTIFY_OK, reinterpret_cast<intptr_t>(&result), 0};
        Send(Child(GM_TRADE_CHILD_CART_PLAYER), FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // An item leaves the cart as it leaves the bags (also while disabled).
    void Take(uint32_t item) {
        const uint32_t removed[2] = {0, item};
        FrameSendMsg(Child(GM_TRADE_CHILD_CART_PLAYER), UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    }
    uint32_t Ask(uint32_t msgId) const {
        // Starts at 99, which no test expects as an answer, so a message the window leaves
        // unanswered cannot pass for 0 or 1.
        uint32_t answer = 99;
        FrameSendMsg(dialog, msgId, nullptr, &answer);
        return answer;
    }
    static std::u16string LabelText(FrameId label) {
        TArray<char16_t> text;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // The array may count the terminating zero. It is cut off when present, so four elements
        // ending in zero give a string of three and compare equal to Coded text.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                          : text.Count());
    }
    // The player's gold edit: an amount entered, or a new maximum.
    void GoldEdit(uint32_t msgId, uint32_t value) {
        // The number travels in the message pointer itself, not behind it.
        FrameSendMsg(Child(GM_TRADE_CHILD_GOLD_PLAYER), msgId, FrameMsgFromValue(int32_t(value)), nullptr);
    }
    // An item into the offer, confirmed by the server.
    void Offer(uint32_t item, uint32_t quantity) {
        // The grant at the end matters: the window handles one request at a time and turns away a
        // drop while one is pending, so a second Offer would fail without it.
        Drop(item, quantity);
        EXPECT_EQ(Sent(), (std::vector<Words>{{2, item, quantity}}));
        Server(1, {0});
    }
    // The gold typed into the edit, then Modify: submitted once the server
    // agrees.
    void Submit(uint32_t gold) {
        // The maximum is raised first so that the amount typed next lies within the edit's range.
        // It stays at 100000 afterwards, which the completion test relies on.
        GoldEdit(GM_GOLD_EDIT_MSG_SET_MAX, 100000);
        GoldEdit(GM_GOLD_EDIT_MSG_SET_VALUE, gold);
        // Modify sends a different request in each state: message 3 with the gold while offering,
        // 6 to withdraw a submitted offer, 4 to withdraw an acceptance.
        Click(GM_TRADE_CHILD_MODIFY);
        EXPECT_EQ(Sent(), (std::vector<Words>{{3, gold}}));
        Server(1, {0});
        ASSERT_EQ(State(), TRADE_STATE_SUBMITTED);
    }
    // The partner offers an item and submits.
    void PartnerSubmits(uint32_t item) {
        // Item 0 means no further item, for a partner who submits with what is already offered or
        // with nothing.
        if (item)
            Server(4, {item, 1});
        // Message 3 carries the full set of flags, not a change to them. The amount flag must
        // therefore be repeated here, or the trade client would refuse to withdraw the player's
        // own submission later.
        Server(3, {TRADE_FLAG_OPEN | TRADE_FLAG_AMOUNT | TRADE_FLAG_SUBMITTED});
    }
    // Accepting needs both sides submitted, hence the order. The sword is a plain item, so the
    // accept request goes out without a confirmation question.
    void ToAccepted() {
        Submit(300);
        PartnerSubmits(SWORD);
        Click(GM_TRADE_CHILD_ACCEPT);
        EXPECT_EQ(Sent(), (std::vector<Words>{{7}}));
        Server(1, {0});
        ASSERT_EQ(State(), TRADE_STATE_ACCEPTED);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    // How many messages of the wire's history Sent has already returned.
    size_t m_seen = 0;
    // Keeps its value after the window is gone, so tests ask FrameIsValid to learn whether it
    // closed.
    FrameId dialog = 0;
    FrameId recorder = 0;
};

// Takes one window through every state in order. The requests are checked as exact lists, so the
// test also shows which steps send nothing: taking up the invitation is local, and the first
// message after the prompt is the gem offer.
TEST_F(GmTradeTest, AWholeTradeFromThePromptToCompletion) {
    Open(true);
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    for (int32_t code : {GM_TRADE_CHILD_PROMPT, GM_TRADE_CHILD_VIEW, GM_TRADE_CHILD_DECLINE})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_FALSE(Child(GM_TRADE_CHILD_MODIFY));
    EXPECT_EQ(LabelText(Child(GM_TRADE_CHILD_PROMPT)),
              Coded(TextEncode(GM_TRADE_TEXT_PROMPT, TEXT_PARAM_STR1, u"Tamsin", TEXT_PARAM_NONE)));
    EXPECT_EQ(Ask(GM_TRADE_MSG_BUSY), 0u);  // the view still offers its trade button
    EXPECT_EQ(Ask(GM_TRADE_MSG_PARTNER), PARTNER);

    // The same frame turns from prompt into trade window: the prompt's children go, the trading
    // controls come, and the parent is told.
    Click(GM_TRADE_CHILD_VIEW);
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    EXPECT_EQ(ParentHears(), (std::vector<int32_t>{GM_TRADE_NOTIFY_VIEWED}));
    EXPECT_FALSE(Child(GM_TRADE_CHILD_PROMPT));
    EXPECT_TRUE(TradeCliIsPartner(u"Tamsin"));
    EXPECT_EQ(Ask(GM_TRADE_MSG_BUSY), 1u);
    // Until the partner submits, only the status text shows of the other side.
    EXPECT_TRUE(Shown(GM_TRADE_CHILD_PARTNER_STATUS));
    EXPECT_FALSE(Shown(GM_TRADE_CHILD_CART_PARTNER));
    // The second value, 2, is the count that appears in the status text.
    Server(2, {0, 2});
    EXPECT_EQ(LabelText(Child(GM_TRADE_CHILD_PARTNER_STATUS)),
              Coded(TextEncode(GM_TRADE_TEXT_PARTNER_MODIFYING, TEXT_PARAM_STR1, u"Tamsin", TEXT_PARAM_NUM1, 2,
                               TEXT_PARAM_NONE)));

    Offer(GEM, 3);
    EXPECT_EQ(Cart(), (std::vector<GmTradeCartEntry>{{GEM, 3}}));
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
    Submit(250);
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, false}));  // Accept waits for the partner
    EXPECT_TRUE(GmTradeCartIsDisabled(Child(GM_TRADE_CHILD_CART_PLAYER)));
    PartnerSubmits(SWORD);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(Shown(GM_TRADE_CHILD_CART_PARTNER));
    EXPECT_FALSE(Shown(GM_TRADE_CHILD_PARTNER_STATUS));
    EXPECT_EQ(Cart(GM_TRADE_CHILD_CART_PARTNER), (std::vector<GmTradeCartEntry>{{SWORD, 1}}));
    Click(GM_TRADE_CHILD_ACCEPT);  // nothing risky: no confirmation
    EXPECT_FALSE(Child(GM_TRADE_CHILD_CONFIRM));
    EXPECT_EQ(Sent(), (std::vector<Words>{{7}}));
    Server(1, {0});
    EXPECT_EQ(State(), TRADE_STATE_ACCEPTED);

    NbRecordsClear();
    // Value 3 does not close the window. It locks the cart and leaves the window waiting for
    // message 9, which finishes the trade.
    Server(1, {3});
    EXPECT_EQ(State(), TRADE_STATE_COMPLETING);
    EXPECT_TRUE(GmTradeCartIsLocked(Child(GM_TRADE_CHILD_CART_PLAYER)));
    // The gold edit no longer follows the gold carried, which the trade is
    // about to change.
    const uint32_t goldNotice[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_GOLD, goldNotice, nullptr);
    EXPECT_EQ(CtlSendMsgGetWord(Child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_MAX), 100000u);
    // The completion names what changed hands: the sword received, the
    // gems (with their count) and the gold given.
    std::u16string sword, gems;
    sword = ItemCliItemGetName(SWORD, ITEM_NAME_COLOR, 1);
    // The quantity is the 3 gems offered, not the 5 in the stack.
    gems = ItemCliItemGetName(GEM, ITEM_NAME_COUNTED | ITEM_NAME_QUANTITY | ITEM_NAME_COLOR, 3);
    TArray<char16_t> given;
    // The list is built as the window builds it: items first, then a separator, then the gold.
    // Another order would give a different coded string.
    TextAppendCodedTo(&given, gems.c_str());
    TextAppendIdTo(&given, GM_TRADE_TEXT_LIST_SEPARATOR);
    TextAppendCodedTo(&given, ItemCliFormatGold(250, false));
    // The partner's name takes the first parameter as a plain string, so the coded list goes into
    // the second slot, hence CODED1 + 1.
    const std::u16string received =
        Coded(TextEncode(GM_TRADE_TEXT_RECEIVED, TEXT_PARAM_STR1, u"Tamsin", TEXT_PARAM_CODED1 + 1, sword.c_str(),
                         TEXT_PARAM_NONE));
    const std::u16string gave = Coded(TextEncode(GM_TRADE_TEXT_GIVEN, TEXT_PARAM_STR1, u"Tamsin",
                                                 TEXT_PARAM_CODED1 + 1, given.Ptr(), TEXT_PARAM_NONE));
    // Made just before the final message so that it records the completion sound alone.
    CSndTestPlays played;
    Server(9, {});
    EXPECT_FALSE(FrameIsValid(dialog));
    // What was received is reported before what was given.
    EXPECT_EQ(s_posts, (std::vector<Post>{{GM_TRADE_CHAT_CHANNEL, received}, {GM_TRADE_CHAT_CHANNEL, gave}}));
    EXPECT_EQ(ParentHears(), (std::vector<int32_t>{GM_TRADE_NOTIFY_CLOSED}));
    EXPECT_FALSE(TradeCliIsPartner(u"Tamsin"));
    EXPECT_EQ(played.Take(), (std::vector<uint32_t>{134909}));
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
}

TEST_F(GmTradeTest, ClickingCancelTwiceQuicklySendsOneCancelRequest) {
    Open(false);
    Click(GM_TRADE_CHILD_CANCEL);
    // Reaches the window although Cancel is already disabled; the pending cancel is what has to
    // stop a second request.
    Click(GM_TRADE_CHILD_CANCEL);
    EXPECT_EQ(Sent(), (std::vector<Words>{{1}}));
    ASSERT_TRUE(FrameIsValid(dialog));  // until the server answers
    EXPECT_EQ(Controls(), (std::vector<bool>{false, false, false, false}));
    CSndTestPlays played;
    Server(1, {0});
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(s_posts, (std::vector<Post>{{GM_TRADE_CHAT_CHANNEL, Coded(TextEncodeId(GM_TRADE_TEXT_CLOSED))}}));
    EXPECT_EQ(ParentHears(), (std::vector<int32_t>{GM_TRADE_NOTIFY_CLOSED}));
    EXPECT_EQ(played.Take(), (std::vector<uint32_t>{134907}));
}

// Covers the endings other than completion. A prompt closes without telling the parent, since the
// closed notification is meant for trade windows; both kinds stay open until the server has
// answered.
TEST_F(GmTradeTest, TheWaysAWindowOrPromptEnds) {
    struct Case {
        const char *what;
        bool prompt;
        std::vector<Words> sent;
        std::vector<int32_t> parentHears;
    } cases[] = {
        {"declining the prompt cancels", true, {{1}}, {}},
        {"cancelling the window", false, {{1}}, {GM_TRADE_NOTIFY_CLOSED}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.prompt);
        if (c.prompt)
            Click(GM_TRADE_CHILD_DECLINE);
        else
            FrameClose(dialog);  // the close button asks the same way
        EXPECT_TRUE(FrameIsValid(dialog));
        EXPECT_EQ(Sent(), c.sent);
        Server(1, {0});
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_EQ(ParentHears(), c.parentHears);
    }
    // The server ends a trade in any state; a refused cancel keeps it.
    Open(false);
    Click(GM_TRADE_CHILD_CANCEL);
    // A refused cancel returns the window to the state it was in, with the controls of an idle
    // offering window.
    Server(1, {1});
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
    // No request is pending here, so value 2 is not an answer to anything and still closes the
    // window.
    Server(1, {2});
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(ParentHears(), (std::vector<int32_t>{GM_TRADE_NOTIFY_CLOSED}));
    // Cancelling with no session open: nothing would answer, so it closes.
    Open(true, PARTNER, false);
    FrameClose(dialog);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
}

// Items cannot be removed from a submitted offer, so removals are queued behind a withdrawal. Each
// answer from the server releases the next request, and the controls stay disabled until the queue
// is empty.
TEST_F(GmTradeTest, TakingTwoItemsOutAfterSubmittingWithdrawsFirstThenRemovesThemInTurn) {
    Open(false);
    Offer(SWORD, 1);
    Offer(GEM, 4);
    Submit(100);
    Take(SWORD);
    Take(GEM);
    // Two items taken out cause a single withdrawal; neither removal is sent yet.
    EXPECT_EQ(Sent(), (std::vector<Words>{{6}}));
    EXPECT_EQ(Controls(), (std::vector<bool>{false, false, false, false}));
    Server(1, {0});
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    EXPECT_EQ(Sent(), (std::vector<Words>{{5, SWORD, 1}}));
    EXPECT_EQ(Controls(), (std::vector<bool>{false, false, false, false}));
    Server(1, {0});
    // The quantity of 4 has to be remembered with the queued removal, as the gems have already
    // left the cart.
    EXPECT_EQ(Sent(), (std::vector<Words>{{5, GEM, 4}}));
    EXPECT_EQ(Controls(), (std::vector<bool>{false, false, false, false}));
    Server(1, {0});
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(GmTradeCartIsDisabled(Child(GM_TRADE_CHILD_CART_PLAYER)));
}

// With 300 submitted, typing 300 or 500 sends nothing, as the offered amount is still covered. 200
// is below it and sends the withdrawal; 100 then sends nothing more because that request is still
// pending.
TEST_F(GmTradeTest, TheGoldEditWithdrawsOnlyWhenLoweredBelowTheSubmittedAmount) {
    Open(false);
    GoldEdit(GM_GOLD_EDIT_MSG_SET_MAX, 1000);
    GoldEdit(GM_GOLD_EDIT_MSG_SET_VALUE, 50);  // offering: nothing to withdraw
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    Submit(300);
    struct Step {
        uint32_t typed;
        std::vector<Words> sent;
    } steps[] = {{300, {}}, {500, {}}, {200, {{6}}}, {100, {}}};  // the last while withdrawing
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        GoldEdit(GM_GOLD_EDIT_MSG_SET_VALUE, s.typed);
        EXPECT_EQ(Sent(), s.sent);
    }
    Server(1, {0});
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    // The lower amount is not submitted by itself; the player is back to offering and has to press
    // Modify again.
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
}

// An item shows in the cart as soon as its request is sent, so a refusal has to take it out again.
// The shield, dropped meanwhile, gets neither a request nor a place in the cart.
TEST_F(GmTradeTest, AFailedAddGivesTheItemBackAndADropWhileBusyIsRefused) {
    Open(false);
    Drop(SWORD, 1);
    Drop(SHIELD, 1);  // busy: back at once
    EXPECT_EQ(Sent(), (std::vector<Words>{{2, SWORD, 1}}));
    EXPECT_EQ(Cart(), (std::vector<GmTradeCartEntry>{{SWORD, 1}}));
    Server(1, {1});
    EXPECT_EQ(Cart(), (std::vector<GmTradeCartEntry>{}));
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
    // The log gives the window's own numbers, not those of the wire: request 4 is
    // TRADE_TRANSACT_ADD_ITEM, sent as message 2, and state 1 is TRADE_STATE_OFFERING.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Trade window: request 4 failed in state 1"}));
    // Taken out while its add was pending, then refused: nothing to remove.
    Drop(GEM, 2);
    Take(GEM);
    Server(1, {1});
    // Only the add went out. The removal queued by Take is dropped with the refusal, since the
    // server never held the gems.
    EXPECT_EQ(Sent(), (std::vector<Words>{{2, GEM, 2}}));
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, true}));
}

TEST_F(GmTradeTest, APartnerChangeFallsBackToSubmittedAndWarnsOverTheCart) {
    Open(false);
    ToAccepted();
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, false, false}));
    // The partner's change undoes the acceptance but not the player's own submission, so the state
    // falls back one step. Accept stays disabled and the status text replaces the partner's cart
    // until the partner submits again.
    Server(7, {});
    EXPECT_EQ(State(), TRADE_STATE_SUBMITTED);
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(Shown(GM_TRADE_CHILD_PARTNER_STATUS));
    EXPECT_FALSE(Shown(GM_TRADE_CHILD_WARN_CHANGED));
    EXPECT_EQ(LabelText(Child(GM_TRADE_CHILD_PARTNER_STATUS)),
              Coded(TextEncode(GM_TRADE_TEXT_PARTNER_CHANGED, TEXT_PARAM_STR1, u"Tamsin", TEXT_PARAM_NUM1, 0,
                               TEXT_PARAM_NONE)));
    PartnerSubmits(SHIELD);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(Shown(GM_TRADE_CHILD_WARN_CHANGED));
    // Runs the layout, without which the rectangles compared below would not be up to date.
    Update();
    const FrameRect warn = FrameGetFrameRect(Child(GM_TRADE_CHILD_WARN_CHANGED));
    const FrameRect cart = FrameGetFrameRect(Child(GM_TRADE_CHILD_CART_PARTNER));
    EXPECT_EQ((std::vector<float>{warn.x0, warn.y0, warn.x1, warn.y1}),
              (std::vector<float>{cart.x0, cart.y0, cart.x1, cart.y1}));
    // Accepting again, and Modify from accepted withdraws the acceptance.
    Click(GM_TRADE_CHILD_ACCEPT);
    Server(1, {0});
    EXPECT_EQ(State(), TRADE_STATE_ACCEPTED);
    // Withdrawing an acceptance leads straight to offering, not to submitted, so one press of
    // Modify is enough to edit again.
    Click(GM_TRADE_CHILD_MODIFY);
    EXPECT_EQ(Sent(), (std::vector<Words>{{7}, {4}}));
    Server(1, {0});
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
}

// Accepting asks first when the partner offers an item with extra text, a bound item or an item
// the client has no data for. The last case matters because such an item cannot be checked for
// either.
TEST_F(GmTradeTest, RiskyOffersAskBeforeAccepting) {
    ASSERT_TRUE(ItemCliOnExtraText(SHIELD, u"Inscribed"));
    // The same basic record as in SetUp except for the bound flag, followed by its detail in the
    // same order.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{CURSED, 1000, 2, 0, 0, 0, 0, GM_TRADE_ITEM_FLAG_BOUND, 1}));
    ASSERT_TRUE(ItemCliOnDetail(CURSED, 0, 1, TextEncodeId(9000 + CURSED), nullptr, 0));
    struct Case {
        const char *what;
        std::vector<uint32_t> items;
        bool asks;
    } cases[] = {
        {"nothing offered", {}, false},
        {"plain items", {SWORD}, false},
        {"an inscribed item", {SWORD, SHIELD}, true},
        {"a bound item", {CURSED}, true},
        {"both", {SHIELD, CURSED}, true},
        {"an item the client does not know", {77}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open(false);
        // An offer of no items and no gold can be submitted too, which keeps the cases down to
        // what the partner offers.
        Submit(0);
        for (uint32_t item : c.items)
            Server(4, {item, 1});
        PartnerSubmits(0);
        Click(GM_TRADE_CHILD_ACCEPT);
        if (!c.asks) {
            EXPECT_FALSE(Child(GM_TRADE_CHILD_CONFIRM));
            EXPECT_EQ(Sent(), (std::vector<Words>{{7}}));
        } else {
            ASSERT_TRUE(Child(GM_TRADE_CHILD_CONFIRM));
            // The accept request waits for the answer to the question.
            EXPECT_EQ(Sent(), (std::vector<Words>{}));
            const FrameMsgNotify yes{Child(GM_TRADE_CHILD_CONFIRM), GM_TRADE_CHILD_CONFIRM, DLG_MSG_NOTIFY_BTN_6, 0,
                                     0};
            Send(dialog, FRAME_MSG_CHILD_NOTIFY, &yes);
            EXPECT_EQ(Sent(), (std::vector<Words>{{7}}));
        }
        // Ends the trade while the accept is still unanswered, so that the next case starts
        // without an open window or session.
        Server(1, {2});  // ended
        ASSERT_FALSE(FrameIsValid(dialog));
    }
}

// A request can fail in two places: the trade client may refuse to send it, or the server may
// answer with a refusal. Either way the pending request must be cleared, or the window would wait
// with disabled controls for an answer that does not come.
TEST_F(GmTradeTest, RefusedRequestsKeepTheStateAndGiveTheControlsBack) {
    Open(false);
    Submit(300);
    // The server's flags say no amount is offered: withdrawing it is
    // refused by the trade client before anything is sent.
    Server(3, {TRADE_FLAG_OPEN});
    Log();
    Click(GM_TRADE_CHILD_MODIFY);
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    EXPECT_EQ(State(), TRADE_STATE_SUBMITTED);
    EXPECT_EQ(Controls(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(GmTradeGetTransaction(dialog), uint32_t(TRADE_TRANSACT_NONE));
    // A withdrawal the client refuses leaves the window usable too.
    Take(SWORD);
    EXPECT_EQ(Sent(), (std::vector<Words>{}));
    EXPECT_EQ(GmTradeGetTransaction(dialog), uint32_t(TRADE_TRANSACT_NONE));
    // A server refusal of a request it was sent.
    Server(3, {TRADE_FLAG_OPEN | TRADE_FLAG_AMOUNT});
    // With the amount flag back the client does send the withdrawal, so this time the refusal
    // comes from the server.
    Click(GM_TRADE_CHILD_MODIFY);
    EXPECT_EQ(Sent(), (std::vector<Words>{{6}}));
    Server(1, {1});
    EXPECT_EQ(State(), TRADE_STATE_SUBMITTED);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_MODIFY));
}

// A missing name is replaced in the texts only: the trade client's partner name stays null, and
// the lookup is logged once.
TEST_F(GmTradeTest, APartnerWithoutANameIsShownAsText3) {
    Open(true, NAMELESS);
    EXPECT_EQ(Log().size(), 1u);
    const char16_t *none = TextEncodeId(GM_TRADE_TEXT_NO_NAME);
    // The substitute is itself coded text, so it goes in as a coded parameter, where a real name
    // goes in as a plain string.
    EXPECT_EQ(LabelText(Child(GM_TRADE_CHILD_PROMPT)),
              Coded(TextEncode(GM_TRADE_TEXT_PROMPT, TEXT_PARAM_CODED1, none, TEXT_PARAM_NONE)));
    FrameSendMsg(dialog, GM_TRADE_MSG_VIEW, nullptr, nullptr);  // message 70 clicks View
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    EXPECT_EQ(TradeCliContextGet()->partnerName, nullptr);
    Server(6, {});
    EXPECT_EQ(s_posts, (std::vector<Post>{{GM_TRADE_CHAT_CHANNEL,
                                           Coded(TextEncode(GM_TRADE_TEXT_PARTNER_EVENT, TEXT_PARAM_CODED1, none,
                                                            TEXT_PARAM_NONE))}}));
    // Without its create record the window still comes up.
    FrameDestroy(dialog);
    // The new id replaces the old one so that TearDown destroys this window. The create parameter
    // is 0, so there is no partner id to read, and the window answers 0 when asked for it.
    dialog = FrameCreate(parent, 0x20, 71, GmTradeProc, 0, u"DlgTrade");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(Ask(GM_TRADE_MSG_PARTNER), 0u);
}

// Checks the layout of both forms of the window. Vertical coordinates grow upwards here: y1 is the
// top edge of a frame and y0 the bottom, so a row lies below another when its y1 is under the
// other's y0.
TEST_F(GmTradeTest, LaysOutItsRowsFromTheTopAndItsButtonsFromTheRight) {
    Open(true);
    Update();
    const FrameRect client = FrameGetClientRect(dialog);
    const FrameRect decline = FrameGetFrameRect(Child(GM_TRADE_CHILD_DECLINE));
    const FrameRect view = FrameGetFrameRect(Child(GM_TRADE_CHILD_VIEW));
    const FrameRect prompt = FrameGetFrameRect(Child(GM_TRADE_CHILD_PROMPT));
    EXPECT_FLOAT_EQ(decline.x1, client.x1);
    EXPECT_FLOAT_EQ(view.x1, decline.x0);
    EXPECT_GE(view.x1 - view.x0, GM_TRADE_BUTTON_MIN_WIDTH);
    EXPECT_FLOAT_EQ(prompt.y1, client.y1);
    EXPECT_FLOAT_EQ(prompt.x1 - prompt.x0, client.x1 - client.x0);
    EXPECT_LE(decline.y1, prompt.y0);

    Click(GM_TRADE_CHILD_VIEW);
    // Until the partner submits, the status text stands in for the partner's cart, so this step is
    // needed to have the cart laid out.
    PartnerSubmits(SWORD);
    Update();
    auto rect = [&](int32_t code) { return FrameGetFrameRect(Child(code)); };
    const FrameRect cancel = rect(GM_TRADE_CHILD_CANCEL), modify = rect(GM_TRADE_CHILD_MODIFY),
                    accept = rect(GM_TRADE_CHILD_ACCEPT);
    EXPECT_FLOAT_EQ(cancel.x1, client.x1);
    EXPECT_FLOAT_EQ(modify.x1, cancel.x0);
    EXPECT_FLOAT_EQ(accept.x1, modify.x0);
    for (const FrameRect &b : {cancel, modify, accept})
        EXPECT_GE(b.x1 - b.x0, GM_TRADE_BUTTON_MIN_WIDTH);
    // Partner row on top (gold at the right), the partner cart, the
    // player's row, the player's cart, the buttons: each below the last.
    const FrameRect offer = rect(GM_TRADE_CHILD_PARTNER_OFFER), gold = rect(GM_TRADE_CHILD_GOLD_PARTNER);
    EXPECT_FLOAT_EQ(offer.y1, client.y1);
    EXPECT_FLOAT_EQ(gold.x1, client.x1);
    EXPECT_FLOAT_EQ(gold.y1 - gold.y0, GM_TRADE_ROW_HEIGHT);
    const int32_t order[] = {GM_TRADE_CHILD_PARTNER_OFFER, GM_TRADE_CHILD_CART_PARTNER, GM_TRADE_CHILD_PLAYER_OFFER,
                             GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CHILD_CANCEL};
    // The comparison is strict, so each row must leave some space to the one above it.
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(rect(order[i]).y1, rect(order[i - 1]).y0) << order[i];
    EXPECT_FLOAT_EQ(rect(GM_TRADE_CHILD_CART_PLAYER).x0, client.x0);
    EXPECT_FLOAT_EQ(rect(GM_TRADE_CHILD_GOLD_PLAYER).x1, client.x1);
    // The preferred size holds every row.
    const FrameSize size = FrameGetPreferredSize(dialog, 0, 0);
    // Three buttons side by side need at least 3 times 100, that is 300. The height must hold one
    // slot row for each cart and the two text rows of 14.
    EXPECT_GE(size.w, 3 * GM_TRADE_BUTTON_MIN_WIDTH);
    EXPECT_GE(size.h, 2 * GM_TRADE_CART_SLOT_SIZE.h + 2 * GM_TRADE_ROW_HEIGHT);
}

}  // namespace
