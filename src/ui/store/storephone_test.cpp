/*
 * Drives the phone payment page and its address lookup without a server or a browser. The fixture
 * makes the page under a test parent whose hook hands out a cart, counts submits and records
 * failed quotes, while sent requests and opened addresses are kept as strings to compare. A test
 * opens the page for a store id, chooses a tile when any is offered, feeds in reply 190 and then
 * looks at the form that appears. Requests are drained between steps, so each comparison covers
 * only what the last step sent.
 */
#include "ui/store/storephone.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gctrans.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/store/storecart.h"
#include "ui/store/storereq.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

// Filled by the open procedure set in SetUp. That lambda captures nothing, so it can reach only a
// file-level vector, and SetUp clears it so one test's addresses don't show up in the next.
std::vector<std::string> s_opened;

// The strings are copied without their terminators; the zeroed struct supplies them. Nothing
// checks lengths here, so a text must fit its field, and one that fills it completely arrives with
// no terminator.
GcPhoneQuoteResult Quote(uint32_t error, uint32_t currency, const char16_t *country, const char16_t *textA = u"Alpha",
                         const char16_t *textB = u"Beta") {
    GcPhoneQuoteResult r{};
    r.error = error;
    r.value = currency;
    r.amount = 2.5f;
    std::memcpy(r.text4, country, std::char_traits<char16_t>::length(country) * 2);
    std::memcpy(r.text20, textA, std::char_traits<char16_t>::length(textA) * 2);
    std::memcpy(r.text16, textB, std::char_traits<char16_t>::length(textB) * 2);
    return r;
}

// The buffer starts as "x" so that a lookup which returns false but leaves the buffer alone is
// caught: found would be false while buffer[0] is still set, and the comparison fails. An empty
// result therefore means there is no page.
std::string Address(StorePhoneLink link, uint32_t storeId, uint32_t variant, uint32_t country) {
    char buffer[128] = "x";
    const bool found = StorePhoneProviderAddress(link, storeId, variant, country, buffer, sizeof(buffer));
    EXPECT_EQ(found, buffer[0] != 0);
    return buffer;
}

