/*
 * Exercises the trader pages from both ends: test code plays the game server, the character and
 * item clients decode its records, and the checks read the page's frames and the records the page
 * sends back. Two helper tests come first in plain values; the VnTraderTest cases then drive one
 * page at a time over a wire, and VnTraderLoopTest runs both pages inside the game view against a
 * server peer. The usual path is to describe items, open the trader, send prices, select, ask for
 * a quote, answer it, then issue or drop the deal. Sent() and Next() keep a read position, so a
 * check sees just what followed the previous read.
 */
#include "ui/game/vendors/vntrader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnprofession.h"

namespace {

using Words = std::vector<uint32_t>;

// The pages on the headless frame system with the packed game forms, the
// real character and item clients, and the game server on a wire that
// keeps what the client sends. Pages open as the server opens them: a
// service description reaches the window through the character client.
class VnTraderTest : public CtlTest {
protected:
    // Ids the fixture's records share: NPC is the trader named before a service, INV the inventory
    // the item records refer to, and PACK the bag in it that Carry fills. A record with another
    // inventory id would not touch the gold or bag set up here.
    static constexpr uint32_t PLAYER = 3, ME = 7, NPC = 21, INV = 60, PACK = 62;

    // The window has to exist before the opener, which takes its id as create parameter, and the
    // forms have to be loaded before a page is built from them.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        // Log() reads from this queue, so it is created before anything in the test can write a
        // line a check wants to find.
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        // The packed forms make a round trip through a file of this fixture's own: fetched into
        // memory, written out, then loaded by path. TearDown removes the file.
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("vntrader");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        // The item client's receive and send tables are added to the wire so that ServerItem
        // records and character records travel over the same connection.
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        window = FrameCreate(parent, 0x20, 72, VnFrameProc, 0, u"Vendor");
        FrameSetRect(window, {100, 100}, {480, 560});
        opener = FrameCreate(parent, 0, 99, OpenerProc, window, nullptr);
    }
    void TearDown() override {
        // Either id can be 0 when an assertion stopped SetUp early, and the window may already be
        // gone because a test destroyed it to check what closing sends.
        for (FrameId f : {window, opener})
            if (f && FrameIsValid(f))
                FrameDestroy(f);
        LogQueueDestroy(m_log);
        // The wire goes before the world, the reverse of the order in which SetUp made them.
        wire.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed one UTF-16 unit to one char, which yields the same name as long as
        // the path is ASCII.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }

    // Stands in for the game view: hands each service description to the
    // window as the view does.
    static int32_t OpenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        // At creation the message points to the create parameter, here the window's id. It is kept
        // as the frame's user data, because later dialog messages carry only the service
        // description.
        if (hdr->msgId == FRAME_MSG_CREATE) {
            FrameSetUserData(hdr->frameId, int32_t(*static_cast<const uintptr_t *>(msg)));
            FrameRegisterMsg(hdr->frameId, UI_MSG_DIALOG);
        } else if (hdr->msgId == UI_MSG_DIALOG && msg) {
            const VnTabDesc desc = VnTabDescFromDialog(*static_cast<const UiDialogRecord *>(msg));
            FrameSendMsg(FrameId(FrameGetUserData(hdr->frameId)), VN_MSG_ADD_PAGE, &desc, nullptr);
            return 1;
        }
        return FrameDefProc(hdr, msg, out);
    }

    // ASSERT_TRUE in a void helper returns from the helper alone. A record that fails to send
    // marks the test as failed, but the test's next line still runs.
    void Server(const CharTestRecord &record) { ASSERT_TRUE(wire->Send(record)); }
    void ServerItem(uint32_t id, std::initializer_list<CharTestValue> values) {
        Server(CharTestEncodeRecv(g_itemRecvDefs, id, values));
    }
    // The server names the trader and describes a trader service.
    FrameId OpenTrader(uint32_t service, uint32_t kind, uint32_t batch) {
        // The trader is named first, then the service is described by its id, the trader kind and
        // the batch size. The opener turns that description into a page, which the loop below then
        // looks for.
        Server(CharTestRecv(197, {NPC}));
        Server(CharTestRecv(206, {service, kind, batch, 0}));
        // Stays 0 when the window holds no page of the wanted class, so callers assert the result
        // before using it. With several pages of that class the last one in depth order is
        // returned.
        FrameId page = 0;
        const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
        for (FrameId f = pages ? FrameGetRelation(pages, FRAME_RELATION_FIRST_DEPTH, 0) : 0; f;
             f = FrameGetRelation(pages, FRAME_RELATION_NEXT_DEPTH, f))
            if (FrameHasClass(f, service == CHAR_TRANSACTION_TRADE_BUY ? VnTradeBuyProc : VnTradeSellProc))
                page = f;
        return page;
    }
    // The trader's price list (stock or lookups) through the character client.
    void ServerPrices(uint32_t service, const Words &items, const Words &prices) {
        // Items and prices are parallel lists, matched by position, and the closing record carries
        // only the service, so both lists have to be sent before it. A price of 0 means none
        // given: {501, 502} with {0, 300} leaves 501 without a price and gives 502 a price of 300.
        Server(CharTestRecv(132, {items}));
        Server(CharTestRecv(217, {prices}));
        Server(CharTestRecv(134, {service}));
    }
    // The record names an item but no service. A page therefore has to tell by the item and its
    // own state whether the quote is meant for it.
    void ServerQuote(uint32_t item, uint32_t price) { Server(CharTestRecv(248, {item, price})); }

