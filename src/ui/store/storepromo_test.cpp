/*
 * Checks the promotion page on the control fixture: which text id each currency gets, which
 * children and classes the page builds, which press ends it and where its parts lie. The page is
 * opened against a test store host whose cart supplies the currency, so that is set before the
 * page is made. Layout tests call Update first and then compare frame placements with a design
 * grid 1024 units wide. Heights count up from the bottom, so a distance from the top is subtracted
 * from the client height.
 */
#include "ui/store/storepromo.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/store/storectl.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/testsupport/storetesthost.h"

namespace {

// Turns the placement's corner and size into edges, so tests can compare right and top edges
// directly.
FrameRect RectOf(FrameId frame) {
    FramePoint at{};
    FrameSize size{};
    FrameGetPlacement(frame, &at, &size, nullptr, nullptr);
    return {at.x, at.y, at.x + size.w, at.y + size.h};
}

FrameSize ClientSize(FrameId frame) {
    const FrameRect c = FrameGetClientRect(frame);
    return {c.x1 - c.x0, c.y1 - c.y0};
}

// The string holds the text in its coded form, so it is compared with TextEncodeId and not with
// readable words. An empty array gives an empty string and its pointer is not read.
std::u16string Coded(FrameId text) {
    TArray<char16_t> chars;
    FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &chars);
    return chars.Count() ? std::u16string(chars.Ptr()) : std::u16string();
}

TEST(StorePromoTexts, PriceTextsFollowTheCurrency) {
    struct Case {
        uint32_t currency;
        uint32_t price;  // child 7
        uint32_t offer;  // child 13
    };
    // Currencies 0 and 1 share a column; 2 and 3 are one and two ids further on, as in 75240,
    // 75241, 75242.
    for (const Case &c : {Case{0, 75240, 63731}, Case{1, 75240, 63731}, Case{2, 75241, 63732}, Case{3, 75242, 63733}}) {
        EXPECT_EQ(StorePromoTextId(7, c.currency), c.price) << c.currency;
        EXPECT_EQ(StorePromoTextId(13, c.currency), c.offer) << c.currency;
        // Child 6 keeps one id whatever the currency.
        EXPECT_EQ(StorePromoTextId(6, c.currency), 75236u);
    }
    // Text children run from 5 to 16, so 4 and 17 are the nearest codes without a text and give 0.
    EXPECT_EQ(StorePromoTextId(4, 0), 0u);
    EXPECT_EQ(StorePromoTextId(17, 0), 0u);
    EXPECT_EQ(StorePromoTextId(7, 9), 75240u);  // out of range: logged, the first column
}

class StorePromoTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        StoreTestHostCreate(parent, &host);
    }
    // The currency goes into the host's cart before the page is created, because the tests read
    // the texts straight after creation.
    FrameId Open(uint32_t currency) {
        host.cart.currency = currency;
        return Make(StorePromoPageProc, 0, {0, 0, 1024, 600});
    }
    StoreTestHost host;
};

TEST_F(StorePromoTest, CreatesPicturesTextsAndClasses) {
    const FrameId page = Open(2);
    for (int32_t code = 0; code <= 16; ++code)
        EXPECT_NE(FrameGetChild(page, code), 0) << code;
    EXPECT_EQ(Coded(FrameGetChild(page, 7)), std::u16string(TextEncodeId(75241)));
    EXPECT_EQ(Coded(FrameGetChild(page, 13)), std::u16string(TextEncodeId(63732)));
    EXPECT_TRUE(FrameHasClass(page, StorePanelFrameProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, STORE_PROMO_CHILD_CONTINUE), StoreHoverHighlightProc));
    for (int32_t code : {14, 16})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(page, code), StorePromoUnderlayProc)) << code;
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(page, 5), 0x24300));
}