// Covers both ends of the row for ids 37 to 42 and the ids just outside it, 36 and 43. With
// country 1 both variants of that row share one page (942), while with country 0 they differ: 922
// for variant 0 and 912 for variant 1. The largest uint32_t makes sure a huge id finds no row.
TEST(StorePhoneAddressTest, EachStoreIdVariantAndCountryHasItsProviderPage) {
    const std::string host = "https://paywin.kestrune.example";
    struct Case {
        StorePhoneLink link;
        uint32_t storeId, variant, country;
        std::string want;
    };
    const Case cases[] = {
        // A buy-now store id of 37 to 42 with "DE" named: entry 16.
        {STORE_PHONE_LINK_TERMS, 37, 0, 1, host + "/terms.aspx?PaywinID=942&langID=2"},
        {STORE_PHONE_LINK_TERMS, 42, 1, 1, host + "/terms.aspx?PaywinID=942&langID=2"},
        {STORE_PHONE_LINK_PRIVACY, 40, 0, 0, host + "/privacy.aspx?PaywinID=922"},
        {STORE_PHONE_LINK_SUPPORT, 40, 1, 0, host + "/support.aspx?PaywinID=912"},
        {STORE_PHONE_LINK_TERMS, 19, 0, 0, host + "/terms.aspx?PaywinID=921"},
        {STORE_PHONE_LINK_TERMS, 19, 1, 0, host + "/terms.aspx?PaywinID=911"},
        {STORE_PHONE_LINK_TERMS, 53, 1, 1, host + "/terms.aspx?PaywinID=2131&langID=2"},
        {STORE_PHONE_LINK_TERMS, 55, 1, 0, host + "/terms.aspx?PaywinID=2102"},
        // Entries 2-7 and ids without a row have no page.
        {STORE_PHONE_LINK_TERMS, 55, 0, 0, ""},
        {STORE_PHONE_LINK_PRIVACY, 53, 0, 0, ""},
        {STORE_PHONE_LINK_TERMS, 36, 0, 1, ""},
        {STORE_PHONE_LINK_TERMS, 43, 1, 0, ""},
        {STORE_PHONE_LINK_TERMS, 0xFFFFFFFFu, 0, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Address(c.link, c.storeId, c.variant, c.country), c.want)
            << "id " << c.storeId << " variant " << c.variant << " country " << c.country;
}

// Tries ids 0 to 99 with both variants and both countries, skipping combinations without a page.
// Links open only if the web address check accepts them, so a new table entry it refuses fails
// here.
TEST(StorePhoneAddressTest, EveryAddressOpensThroughTheWebAllowList) {
    for (uint32_t id = 0; id < 100; ++id) {
        for (uint32_t v = 0; v < 2; ++v) {
            for (uint32_t c = 0; c < 2; ++c) {
                const std::string a = Address(STORE_PHONE_LINK_SUPPORT, id, v, c);
                if (!a.empty()) {
                    EXPECT_TRUE(UrlIsWebAddress(a.c_str())) << a;
                }
            }
        }
    }
}

// Tests using this fixture share one cart and one current page. The hook compares against both
// parent and page, so a page has to be made through Open for its failures to be recorded.
class StorePhoneTest : public ActDlgTest {
protected:
    // The base set-up must run first: the hook installed below wraps the one found at that point,
    // and parent must already exist to be registered.
    void SetUp() override {
        ActDlgTest::SetUp();
        // Earlier catalogues leave their prices: none is offered but what a test offers.
        StoreTestClearPrices();
        TimeSetContext(0x01DC000000000000ull, 1);
        s_opened.clear();
        UrlSetOpenProc([](const char *address) { s_opened.push_back(address); });
        cart.Init();
        cart.currency = 1;
        auto inner = FrameTestGetClass(0).hook;
        // The cart request is answered here and goes no further. Submits and notifications are
        // only noted and then passed to the inner hook, so the base fixture's own recording still
        // works.
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->frameId == parent && hdr->msgId == STORE_MSG_GET_CART) {
                if (out)
                    *static_cast<StoreShopCart **>(out) = &cart;
                return 0;
            }
            if (hdr->frameId == parent && hdr->msgId == STORE_MSG_PHONE_SUBMIT)
                ++submits;
            // The failed reply lives only while the notification runs.
            if (hdr->frameId == parent && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                // For notification 6, param1 carries a pointer to the reply, so its error is
                // copied out at once instead of keeping the pointer.
                const auto *n = static_cast<const FrameMsgNotify *>(msg);
                if (n->childId == page && n->notifyCode == 6 && n->param1)
                    failures.push_back(reinterpret_cast<const GcPhoneQuoteResult *>(n->param1)->error);
            }
            return inner(hdr, msg, out);
        };
        FrameRegisterMsg(parent, STORE_MSG_PHONE_SUBMIT);
    }
    // The offers and the open procedure are set outside the fixture object and would carry over
    // into later tests, so both are reset before the base tears down.
    void TearDown() override {
        StoreTestSetOffered(nullptr);
        UrlSetOpenProc(nullptr);
        ActDlgTest::TearDown();
    }
    // The store id goes into the cart before the page is made, because with no tiles offered the
    // page asks for its quote while it is being created. The field is written directly; SetBuyNow
    // is left to the test that checks how an open page reacts to a change.
    FrameId Open(uint32_t storeId) {
        cart.buyNowItem = storeId;
        page = Make(StorePhonePageProc, 0, {0, 0, 800, 600}, 0, 14);
        return page;
    }
    // The recorded form of a quote request. The flag is 1 for tile 0 and 0 for option 1, which is
    // also the option quoted when nothing is offered.
    static std::string QuoteLine(uint32_t storeId, uint32_t flag) {
        return "GcApiStorePhoneQuote(" + std::to_string(StoreProductCode(storeId)) + ", " + std::to_string(flag) + ")";
    }
    // A byte count below the struct size delivers a truncated reply, which is how the short reply
    // case is made.
    static void Reply(const GcPhoneQuoteResult &r, uint32_t bytes = sizeof(GcPhoneQuoteResult)) {
        ActTestReply(190, &r, bytes);
    }
    FrameId Form(int32_t code) const { return FrameGetChild(page, code); }
    FrameId FormChild(int32_t form, int32_t code) const { return FrameGetChild(Form(form), code); }
    // Drops the trailing terminator when the array counts it, so four stored characters "ABC\0"
    // compare as the three of "ABC". The count is tested before Top, so an empty array gives an
    // empty string.
    std::u16string Coded(FrameId f) const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(f, &coded);
        return std::u16string(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }

    // The hook gives out this object's address, so it has to outlive the page; as a member it
    // lasts until after TearDown.
    StoreShopCart cart;
    FrameId page = 0;
    int submits = 0;
    std::vector<uint32_t> failures;
};