    // Makes an item known in three steps: basics, details with the stack's quantity, and
    // profession. The name is text 9000 + id, so item 501 is called by text 9501 and names differ
    // between items. The default profession 11 counts as none.
    static void Item(uint32_t id, uint32_t type, uint32_t flags, uint32_t quantity = 1, uint32_t profession = 11) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, uint8_t(type), 0, 0, 0, 0, flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, TextEncodeId(9000 + id), nullptr, 0));
        ASSERT_TRUE(ItemCliOnProfession(id, uint8_t(profession)));
    }
    // The player's inventory: gold and a pack of 40 slots.
    void Inventory(uint32_t gold) {
        // The inventory is announced first, then its bag, then the gold, since the later records
        // refer to INV. With 0 gold no gold record is sent at all.
        ServerItem(327, {INV, 0});
        ServerItem(322, {INV, 1, 0, PACK, 40, 0});
        if (gold)
            ServerItem(323, {INV, gold});
    }
    // Only places the item in a slot. The tests describe it with Item first, so its type and
    // quantity are known when the sell page filters the bag.
    void Carry(uint32_t item, uint32_t slot) { ServerItem(321, {INV, item, PACK, slot}); }

    // What reached the server since the last call, as words (records are
    // whole words).
    // The wire's decoder leaves what an earlier message put in the slots
    // past a block's count, so only the words the expected record fills
    // (ids, values and counts that are not zero) are compared.
    static std::vector<Words> AsWords(const std::vector<CharTestRecord> &records) {
        std::vector<Words> all;
        for (const CharTestRecord &r : records) {
            Words w(r.size() / 4);
            std::memcpy(w.data(), r.data(), w.size() * 4);
            all.push_back(w);
        }
        return all;
    }
    // Compares the number of messages and their order as well as their words, so one extra record
    // fails the check. That is what lets a lone Cancel in the expected list prove nothing else was
    // sent.
    static void ExpectSent(const std::vector<CharTestRecord> &sent, const std::vector<CharTestRecord> &expected) {
        const std::vector<Words> got = AsWords(sent), want = AsWords(expected);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            size_t n = want[i].size();
            while (n && !want[i][n - 1])
                --n;
            ASSERT_EQ(got[i].size(), want[i].size()) << "message " << i;
            Words masked = got[i];
            // A zero in the expected record blanks the received word at the same place: expecting
            // {5, 0, 9} accepts {5, 7, 9} but not {5, 7, 8}. A field that has to be exactly zero
            // needs a check of its own.
            for (size_t k = 0; k < masked.size(); ++k)
                masked[k] = want[i][k] ? masked[k] : 0;
            (void)n;
            EXPECT_EQ(masked, want[i]) << "message " << i << ": the words the expected record fills";
        }
    }
    // The wire keeps its whole history and m_seen is the index of the first message not yet handed
    // out. A bare Sent() therefore serves to discard what the setup caused, so that the next check
    // starts empty.
    std::vector<CharTestRecord> Sent() {
        std::vector<CharTestRecord> fresh;
        const std::vector<CharTestWire::Message> all = wire->Received();
        for (size_t i = m_seen; i < all.size(); ++i)
            fresh.push_back(all[i].record);
        m_seen = all.size();
        return fresh;
    }
    // Encodes with the character client's send table, the same layout the client uses, so the
    // expected words line up with the received ones.
    static CharTestRecord Expect(uint32_t id, std::initializer_list<CharTestValue> values) {
        return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, values);
    }
    // The fields run service, lookup flag, gold given, items given, gold received, items received.
    // A buyer's item goes in the last list and a seller's in the first. Lookup 1 asks for list
    // prices and 0 for a quote on one batch.
    static CharTestRecord Quote(uint32_t service, uint32_t lookup, const Words &give, const Words &receive) {
        return Expect(83, {service, lookup, 0, give, 0, receive});
    }
    static CharTestRecord Cancel(uint32_t service) { return Expect(82, {service}); }

    static FrameId Child(FrameId page, int32_t code) { return FrameGetChild(page, code); }
    static void Click(FrameId page, int32_t code) {
        const FrameId button = FrameGetChild(page, code);
        ASSERT_TRUE(button);
        // The message below is sent straight to the button, so this check is what makes a click on
        // a switched-off button fail the test.
        ASSERT_TRUE(FrameIsEnabled(button)) << "button " << code << " is off";
        CtlSendMsg70(button);
    }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }
    static bool Shown(FrameId page, int32_t code) { return FrameIsShown(FrameGetChild(page, code)) != 0; }
    // The text of the message box a page shows at a child code.
    static std::u16string BoxText(FrameId page, int32_t code) {
        // Walks from the page's child to the box, its text view and the view's page. Each step
        // tolerates a missing frame, and the returned placeholder names the first link that was
        // absent, which makes a failed comparison readable.
        const FrameId holder = FrameGetChild(page, code);
        const FrameId box = holder ? FrameGetChild(holder, 0) : 0;
        const FrameId view = box ? FrameGetChild(box, DLG_MSG_CODE_TEXT) : 0;
        const FrameId text = view ? CtlViewGetPage(view) : 0;
        if (!text)
            return holder ? box ? u"<no text>" : u"<no box>" : u"<no message box>";
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED, nullptr, &coded);
        // The array may end in a terminating zero, which must not count as text: six units ending
        // in 0 give a string of five. An empty array gives an empty string, because the count is
        // tested before the last unit is read.
        const uint32_t n = coded.Count() && !coded.Ptr()[coded.Count() - 1] ? coded.Count() - 1 : coded.Count();
        return std::u16string(coded.Ptr(), n);
    }
    static FrameId StockList(FrameId page) { return CtlViewGetPage(Child(page, VN_TRADE_BUY_CHILD_LIST)); }
    // The list keys its rows by item id, so the id itself is the selection code.
    static void SelectStock(FrameId page, uint32_t item) { CtlFrameListSelectItem(StockList(page), int32_t(item)); }
    // A click on a picker row, as the player selects an item.
    void Press(FrameId row) { Mouse(row, FRAME_MSG_MOUSE_DOWN, 0, {4, 4}, row, 1); }
    // Reading takes the lines out of the queue, so a call whose result is dropped clears older
    // lines before the step under test.
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId window = 0, opener = 0;
    size_t m_seen = 0;
};