TEST_F(StorePromoTest, OnlyAFirstButtonPressInTheContinueAreaEndsThePromotion) {
    const FrameId page = Open(0);
    Update();
    const FrameRect area = RectOf(FrameGetChild(page, STORE_PROMO_CHILD_CONTINUE));
    const FrameSize client = ClientSize(page);
    // Pixels per design unit: 1 when the client area is 1024 wide, 0.5 at 512.
    const float s = client.w / 1024;
    EXPECT_FLOAT_EQ(area.x0, 720 * s);
    EXPECT_FLOAT_EQ(area.y0, client.h - 213 * s);
    EXPECT_FLOAT_EQ(area.x1 - area.x0, 220 * s);
    struct Case {
        uint32_t button;
        FramePoint at;
        bool ends;
    };
    // The area is half-open: a press on x0, y0 counts, one on x1 or y1 does not. The last case
    // lies inside but uses another button.
    for (const Case &c : {Case{0, {area.x0, area.y0}, true}, Case{0, {area.x1, area.y0 + 1}, false},
                          Case{0, {area.x0 + 1, area.y1}, false}, Case{0, {10, 10}, false},
                          Case{1, {area.x0 + 1, area.y0 + 1}, false}}) {
        // Cleared for each press, so a notice from the case before cannot count for this one.
        notices.clear();
        Mouse(page, FRAME_MSG_MOUSE_DOWN, c.button, c.at, page);
        EXPECT_EQ(Codes(), c.ends ? std::vector<int32_t>{6} : std::vector<int32_t>{})
            << c.button << " at " << c.at.x << ", " << c.at.y;
    }
}

TEST_F(StorePromoTest, LaysOutOnTheDesignGrid) {
    const FrameId page = Open(0);
    Update();
    // Two units are in play: s scales the parts on the banner with the width, while L, half the
    // font height, spaces the parts below it.
    const float L = FrameGetFontHeight(page) * 0.5f;
    const FrameSize client = ClientSize(page);
    const float W = client.w, H = client.h, s = W / 1024;
    const FrameRect headline = RectOf(FrameGetChild(page, 6));
    EXPECT_FLOAT_EQ(headline.x0, 28 * s);
    EXPECT_FLOAT_EQ(headline.y1, H - 150 * s);
    EXPECT_LE(headline.x1 - headline.x0, 364 * s);
    const FrameRect price = RectOf(FrameGetChild(page, 7));
    EXPECT_FLOAT_EQ(price.x0, 675 * s);
    EXPECT_FLOAT_EQ(price.y1, H - 40 * s);
    // Below banner and band: child 12 at the top left, the picture square at
    // the right, the bullets beside their texts.
    const FrameRect intro = RectOf(FrameGetChild(page, 12));
    EXPECT_FLOAT_EQ(intro.x0, 2 * L);
    // At W = 1024 the banner takes 256 and the band 24, so the top of child 12 lies 280 + 2 * L
    // below the top of the page.
    EXPECT_FLOAT_EQ(intro.y1, H - W * 256 / 1024 - W * 24 / 1024 - 2 * L);
    const FrameRect picture = RectOf(FrameGetChild(page, 0));
    EXPECT_FLOAT_EQ(picture.x1, W - L);
    EXPECT_FLOAT_EQ(picture.x1 - picture.x0, picture.y1 - picture.y0);
    const FrameRect footer = RectOf(FrameGetChild(page, 16));
    EXPECT_FLOAT_EQ(footer.y0, L);
    // Bullet i belongs to text i + 7, so 1 goes with 8 and 4 with 11; each pair shares a vertical
    // centre.
    for (int32_t i = 1; i <= 4; ++i) {
        const FrameRect bullet = RectOf(FrameGetChild(page, i));
        const FrameRect text = RectOf(FrameGetChild(page, i + 7));
        EXPECT_FLOAT_EQ(bullet.x0, 2 * L) << i;
        EXPECT_FLOAT_EQ(text.x0, bullet.x1 + L) << i;
        EXPECT_FLOAT_EQ((bullet.y0 + bullet.y1) / 2, (text.y0 + text.y1) / 2) << i;
    }
    const FrameRect offer = RectOf(FrameGetChild(page, 13));
    const FrameRect note = RectOf(FrameGetChild(page, 14));
    EXPECT_FLOAT_EQ(note.y1, offer.y0 - L);
}

TEST_F(StorePromoTest, MeasuresAtMost1024WideOnAWideScreen) {
    const FrameId page = Open(0);
    const FrameRect insets = FrameGetInsets(page);
    FrameSetUiMetrics(1400, 900, 1);
    Update();
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    ASSERT_FLOAT_EQ(root.w, 1400);
    // Offered far more room than it needs, the page still asks for 1024 plus its insets, not the
    // 1400 of the root.
    const FrameSize s = FrameGetPreferredSize(page, 5000, 5000);
    EXPECT_FLOAT_EQ(s.w - insets.x0 - insets.x1, 1024);
    EXPECT_GT(s.h, s.w * 280 / 1024);
    // The metrics belong to no single page, so they are set back for the tests that follow.
    FrameSetUiMetrics(1024, 768, 1);
}

}  // namespace