// With no choice to make, the page goes straight to option 1. While the quote is pending the page
// is disabled and has a wait child; the reply must undo both and show form 1.
TEST_F(StorePhoneTest, WithNothingOfferedTheTilesHideAndOptionOneIsQuotedAtOnce) {
    Open(40);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{QuoteLine(40, 0)});
    EXPECT_FALSE(FrameIsShown(Form(STORE_PHONE_TILE_0)));
    EXPECT_FALSE(FrameIsShown(Form(STORE_PHONE_TILE_1)));
    EXPECT_FALSE(FrameIsEnabled(page));
    EXPECT_NE(Form(STORE_PHONE_WAIT), 0);

    Reply(Quote(0, 1, u"DE"));
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_EQ(Form(STORE_PHONE_WAIT), 0);
    EXPECT_TRUE(FrameIsShown(Form(STORE_PHONE_FORM_1)));
    // Variant 1 shows provider text A in text 77599, no help link, no badge.
    EXPECT_EQ(Coded(FormChild(STORE_PHONE_FORM_1, STORE_PHONE_FORM_PROVIDER)),
              std::u16string(TextEncode(77599, TEXT_PARAM_STR1, u"Alpha", 0u)));
    EXPECT_FALSE(FrameIsShown(FormChild(STORE_PHONE_FORM_1, STORE_PHONE_FORM_HELP_LINK)));
    EXPECT_FALSE(FrameIsShown(FormChild(STORE_PHONE_FORM_1, STORE_PHONE_FORM_BADGE)));
    EXPECT_TRUE(Codes().empty());
}

// With tiles on offer nothing is requested until one is chosen. Pressing the chosen tile again
// must not send a second quote request.
TEST_F(StorePhoneTest, OfferedTilesShowAndASecondClickOnTheChosenTileSendsNothing) {
    bool offered[STORE_IDS] = {};
    offered[19] = true;
    StoreTestSetOffered(offered);
    Open(19);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(FrameIsShown(Form(STORE_PHONE_TILE_0)));
    EXPECT_TRUE(FrameIsShown(Form(STORE_PHONE_TILE_1)));

    // A press of the first button on a tile chooses it; other buttons do not.
    Mouse(Form(STORE_PHONE_TILE_0), FRAME_MSG_MOUSE_DOWN, 1, {0.5f, 0.5f}, Form(STORE_PHONE_TILE_0));
    EXPECT_TRUE(TakeRequests().empty());
    Mouse(Form(STORE_PHONE_TILE_0), FRAME_MSG_MOUSE_DOWN, 0, {0.5f, 0.5f}, Form(STORE_PHONE_TILE_0));
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{QuoteLine(19, 1)});
    Mouse(Form(STORE_PHONE_TILE_0), FRAME_MSG_MOUSE_DOWN, 0, {0.5f, 0.5f}, Form(STORE_PHONE_TILE_0));
    EXPECT_TRUE(TakeRequests().empty());
    // Notification 6 from a tile asks the page whether that tile is the chosen one, with the
    // answer written through param1. Starting from 9, which is neither answer, proves that both
    // values were written.
    uint32_t chosen[2] = {9, 9};
    FrameNotifyParent(Form(STORE_PHONE_TILE_0), 6, reinterpret_cast<intptr_t>(&chosen[0]), 0);
    FrameNotifyParent(Form(STORE_PHONE_TILE_1), 6, reinterpret_cast<intptr_t>(&chosen[1]), 0);
    EXPECT_EQ(chosen[0], 1u);
    EXPECT_EQ(chosen[1], 0u);

    // Variant 0 with "GB": provider text B, help link and badge.
    Reply(Quote(0, 0, u"GB"));
    EXPECT_TRUE(FrameIsShown(Form(STORE_PHONE_FORM_0)));
    EXPECT_EQ(Coded(FormChild(STORE_PHONE_FORM_0, STORE_PHONE_FORM_PROVIDER)),
              std::u16string(TextEncode(63045, TEXT_PARAM_STR1, u"Beta", 0u)));
    EXPECT_TRUE(FrameIsShown(FormChild(STORE_PHONE_FORM_0, STORE_PHONE_FORM_HELP_LINK)));
    EXPECT_TRUE(FrameIsShown(FormChild(STORE_PHONE_FORM_0, STORE_PHONE_FORM_BADGE)));
}