// Needs no frames or wire, only a client world for the item lookups behind the filter.
TEST(VnTradeValues, SellFilterAndProfessionButtons) {
    CharCliTestWorld world;
    // Two modifier words that differ only in the byte at bit 8, the target type: 0x25B00000 for
    // type 0 and 0x25B00500 for type 5. The pair shows that kind 257 looks at that byte and not
    // just at the 603 above it.
    constexpr uint32_t TARGET_0 = 603u << 20, TARGET_5 = (603u << 20) | (5u << 8);
    // Rows come in near pairs so that one property decides each result. Material with flags 0x20
    // is listed for kind 11, while 0x120 is not, so the extra 0x100 alone hides it; the same 0x20
    // that kind 11 requires makes kind 258 refuse the item.
    const struct {
        const char *what;
        uint32_t type, flags, kind;
        bool listed;
        // 0 stands for an item without modifiers; the loop then passes a null list with count 0.
        uint32_t modifier = 0;
    } rows[] = {
        {"scroll for a scroll trader", 14, 0, 14, true},
        {"scroll for a rune trader", 14, 0, 257, false},
        {"kind 31 goods", 31, 0, 31, true},
        {"material kind 11 with flag 0x20", 11, 0x20, 11, true},
        {"material kind 11 without 0x20", 11, 0, 11, false},
        {"material kind 11 that cannot be sold", 11, 0x120, 11, false},
        {"common material for kind 258", 11, 0, 258, true},
        {"rare material for kind 258", 11, 0x20, 258, false},
        {"component for kind 257", 8, 0, 257, true, TARGET_0},
        {"bound component for kind 257", 8, 0x800000, 257, false, TARGET_0},
        {"component of another target type", 8, 0, 257, false, TARGET_5},
        {"component of no target type", 8, 0, 257, false},
        {"kind 12 is no trader kind", 14, 0, 12, false},
    };
    for (const auto &r : rows) {
        // Every row reuses item 500, so the previous row's data has to be cleared before the new
        // type and flags are set.
        ItemCliReset();
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{500, 1000, uint8_t(r.type), 0, 0, 0, 0, r.flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(500, 0, 1, TextEncodeId(9500), r.modifier ? &r.modifier : nullptr,
                                    r.modifier ? 1 : 0));
        EXPECT_EQ(VnTradeSellFilter(500, r.kind) == 0, r.listed) << r.what;
    }
    EXPECT_NE(VnTradeSellFilter(999, 14), 0u) << "an item the client does not know is hidden";

    // Item professions 0 and 11 both count as none and belong to button 0 alone; the last line
    // checks that such an item does not leak into a real profession.
    EXPECT_TRUE(VnTradeProfessionShows(0, 0));
    EXPECT_TRUE(VnTradeProfessionShows(11, 0)) << "profession 0 shows items of none";
    EXPECT_FALSE(VnTradeProfessionShows(3, 0));
    EXPECT_TRUE(VnTradeProfessionShows(3, 3));
    EXPECT_FALSE(VnTradeProfessionShows(0, 3));
}

