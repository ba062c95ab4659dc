#include "ksauthdemo/authdemocraft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclicmd.h"
#include "char/cli/charclidialog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constitembook.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"

namespace {

// The item client's notices of the crafts, in order: the salvage's offer
// {value, item, three offered} and close, the book's opening {item,
// sound}; the dialog's service descriptions {kind, value} and answers
// {service[, error]}.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_heard;

int32_t HeardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const auto *w = static_cast<const uint32_t *>(msg);
    switch (hdr->msgId) {
    case UI_MSG_ITEM_NOTICE_359:
        s_heard.push_back({hdr->msgId, {w[0], w[1], w[2], w[3], w[4]}});
        break;
    case UI_MSG_ITEM_NOTICE_360:
        s_heard.push_back({hdr->msgId, {}});
        break;
    case UI_MSG_ITEM_BOOK_OPEN:
        s_heard.push_back({hdr->msgId, {w[0], w[1]}});
        break;
    case UI_MSG_DIALOG: {
        const auto *r = static_cast<const UiDialogRecord *>(msg);
        s_heard.push_back({hdr->msgId, {uint32_t(r->kind), uint32_t(r->value)}});
        break;
    }
    case UI_MSG_DIALOG_B4:
        s_heard.push_back({hdr->msgId, {w[0], w[1]}});
        break;
    case UI_MSG_DIALOG_B9:
        s_heard.push_back({hdr->msgId, {w[0]}});
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The real character and item clients of one player against the demo's
// crafts: what the client sends goes to the crafts, their answers to it.
class AuthDemoCraftTest : public testing::Test {
protected:
    void SetUp() override {
        s_heard.clear();
        world.EnterControlled(AUTH_DEMO_AGENT, AUTH_DEMO_PLAYER);
        CharCliDialogClear();
        CharCliDialogInstall();
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        frame = FrameCreate(0, 0, 0, HeardProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_ITEM_NOTICE_359, UI_MSG_ITEM_NOTICE_360, UI_MSG_ITEM_BOOK_OPEN, UI_MSG_DIALOG,
                            UI_MSG_DIALOG_B4, UI_MSG_DIALOG_B9})
            FrameRegisterMsg(frame, id);
        for (std::vector<AuthDemoRecord> records :
             {AuthDemoShopOpen(&shop), AuthDemoEquip(&shop, 1), AuthDemoCraftOpen(&craft)})
            for (const AuthDemoRecord &r : records)
                ASSERT_TRUE(wire->Send(r));
    }
    void TearDown() override {
        FrameDestroy(frame);
        wire.reset();
        ItemCliReset();
        CharCliDialogClear();
    }
    // Hands what the client sent to the crafts and their answers to the
    // client; the number of answers.
    size_t Serve() {
        const std::vector<CharTestWire::Message> sent = wire->Received();
        size_t answers = 0;
        for (; served < sent.size(); ++served) {
            const MsgTestPeer::Message m{sent[served].id, sent[served].record, 1};
            for (const AuthDemoRecord &r : AuthDemoCraftAnswer(&craft, &shop, m)) {
                EXPECT_TRUE(wire->Send(r));
                ++answers;
            }
        }
        return answers;
    }
    // The customization as the customizer's page makes it.
    void Customize(uint32_t item, uint32_t gold) {
        const CharCmdVendor v{AUTH_DEMO_SERVICE_CUSTOMIZE, gold, 1, &item, nullptr, 0, 0, nullptr, 0, nullptr};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    }

    CharCliTestWorld world;
    std::unique_ptr<CharTestWire> wire;
    AuthDemoShop shop;
    AuthDemoCraft craft;
    FrameId frame = 0;
    size_t served = 0;
};

// The pouch holds the kit (a tool of the salvage kind), the shield to
// salvage (a formula, a choice of materials) and the book (a page-turning
// book of the table with its first two pages), each in its slot.
TEST_F(AuthDemoCraftTest, ThePouchHoldsTheKitTheShieldAndTheBook) {
    const uint32_t items[] = {AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_SALVAGED, AUTH_DEMO_BOOK};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(ItemCliValidate(items[slot])) << slot;
        EXPECT_TRUE(ItemCliItemIsDetailHigh(items[slot])) << slot;
        EXPECT_EQ(ItemCliItemGetBagSlot(items[slot]), AUTH_DEMO_POUCH_BAG_SLOT) << slot;
        EXPECT_EQ(ItemCliItemGetSlot(items[slot]), slot);
    }
    EXPECT_EQ(ItemCliItemGetModifier606(AUTH_DEMO_SALVAGE_KIT), AUTH_DEMO_SALVAGE_TOOL_KIND);
    EXPECT_EQ(ItemCliGetItemQuantity(AUTH_DEMO_SALVAGE_KIT), AUTH_DEMO_SALVAGE_USES);
    EXPECT_NE(ItemCliItemGetFormula(AUTH_DEMO_SALVAGED), ITEM_FORMULAS);
    EXPECT_EQ(ItemCliItemGetBook(AUTH_DEMO_BOOK), AUTH_DEMO_BOOK_NUMBER);
    EXPECT_EQ(ItemCliItemGetModifier648(AUTH_DEMO_BOOK), (1u << AUTH_DEMO_BOOK_PAGES) - 1);
    const ConstItemBookDef &book = ConstItemGetBookDef(AUTH_DEMO_BOOK_NUMBER);
    EXPECT_EQ(book.bookType, 0u);
    EXPECT_GE(uint32_t(book.pageTerm - book.pageStart), AUTH_DEMO_BOOK_PAGES);
    // The weapon takes the customizer's service.
    EXPECT_NE(ItemCliGetItemData(AUTH_DEMO_WEAPON)->flags & AUTH_DEMO_ITEM_FLAG_CUSTOMIZABLE, 0u);
    EXPECT_TRUE(ItemCliItemIsPlainSingle(AUTH_DEMO_WEAPON));
}