// An error reply keeps its own code, 173, while a reply that fails the check is reported as
// STORE_ERROR_MALFORMED. NET_SHOP_CURS is the first currency out of range, and 8 bytes is too
// short for the struct. In each case the page must be enabled again afterwards.
TEST_F(StorePhoneTest, FailedQuotesGoToTheWindowAsNotificationSix) {
    struct Case {
        const char *what;
        GcPhoneQuoteResult reply;
        uint32_t bytes;
        uint32_t error;
    };
    const Case cases[] = {
        {"error reply", Quote(173, 0, u"GB"), 92, 173},
        {"currency 4", Quote(0, NET_SHOP_CURS, u"GB"), 92, STORE_ERROR_MALFORMED},
        {"currency 0xFFFFFFFF", Quote(0, 0xFFFFFFFFu, u"DE"), 92, STORE_ERROR_MALFORMED},
        {"short reply", Quote(0, 0, u"GB"), 8, STORE_ERROR_MALFORMED},
    };
    for (const Case &c : cases) {
        Open(40);
        TakeRequests();
        // Anything noted while the page was opening is discarded, so the count of one below
        // belongs to the reply alone.
        notices.clear();
        Reply(c.reply, c.bytes);
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].code, 6) << c.what;
        EXPECT_EQ(failures, std::vector<uint32_t>{c.error}) << c.what;
        EXPECT_TRUE(FrameIsEnabled(page)) << c.what;
        failures.clear();
        FrameDestroy(page);
    }
}

// The country outlives a single reply: "DE" gives page 942, "FR" leaves it there, and "GB" moves
// form 1 to 912. The later replies arrive without a new request and still update the form's links.
TEST_F(StorePhoneTest, TheTermsLinkOpensTheEntryOfTheLastNamedCountry) {
    Open(38);
    TakeRequests();
    Reply(Quote(0, 1, u"DE"));
    const FrameId form = Form(STORE_PHONE_FORM_1);
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_TERMS), 7, 1, 0);
    // A reply naming neither "GB" nor "DE" keeps the country.
    Reply(Quote(0, 1, u"FR"));
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_TERMS), 7, 1, 0);
    Reply(Quote(0, 1, u"GB"));
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_PRIVACY), 7, 1, 0);
    EXPECT_EQ(s_opened, (std::vector<std::string>{"https://paywin.kestrune.example/terms.aspx?PaywinID=942&langID=2",
                                                  "https://paywin.kestrune.example/terms.aspx?PaywinID=942&langID=2",
                                                  "https://paywin.kestrune.example/privacy.aspx?PaywinID=912"}));
}