// Follows one purchase from list to completion and checks the button states at each step, with the
// quote set above the player's gold at first.
TEST_F(VnTraderTest, BuyPageQuotesAndBuysABatchOnLoopback) {
    Inventory(1000);
    Item(501, 14, 0);
    Item(502, 14, 0);
    const FrameId page = OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 14, 5);
    ASSERT_TRUE(page);
    ServerPrices(CHAR_TRANSACTION_TRADE_BUY, {501, 502}, {0, 300});
    const FrameId row = CtlFrameListGetItemFrameId(StockList(page), 501);
    ASSERT_TRUE(row);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row, VN_TRADE_ROW_CHILD_GOLD))) << "no price given";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(StockList(page), 502), VN_TRADE_ROW_CHILD_GOLD)));

    SelectStock(page, 501);
    // Drops what opening the page and selecting the row sent, so the next check covers only the
    // request.
    Sent();
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    ExpectSent(Sent(), {Quote(CHAR_TRANSACTION_TRADE_BUY, 0, {}, {501})});
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE));

    ServerQuote(502, 10);  // another item's quote is ignored
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL));
    ServerQuote(501, 1200);
    EXPECT_TRUE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL));
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE));
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_HELP_QUOTE));
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_BUY)) << "1,000 gold do not cover 1,200";
    // The record adds to the gold held: 1,000 + 200 = 1,200, exactly the quoted price. The page
    // has to follow the gold change while it holds the quote, and an equal amount is enough.
    ServerItem(323, {INV, 200});
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_BUY)) << "the gold now covers the quote";

    Click(page, VN_TRADE_BUY_CHILD_BUY);
    // The buy repeats the quoted 1,200 as gold given and names the item under what is received; no
    // items are given and no gold comes back.
    ExpectSent(Sent(), {Expect(81, {CHAR_TRANSACTION_TRADE_BUY, 1200, Words{}, 0, Words{501}})});
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_BUY)) << "no second buy while one is issued";
    Server(CharTestRecv(205, {CHAR_TRANSACTION_SELL}));  // another page's answer
    EXPECT_TRUE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL));
    Server(CharTestRecv(205, {CHAR_TRANSACTION_TRADE_BUY}));
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, VN_TRADE_ROW_CHILD_GOLD))) << "the row shows the price paid";
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE)) << "idle with the row still selected";
    EXPECT_TRUE(Sent().empty()) << "a finished buy holds no quote to cancel";
}