// The customizer's option offers his page at his price; the weapon is
// customized once for it (its extra line, the gold spent, the success);
// a wrong price, another item and a second time are refused with the
// failure, and nothing changes.
TEST_F(AuthDemoCraftTest, TheCustomizerBindsTheWeaponOnceForHisPrice) {
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_CUSTOMIZER), CHAR_CMD_SENT);
    Serve();
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(s_heard.back(), (std::pair<uint32_t, std::vector<uint32_t>>{
                                  UI_MSG_DIALOG, {AUTH_DEMO_SERVICE_CUSTOMIZE, AUTH_DEMO_CUSTOMIZE_PRICE}}));
    const std::pair<uint32_t, std::vector<uint32_t>> refused{
        UI_MSG_DIALOG_B4, {AUTH_DEMO_SERVICE_CUSTOMIZE, AUTH_DEMO_TRADE_REFUSED}};
    const struct {
        const char *name;
        uint32_t item, gold;
    } refusals[] = {
        {"wrong price", AUTH_DEMO_WEAPON, AUTH_DEMO_CUSTOMIZE_PRICE - 1},
        {"not his weapon", AuthDemoCarried(1).item, AUTH_DEMO_CUSTOMIZE_PRICE},
    };
    for (const auto &r : refusals) {
        s_heard.clear();
        Customize(r.item, r.gold);
        EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{refused})) << r.name;
        EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD) << r.name;
        EXPECT_FALSE(ItemCliItemHasExtraLine(AUTH_DEMO_WEAPON)) << r.name;
    }
    s_heard.clear();
    Customize(AUTH_DEMO_WEAPON, AUTH_DEMO_CUSTOMIZE_PRICE);
    EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{
                           {UI_MSG_DIALOG_B9, {AUTH_DEMO_SERVICE_CUSTOMIZE}}}));
    EXPECT_TRUE(ItemCliItemHasExtraLine(AUTH_DEMO_WEAPON));
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD - AUTH_DEMO_CUSTOMIZE_PRICE);
    s_heard.clear();
    Customize(AUTH_DEMO_WEAPON, AUTH_DEMO_CUSTOMIZE_PRICE);
    EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{refused}));
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD - AUTH_DEMO_CUSTOMIZE_PRICE);
}