// Whether a link shows depends on store id, variant and country together, so id 55 is tried in
// three combinations. For tile 0 it has no page with "GB" but gains one with "DE".
TEST_F(StorePhoneTest, LinksWithoutAnAddressAreHidden) {
    bool offered[STORE_IDS] = {};
    offered[55] = offered[60] = true;
    StoreTestSetOffered(offered);
    struct Case {
        uint32_t storeId;
        int32_t tile;
        const char16_t *country;
        bool shown;
    };
    // 55 has entries only for variant 1 or "DE"; 60 has no row at all.
    for (const Case &c : {Case{55, 0, u"GB", false}, Case{55, 1, u"GB", true}, Case{55, 0, u"DE", true},
                          Case{60, 1, u"DE", false}}) {
        Open(c.storeId);
        FrameNotifyParent(Form(c.tile), 7, 0, 0);
        Reply(Quote(0, 1, c.country));
        const int32_t form = c.tile == 0 ? STORE_PHONE_FORM_0 : STORE_PHONE_FORM_1;
        for (int32_t link : {STORE_PHONE_FORM_TERMS, STORE_PHONE_FORM_PRIVACY, STORE_PHONE_FORM_SUPPORT}) {
            EXPECT_EQ(FrameIsShown(FormChild(form, link)) != 0, c.shown) << c.storeId << " tile " << c.tile;
            // The click is sent even to a hidden link, which must then open nothing. Three visible
            // links therefore give three addresses, and hidden ones give none.
            FrameNotifyParent(FormChild(form, link), 7, 1, 0);
        }
        EXPECT_EQ(s_opened.size(), c.shown ? 3u : 0u) << c.storeId;
        s_opened.clear();
        FrameDestroy(page);
    }
}

// Follows one payment from typing to result. Send is enabled only while the number field holds
// text, and both are disabled once the payment is sent, which prevents a second one while the
// first is pending.
TEST_F(StorePhoneTest, SendIsEnabledByANumberAndSendsThePhonePayment) {
    Open(40);
    TakeRequests();
    Reply(Quote(0, 1, u"GB"));
    const FrameId form = Form(STORE_PHONE_FORM_1);
    const FrameId send = FrameGetChild(form, STORE_PHONE_FORM_SEND);
    const FrameId number = FrameGetChild(form, STORE_PHONE_FORM_NUMBER);
    EXPECT_FALSE(FrameIsEnabled(send));
    EXPECT_TRUE(FrameTestStyles(number, CTL_EDIT_STYLE_NUMERIC));
    // Text set as typing does: the edit tells its parent.
    auto type = [&](const char16_t *text) {
        CtlEditSetText(number, text);
        FrameNotifyParent(number, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    };
    type(u"0123456789");
    EXPECT_TRUE(FrameIsEnabled(send));
    type(u"");
    EXPECT_FALSE(FrameIsEnabled(send));
    type(u"0123456789");
    FrameNotifyParent(send, 6, 0, 0);
    EXPECT_EQ(submits, 1);
    EXPECT_FALSE(FrameIsEnabled(send));
    EXPECT_FALSE(FrameIsEnabled(number));
    // The number travels as text, so its leading zero has to survive into the request.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStorePhonePayment(" +
                                                       std::to_string(StoreProductCode(40)) + ", 0123456789, 0)"});
    // A purchase result resets the field.
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    // After the result the field is usable but empty, so Send stays disabled until a number is
    // typed again.
    EXPECT_TRUE(FrameIsEnabled(number));
    EXPECT_EQ(CtlEditGetTextLength(number), 0u);
    EXPECT_FALSE(FrameIsEnabled(send));
}

// A second click on the link must leave the existing popup in place, which the unchanged frame id
// shows. Texts A and B differ here, so the check also proves that the popup of form 0 uses text B.
TEST_F(StorePhoneTest, TheHelpLinkOpensOnePopupWithTheProviderText) {
    bool offered[STORE_IDS] = {};
    offered[40] = true;
    StoreTestSetOffered(offered);
    Open(40);
    FrameNotifyParent(Form(STORE_PHONE_TILE_0), 7, 0, 0);
    Reply(Quote(0, 1, u"GB", u"A", u"Provider"));
    const FrameId form = Form(STORE_PHONE_FORM_0);
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_HELP_LINK), 7, 1, 0);
    const FrameId help = FrameGetChild(form, STORE_PHONE_FORM_HELP);
    ASSERT_NE(help, 0);
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_HELP_LINK), 7, 1, 0);
    EXPECT_EQ(FrameGetChild(form, STORE_PHONE_FORM_HELP), help);
    EXPECT_EQ(Coded(FrameGetChild(help, 7)), std::u16string(TextEncode(63377, TEXT_PARAM_STR1, u"Provider", 0u)));
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NE(FrameGetChild(help, i), 0) << i;
}