// Covers the ways a quote ends without a purchase. A request or a held quote must be cancelled on
// the server, while an issued buy has nothing left to cancel.
TEST_F(VnTraderTest, BuyPageDropsHeldQuotesAndSurvivesTheServersErrors) {
    Inventory(5000);
    for (uint32_t id : {501u, 502u, 503u})
        Item(id, 14, 0);
    const FrameId page = OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 14, 1);
    ASSERT_TRUE(page);
    ServerPrices(CHAR_TRANSACTION_TRADE_BUY, {501, 502, 503}, {100, 100, 100});
    Sent();

    // Error 10 while asking: the trader no longer has it.
    SelectStock(page, 501);
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    Server(CharTestRecv(199, {CHAR_TRANSACTION_TRADE_BUY, VN_TRADE_ERROR_GONE}));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(StockList(page), 501)) << "removed from the stock";
    // The second argument picks the wording for the page: 12 is used for the buy page and 13 for
    // the sell page throughout these tests.
    EXPECT_EQ(BoxText(page, VN_TRADE_BUY_CHILD_MSGBOX), TextEncodeId(VnTransactionErrorTextId(10, 12)));
    // The failed request is dropped on the server as well.
    ExpectSent(Sent(), {Quote(CHAR_TRANSACTION_TRADE_BUY, 0, {}, {501}), Cancel(CHAR_TRANSACTION_TRADE_BUY)});

    // Error 10 while a buy is issued comes from the server: logged, shown,
    // and the page is idle again.
    SelectStock(page, 502);
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    ServerQuote(502, 100);
    Click(page, VN_TRADE_BUY_CHILD_BUY);
    // Both records of the past are emptied here, so that the log line and the absence of a cancel
    // below can only come from the error.
    Sent();
    Log();
    Server(CharTestRecv(199, {CHAR_TRANSACTION_TRADE_BUY, VN_TRADE_ERROR_GONE}));
    const std::vector<std::string> lines = Log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("error 10 while a buy was issued") != l.npos; }));
    EXPECT_EQ(BoxText(page, VN_TRADE_BUY_CHILD_MSGBOX), TextEncodeId(VnTransactionErrorTextId(10, 12)));
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL));
    EXPECT_TRUE(Sent().empty()) << "an issued buy holds no quote to cancel";
    // The box must still show the text of error 10; a page that handled error 3 while idle would
    // have replaced it.
    Server(CharTestRecv(199, {CHAR_TRANSACTION_TRADE_BUY, 3}));  // nothing pending: ignored
    EXPECT_EQ(BoxText(page, VN_TRADE_BUY_CHILD_MSGBOX), TextEncodeId(VnTransactionErrorTextId(10, 12)));

    // Another row selected while a quote is held: cancelled, and the new
    // selection may ask again.
    SelectStock(page, 503);
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    ServerQuote(503, 100);
    Sent();
    CtlFrameListClearSelection(StockList(page));
    ExpectSent(Sent(), {Cancel(CHAR_TRANSACTION_TRADE_BUY)});
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE));
    SelectStock(page, 503);
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE));

    // A tab switch while asking cancels; closing while holding cancels.
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    Sent();
    FrameSendMsg(page, VN_MSG_PAGE_SWITCHED, nullptr, nullptr);
    ExpectSent(Sent(), {Cancel(CHAR_TRANSACTION_TRADE_BUY)});
    ServerQuote(503, 100);
    EXPECT_FALSE(Shown(page, VN_TRADE_BUY_CHILD_DETAIL)) << "a late quote is ignored";
    // The click asks again without a new selection, so the tab switch must have returned the page
    // to idle with the row still selected.
    Click(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE);
    ServerQuote(503, 100);
    Sent();
    // Closes the whole window rather than the page, so the cancel has to be sent while the page is
    // being destroyed. TearDown later finds the id invalid and skips it.
    FrameDestroy(window);
    ExpectSent(Sent(), {Cancel(CHAR_TRANSACTION_TRADE_BUY)});
}