// The kit used on the shield offers the two materials, known to the item
// client; the choice of the second salvages the shield into a stack of it
// in the shield's slot and takes one of the kit's uses. The kit on
// anything else, a choice with nothing offered and a choice past the offer
// close the salvage, and nothing moves.
TEST_F(AuthDemoCraftTest, TheKitSalvagesTheShieldIntoTheChosenMaterial) {
    const auto use = [&](uint32_t kit, uint32_t item) {
        ASSERT_TRUE(ItemCliItemApplyToInventoryItem(kit, AUTH_DEMO_INVENTORY, item));
        Serve();
    };
    const std::pair<uint32_t, std::vector<uint32_t>> closed{UI_MSG_ITEM_NOTICE_360, {}};
    use(AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_BOOK);
    ASSERT_TRUE(ItemCliSend130(0));
    Serve();
    EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{closed, closed}));
    EXPECT_TRUE(ItemCliValidate(AUTH_DEMO_BOOK));

    s_heard.clear();
    use(AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_SALVAGED);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].first, UI_MSG_ITEM_NOTICE_359);
    EXPECT_EQ(s_heard[0].second[1], AUTH_DEMO_SALVAGED);
    EXPECT_EQ(s_heard[0].second[2], AUTH_DEMO_SALVAGE_OFFERED[0]);
    EXPECT_EQ(s_heard[0].second[3], AUTH_DEMO_SALVAGE_OFFERED[1]);
    EXPECT_EQ(s_heard[0].second[4], 0u);
    for (const uint32_t offered : AUTH_DEMO_SALVAGE_OFFERED)
        EXPECT_TRUE(ItemCliValidate(offered) && ItemCliItemIsDetailHigh(offered));
    s_heard.clear();
    ASSERT_TRUE(ItemCliSend130(AUTH_DEMO_SALVAGE_OFFERS));
    Serve();
    EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{closed}));
    EXPECT_TRUE(ItemCliValidate(AUTH_DEMO_SALVAGED));

    use(AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_SALVAGED);
    ASSERT_TRUE(ItemCliSend130(1));
    Serve();
    EXPECT_FALSE(ItemCliValidate(AUTH_DEMO_SALVAGED));
    ASSERT_TRUE(ItemCliValidate(AUTH_DEMO_SALVAGE_KIT));
    EXPECT_EQ(ItemCliGetItemQuantity(AUTH_DEMO_SALVAGE_KIT), AUTH_DEMO_SALVAGE_USES - 1);
    EXPECT_EQ(ItemCliItemGetSlot(AUTH_DEMO_SALVAGE_KIT), 0u);
    const uint32_t material = AUTH_DEMO_BOUGHT_FIRST;
    ASSERT_TRUE(ItemCliValidate(material));
    EXPECT_EQ(ItemCliItemGetBagSlot(material), AUTH_DEMO_POUCH_BAG_SLOT);
    EXPECT_EQ(ItemCliItemGetSlot(material), 1u);
    EXPECT_EQ(ItemCliGetItemQuantity(material), AUTH_DEMO_SALVAGE_YIELD);
    EXPECT_EQ(std::u16string(ItemCliItemGetBaseName(material)),
              ItemCliItemGetBaseName(AUTH_DEMO_SALVAGE_OFFERED[1]));
    // The shield is gone (the client no longer sends a use on it): a
    // second use heard anyway is closed at once.
    const uint32_t again[] = {AUTH_DEMO_MSG_SALVAGE_USE, AUTH_DEMO_INVENTORY, AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_SALVAGED};
    MsgTestPeer::Message m{again[0], std::vector<uint8_t>(sizeof(again)), 1};
    memcpy(m.record.data(), again, sizeof(again));
    const std::vector<AuthDemoRecord> answer = AuthDemoCraftAnswer(&craft, &shop, m);
    ASSERT_EQ(answer.size(), 1u);
    uint32_t id = 0;
    memcpy(&id, answer[0].data(), 4);
    EXPECT_EQ(id, AUTH_DEMO_MSG_SALVAGE_CLOSE);
}

// The kit's last use takes it: with one use left (as the demo keeps the
// count), the salvage removes it from the client's pouch and the demo's.
TEST_F(AuthDemoCraftTest, TheKitsLastUseTakesIt) {
    craft.kitUses = 1;
    ASSERT_TRUE(ItemCliItemApplyToInventoryItem(AUTH_DEMO_SALVAGE_KIT, AUTH_DEMO_INVENTORY, AUTH_DEMO_SALVAGED));
    Serve();
    ASSERT_TRUE(ItemCliSend130(0));
    Serve();
    EXPECT_FALSE(ItemCliValidate(AUTH_DEMO_SALVAGED));
    EXPECT_FALSE(ItemCliValidate(AUTH_DEMO_SALVAGE_KIT));
    EXPECT_EQ(craft.pouch[0], 0u);
}

// The book's use opens it with its pages' titles and bodies (texts of the
// packed data); the use of another item opens nothing.
TEST_F(AuthDemoCraftTest, TheBooksUseOpensItWithItsPagesTexts) {
    ASSERT_TRUE(ItemCliItemUse(AuthDemoCarried(0).item));
    EXPECT_EQ(Serve(), 0u);
    ASSERT_TRUE(ItemCliItemUse(AUTH_DEMO_BOOK));
    Serve();
    EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{
                           {UI_MSG_ITEM_BOOK_OPEN, {AUTH_DEMO_BOOK, 0}}}));
    for (uint32_t page = 0; page < AUTH_DEMO_BOOK_PAGES; ++page) {
        const char16_t *texts[4] = {};
        ASSERT_EQ(ItemCliItemGetBookPage(AUTH_DEMO_BOOK, page, texts), 1u) << page;
        EXPECT_EQ(std::u16string(texts[0]), TextEncodeId(AUTH_DEMO_BOOK_TEXTS[page][0])) << page;
        EXPECT_EQ(std::u16string(texts[2]), TextEncodeId(AUTH_DEMO_BOOK_TEXTS[page][1])) << page;
    }
}

}  // namespace