// SetBuyNow on an open page must trigger a fresh quote for the new id. Nothing is offered here, so
// the request for 19 again goes out at once with flag 0.
TEST_F(StorePhoneTest, ANewBuyNowItemSetsThePageUpAgain) {
    Open(40);
    TakeRequests();
    Reply(Quote(0, 1, u"GB"));
    cart.SetBuyNow(19);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{QuoteLine(19, 0)});
}

// Sizes are checked first, then positions. Positions need a render step and a layout update
// beforehand, because the elements move towards their places on smoothing records.
TEST_F(StorePhoneTest, FormsAndTilesMeasureAndPlaceTheirParts) {
    bool offered[STORE_IDS] = {};
    offered[40] = true;
    StoreTestSetOffered(offered);
    Open(40);
    FrameNotifyParent(Form(STORE_PHONE_TILE_0), 7, 0, 0);
    Reply(Quote(0, 1, u"GB", u"A", u"Provider"));
    const FrameId form = Form(STORE_PHONE_FORM_0);
    // Measured without the panel's insets, which the frame adds.
    const FrameRect insets = FrameGetInsets(form);
    const FrameSize size = FrameGetPreferredSize(form, 1000, 1000);
    EXPECT_EQ(size.w - insets.x0 - insets.x1, 575);
    EXPECT_EQ(size.h - insets.y0 - insets.y1, 406);
    const FrameRect tileInsets = FrameGetInsets(Form(STORE_PHONE_TILE_0));
    const FrameSize tile = FrameGetPreferredSize(Form(STORE_PHONE_TILE_0), 1000, 1000);
    EXPECT_EQ(tile.w - tileInsets.x0 - tileInsets.x1, 128);
    EXPECT_GT(tile.h, 128);
    // A render step moves the elements to their records.
    const FrameMsgRenderBegin step{0.05f};
    Send(page, FRAME_MSG_RENDER_BEGIN, &step);
    Update();
    // Inside the panel's insets.
    const FrameRect r = FrameGetClientRect(form);
    EXPECT_NEAR(r.x1 - r.x0, 575, 0.5f);
    // Allows half a unit for rounding on each side, and requires a positive width so that a
    // collapsed child doesn't count as placed.
    auto inside = [&](int32_t code) {
        const FrameRect c = FrameGetFrameRect(FrameGetChild(form, code));
        return c.x0 >= r.x0 - 0.5f && c.x1 <= r.x1 + 0.5f && c.y0 >= r.y0 - 0.5f && c.y1 <= r.y1 + 0.5f &&
               c.x1 > c.x0;
    };
    for (int32_t code : {STORE_PHONE_FORM_LOGO, STORE_PHONE_FORM_PICTURE, STORE_PHONE_FORM_NUMBER,
                         STORE_PHONE_FORM_SEND, STORE_PHONE_FORM_BADGE})
        EXPECT_TRUE(inside(code)) << code;
    // The logo at the top left, the links along the bottom.
    const FrameRect logo = FrameGetFrameRect(FrameGetChild(form, STORE_PHONE_FORM_LOGO));
    EXPECT_NEAR(logo.x0 - r.x0, 25, 0.5f);
    // The y axis runs upward, so the top edge is y1: the logo sits 25 below the top of the form,
    // and the support link further down sits 25 above y0, the bottom.
    EXPECT_NEAR(r.y1 - logo.y1, 25, 0.5f);
    const FrameRect support = FrameGetFrameRect(FrameGetChild(form, STORE_PHONE_FORM_SUPPORT));
    EXPECT_NEAR(support.y0 - r.y0, 25, 0.5f);
}

TEST_F(StorePhoneTest, ControlCharactersOfAProviderTextAreDropped) {
    Open(40);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01B"
    // would be the single character 0x1B, and "\x03C" would be "<". Split, the text has five
    // characters, of which the two control characters must vanish to leave "ABC".
    Reply(Quote(0, 1, u"GB", u"A\x01" u"B\x03" u"C"));
    EXPECT_EQ(Coded(FormChild(STORE_PHONE_FORM_1, STORE_PHONE_FORM_PROVIDER)),
              std::u16string(TextEncode(77599, TEXT_PARAM_STR1, u"ABC", 0u)));
}

}  // namespace