TEST_F(VnTraderTest, ProfessionButtonsFilterTheStock) {
    Inventory(0);
    // The professions are 0, 11, 3 and 5: two spellings of none, one that is clicked below, and
    // one that has to stay hidden under both buttons tried.
    Item(601, 8, 0, 1, 0);
    Item(602, 8, 0, 1, 11);
    Item(603, 8, 0, 1, 3);
    Item(604, 8, 0, 1, 5);
    const FrameId page = OpenTrader(CHAR_TRANSACTION_TRADE_BUY, VN_TRADE_KIND_PROFESSION, 1);
    ASSERT_TRUE(page);
    for (uint32_t k = 0; k < VN_TRADE_PROFESSION_BUTTONS; ++k) {
        // 99 is no button's profession, so a button that leaves the message unanswered fails the
        // comparison instead of passing on a leftover value.
        uint32_t profession = 99;
        FrameSendMsg(Child(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + int32_t(k)), VN_PROFESSION_BUTTON_MSG_GET,
                     nullptr, &profession);
        EXPECT_EQ(profession, VN_TRADE_BUTTON_PROFESSION[k]) << "button " << k;
    }
    ServerPrices(CHAR_TRANSACTION_TRADE_BUY, {601, 602, 603, 604}, {1, 1, 1, 1});
    const FrameId list = StockList(page);
    // Collects the shown ids in a fixed order, so the comparisons do not depend on how the list
    // sorts its rows.
    auto shown = [&] {
        Words ids;
        for (uint32_t id : {601u, 602u, 603u, 604u})
            if (CtlFrameListIsItemShown(list, int32_t(id)))
                ids.push_back(id);
        return ids;
    };
    // The controlled character has no profession: the button of none.
    const FrameId none = Child(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + 10);
    uint32_t checked = 0;
    FrameSendMsg(none, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_EQ(shown(), (Words{601, 602})) << "profession 0 shows items of none (0 or 11)";
    CtlSendMsg70(Child(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + 2));  // profession 3
    EXPECT_EQ(shown(), (Words{603}));
}

// The trader is kind 14 with batches of 5, and the bag mixes full stacks, one short stack and one
// item of a type it does not take, so filter, lookup and batch rule are each put to work.
TEST_F(VnTraderTest, SellPageLooksUpPricesInBlocksAndSellsABatch) {
    Inventory(0);
    for (uint32_t i = 0; i < 30; ++i) {
        Item(700 + i, 14, 0, 10);
        Carry(700 + i, i);
    }
    Item(740, 14, 0, 3);  // a stack smaller than the batch
    Carry(740, 30);
    Item(741, 31, 0, 10);  // not what this trader takes
    Carry(741, 31);
    Sent();
    const FrameId page = OpenTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 5);
    ASSERT_TRUE(page);
    const std::vector<CharTestRecord> lookups = Sent();
    Words last16, first15;
    // Builds the expected blocks from slot order. Slots 15 to 30 give 715 to 729 and then 740,
    // which is 16 ids; slots 0 to 14 give 700 to 714, the other 15. Item 741 in slot 31 appears in
    // neither.
    for (uint32_t i = 15; i < 31; ++i)
        last16.push_back(i == 30 ? 740 : 700 + i);
    for (uint32_t i = 0; i < 15; ++i)
        first15.push_back(700 + i);
    ASSERT_EQ(lookups.size(), 2u) << "31 shown items: blocks of 16 and 15, the last added first";
    ExpectSent({lookups[0]}, {Quote(CHAR_TRANSACTION_TRADE_SELL, 1, last16, {})});
    ExpectSent({lookups[1]}, {Quote(CHAR_TRANSACTION_TRADE_SELL, 1, first15, {})});
    const FrameId picker = Child(page, VN_TRADE_SELL_CHILD_INVENTORY);
    FrameId shortRow = 0;
    FrameSendMsg(picker, VN_INV_MSG_GET_ROW, FrameMsgFromValue(740), &shortRow);
    ASSERT_TRUE(shortRow);
    const FrameId quantity = FrameGetChild(shortRow, VN_TRADE_ROW_CHILD_QUANTITY);
    ASSERT_TRUE(quantity);
    EXPECT_TRUE(FrameIsShown(quantity));
    uint32_t argb = 0;
    FrameSendMsg(quantity, CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
    EXPECT_EQ(argb, VN_TRADE_COLOR_SHORT) << "3 in batches of 5";
    // Starts as 1 so that the 0 expected below has to come from the picker's answer.
    uint32_t otherShown = 1;
    FrameSendMsg(picker, VN_INV_MSG_IS_SHOWN, FrameMsgFromValue(741), &otherShown);
    EXPECT_EQ(otherShown, 0u);

    // Answers only two of the looked-up ids. 740 gets price 0, which must show the unknown label,
    // while 700 gets a real price.
    ServerPrices(CHAR_TRANSACTION_TRADE_SELL, {700, 740}, {40, 0});
    FrameId row700 = 0;
    FrameSendMsg(picker, VN_INV_MSG_GET_ROW, FrameMsgFromValue(700), &row700);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row700, VN_TRADE_ROW_CHILD_GOLD)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(shortRow, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN)));

    // The short stack cannot be quoted; a full one can.
    Press(shortRow);
    EXPECT_FALSE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));
    Press(row700);
    EXPECT_TRUE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));
    Click(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE);
    ExpectSent(Sent(), {Quote(CHAR_TRANSACTION_TRADE_SELL, 0, {700}, {})});
    ServerQuote(700, 45);
    EXPECT_TRUE(Shown(page, VN_TRADE_SELL_CHILD_DETAIL));
    Click(page, VN_TRADE_SELL_CHILD_SELL);
    // Mirrors the buy: no gold is given, item 700 is handed over and the quoted 45 is named as the
    // gold to receive.
    ExpectSent(Sent(), {Expect(81, {CHAR_TRANSACTION_TRADE_SELL, 0, Words{700}, 45, Words{}})});
    Server(CharTestRecv(199, {CHAR_TRANSACTION_TRADE_SELL, 6}));
    EXPECT_EQ(BoxText(page, VN_TRADE_SELL_CHILD_MSGBOX), TextEncodeId(VnTransactionErrorTextId(6, 13)));
    EXPECT_FALSE(Shown(page, VN_TRADE_SELL_CHILD_DETAIL));
    // The refusal returns the page to idle with 700 still selected, so another quote can be asked
    // for at once.
    EXPECT_TRUE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));

    // The quoted stack falls below a batch: the quote is dropped and the
    // stack can no longer be quoted.
    Click(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE);
    ServerQuote(700, 45);
    Sent();
    // The record sets the stack's new quantity. 4 is one short of a batch of 5, so the held quote
    // can no longer be carried out.
    ServerItem(316, {700, 4});
    ExpectSent(Sent(), {Cancel(CHAR_TRANSACTION_TRADE_SELL)});
    EXPECT_FALSE(Shown(page, VN_TRADE_SELL_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));
    ServerItem(316, {700, 5});
    EXPECT_TRUE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE)) << "a whole batch again";

    // A sale that took the whole stack: the item leaves the bag, which
    // ends the sale with the purchase sound.
    Click(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE);
    ServerQuote(700, 45);
    Click(page, VN_TRADE_SELL_CHILD_SELL);
    Sent();
    // Sounds are recorded from here on, so it has to exist before the record that ends the sale
    // arrives.
    CSndTestPlays played;
    // No completion record is sent for the sale in this step: the sold item leaving the inventory
    // has to finish it by itself.
    ServerItem(353, {0, 700});
    EXPECT_EQ(played.Take(), std::vector<uint32_t>{VnSoundFileId(VN_SOUND_PURCHASE)});
    EXPECT_FALSE(Shown(page, VN_TRADE_SELL_CHILD_DETAIL));
    EXPECT_TRUE(Sent().empty()) << "a sale holds no quote to cancel";
}

}  // namespace

namespace {

// On loopback: the game-server peer talks to the real character client,
// the game view opens the window on the server's description, and the
// pages' buttons send their messages to the peer.
class VnTraderLoopTest : public GmTestVendor {
protected:
    // Tabs are numbered from 0 without gaps, so the first missing page ends the search. The result
    // is 0 when no tab has the wanted class.
    FrameId TraderPage(FrameProc proc) {
        for (uint32_t code = 0; Page(int32_t(code)); ++code)
            if (FrameHasClass(Page(int32_t(code)), proc))
                return Page(int32_t(code));
        return 0;
    }
    // The server's price list for a service, through the character client.
    void Prices(uint32_t service, const Words &items, const Words &prices) {
        ServerChar(132, {items});
        ServerChar(217, {prices});
        ServerChar(134, {service});
    }
    // The words a message fills: blocks are compared up to their counts.
    static Words Head(const Words &w, size_t n) { return Words(w.begin(), w.begin() + long(std::min(n, w.size()))); }
    // Waits for the peer to receive the next message `id` after those
    // already taken; its words (empty when none arrives in a long while).
    Words Next(uint32_t id) {
        // The client and the peer exchange data over a connection, so arrival has to be waited
        // for. The limit only bounds a failing test, since a message that is already there returns
        // at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Flushed on every round, because a message still queued in the client would never
            // reach the peer while this loop waits for it.
            MsgConnFlush(server->Client().Conn());
            const std::vector<MsgTestPeer::Message> all = server->Peer().Received();
            for (size_t i = m_taken; i < all.size(); ++i) {
                if (all[i].id != id)
                    continue;
                // Moves past the match and also past the messages of other ids before it, which
                // later calls will not see. A wait that finds nothing leaves the position
                // unchanged.
                m_taken = i + 1;
                Words w(all[i].record.size() / 4);
                std::memcpy(w.data(), all[i].record.data(), w.size() * 4);
                return w;
            }
            std::this_thread::yield();
        }
        // Callers assert that the result is not empty before they index into it.
        return {};
    }
    size_t m_taken = 0;
};

// Both pages are open at once with the same trader kind, so each record's service has to reach the
// right page. Batches are 1 for buying and 2 for selling.
TEST_F(VnTraderLoopTest, TheServerOpensBothTraderPagesAndEachAnswerShows) {
    Inventory();
    Carry(801, 14, 10, 4, 0);
    Gold(900);
    Item(811, 14, 10);
    ConnectServer();
    OpenView();
    ServerTalk();
    ServerDescribesTrader(CHAR_TRANSACTION_TRADE_BUY, 14, 1);
    ServerDescribesTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 2);
    ASSERT_TRUE(ViewWindow());
    const FrameId buy = TraderPage(VnTradeBuyProc), sell = TraderPage(VnTradeSellProc);
    ASSERT_TRUE(buy);
    ASSERT_TRUE(sell);
    Words w;
    w = Next(83);
    ASSERT_FALSE(w.empty()) << "the sell page looks up the carried stack's price";
    // Message 83 as words: id, service, lookup, gold given, then the count of items given. Its 16
    // id slots are words 5 to 20, so the looked-up item stands at word 5.
    EXPECT_EQ(Head(w, 5), (Words{83, CHAR_TRANSACTION_TRADE_SELL, 1, 0, 1}));
    EXPECT_EQ(w[5], 801u);

    // Buy: quote, buy, done with the purchase sound.
    Prices(CHAR_TRANSACTION_TRADE_BUY, {811}, {0});
    CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(buy, VN_TRADE_BUY_CHILD_LIST)), 811);
    Press(FrameGetChild(buy, VN_TRADE_BUY_CHILD_REQUEST_QUOTE));
    w = Next(83);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(Head(w, 5), (Words{83, CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0}));
    // The received half starts after the 16 slots of the given block, at 5 + 16 = 21: gold
    // received, count, first item.
    EXPECT_EQ(Head(Words(w.begin() + 21, w.end()), 3), (Words{0, 1, 811}));
    // The quote of 700 is within the 900 gold the player holds, so the buy button has to come on.
    ServerChar(248, {811, 700});
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(buy, VN_TRADE_BUY_CHILD_BUY)));
    Press(FrameGetChild(buy, VN_TRADE_BUY_CHILD_BUY));
    w = Next(81);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(Head(w, 4), (Words{81, CHAR_TRANSACTION_TRADE_BUY, 700, 0}));
    // Message 81 has no lookup word, so its given slots start at word 4 and the received half at 4
    // + 16 = 20, one word earlier than in message 83.
    EXPECT_EQ(Head(Words(w.begin() + 20, w.end()), 3), (Words{0, 1, 811}));
    // Empties what was recorded so far, leaving the purchase sound as the only entry the
    // completion may add.
    Records();
    ServerDone(CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});

    // Sell: a quote for the stack of two batches, then the server's refusal
    // shows its text; a tab switch while the next quote is held drops it.
    Press(FrameGetChild(sell, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));
    w = Next(83);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(Head(w, 6), (Words{83, CHAR_TRANSACTION_TRADE_SELL, 0, 0, 1, 801}));
    ServerChar(248, {801, 25});
    Press(FrameGetChild(sell, VN_TRADE_SELL_CHILD_SELL));
    w = Next(81);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(Head(w, 5), (Words{81, CHAR_TRANSACTION_TRADE_SELL, 0, 1, 801}));
    ASSERT_GT(w.size(), 20u);
    EXPECT_EQ(w[20], 25u) << "the quoted price is the gold received";
    ServerFails(CHAR_TRANSACTION_TRADE_SELL, 11);
    EXPECT_EQ(BoxText(sell, VN_TRADE_SELL_CHILD_MSGBOX), TextId(VnTransactionErrorTextId(11, 13)));
    Press(FrameGetChild(sell, VN_TRADE_SELL_CHILD_REQUEST_QUOTE));
    ServerChar(248, {801, 25});
    SelectTab(0);
    // The second quote request was never taken by a Next(83); waiting for 82 passes over it and
    // stops at the cancel.
    w = Next(82);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(Head(w, 2), (Words{82, CHAR_TRANSACTION_TRADE_SELL}));
}

}  // namespace
