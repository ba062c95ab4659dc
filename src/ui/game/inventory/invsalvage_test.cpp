/*
 * Tests both dialogs by notifying them as their children would and comparing the item commands
 * that go out. The first two fixtures feed items, kits and titles in directly and read commands
 * from a local record, which Open empties so that a test sees only its own. The last fixture runs
 * over a loopback connection and checks that a command really reaches the peer. Kits need their
 * details before a test uses them, because the tool kind is read from there.
 */
#include "ui/game/inventory/invsalvage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestserver.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

constexpr uint32_t TARGET = 500, KIT = 501, PLAIN_KIT = 505, OFFER = 502, MAT_A = 503, MAT_B = 504;
constexpr uint32_t KIND_EXPERT = 3, KIND_PLAIN = 6;

class InvSalvageTest : public GmTestVendor {
protected:
    // A kit of a tool kind (item modifier 606).
    static void Kit(uint32_t kind) {
        const uint32_t kit = kind == KIND_PLAIN ? PLAIN_KIT : KIT;
        Item(kit, 29, 0);
        // The modifier id sits from bit 20 upwards and the kind from bit 8: kind 3 gives
        // 0x25E00300.
        const uint32_t mods[1] = {(606u << 20) | (kind << 8)};
        ASSERT_TRUE(ItemCliOnDetail(kit, 0, 1, u"Kit", mods, 1));
    }
    // The item salvaged (quantity > 1: a stack) and the offered one, which
    // has a formula so that "no particular material" is offered.
    void Items(uint32_t quantity = 1) {
        Item(TARGET, 5, 10, quantity);
        // Formula 7 is neither 0 nor SALVAGE_FORMULA_NONE, so only the kit's kind decides whether
        // the extra row appears.
        Item(OFFER, 5, 10, 1, nullptr, 0, 7);
        Item(MAT_A, 11, 1);
        Item(MAT_B, 11, 1);
    }
    // Offers fill the record from the front and the rest stay 0; the list may hold three at most.
    void Open(std::initializer_list<uint32_t> offered, uint32_t kit = KIT) {
        SalvageCreate create{OFFER, {0, 0, 0}, TARGET, kit};
        uint32_t i = 0;
        for (uint32_t item : offered)
            create.offered[i++] = item;
        window = FrameCreate(parent, 0x30, 40, SalvageProc, reinterpret_cast<uintptr_t>(&create), u"Salvage");
        ASSERT_TRUE(window);
        // Drops whatever was sent during set-up and opening, so later comparisons can be exact.
        Sent();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }
    void Choose(int32_t code) { CtlFrameListSelectItem(Child(SALVAGE_CHILD_LIST), code); }
    void Click(int32_t code) { Notify(window, code, CTLBTN_NOTIFY_CLICK); }
    // Ids of the item messages sent since the last call.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Words &w : Sent())
            ids.push_back(w[0]);
        return ids;
    }
};

TEST_F(InvSalvageTest, EachButtonSendsItsCommandOnce) {
    Kit(KIND_EXPERT);
    Items();
    struct Case {
        const char *name;
        std::initializer_list<uint32_t> offered;
        // -1 leaves the selection the window made for itself.
        int32_t choice;
        int32_t button;
        std::vector<Words> sent;
    };
    // Each expected entry is the message id followed by its arguments; {130, 1} is the second
    // material, counted from 0.
    const Case cases[] = {
        {"second material", {MAT_A, MAT_B}, 1, SALVAGE_CHILD_SALVAGE, {{130, 1}}},
        {"the first offer is chosen at start", {MAT_A}, -1, SALVAGE_CHILD_SALVAGE, {{130, 0}}},
        {"cancel", {MAT_A}, -1, SALVAGE_CHILD_CANCEL, {{127}}},
        {"nothing offered", {}, -1, SALVAGE_CHILD_SALVAGE, {{129}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.offered);
        if (c.choice >= 0)
            Choose(c.choice);
        Click(c.button);
        // Compares the whole list, so a repeated or additional command fails as well.
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_FALSE(FrameIsValid(window));
    }
}

TEST_F(InvSalvageTest, AStackWithNothingOfferedStaysOpenAndDisabled) {
    Kit(KIND_EXPERT);
    // A quantity of 5 makes the target a stack, so the window outlives message 129 and stays
    // disabled.
    Items(5);
    Open({});
    Click(SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{129}));
    ASSERT_TRUE(FrameIsValid(window));
    EXPECT_FALSE(FrameIsEnabled(window));
}

TEST_F(InvSalvageTest, NoParticularMaterialAsksFirstWhenMaterialsAreOffered) {
    Kit(KIND_EXPERT);
    Items();
    Open({MAT_A});
    // This row exists because the offer has a formula and the kit is not plain. Since a material
    // is also offered, the button must ask before it sends anything.
    Choose(int32_t(SALVAGE_CHOICE_NONE));
    EXPECT_TRUE(FrameIsShown(Child(SALVAGE_CHILD_PICTURE)));
    Click(SALVAGE_CHILD_SALVAGE);
    EXPECT_TRUE(SentIds().empty());
    ASSERT_TRUE(Child(SALVAGE_CHILD_CONFIRM));
    // Declining enables the window again; confirming salvages without a choice.
    Notify(window, SALVAGE_CHILD_CONFIRM, DLG_MSG_NOTIFY_BTN_4);
    EXPECT_TRUE(FrameIsEnabled(window));
    EXPECT_TRUE(SentIds().empty());
    // The answer is notified straight to the window, so no second box has to be opened first.
    Notify(window, SALVAGE_CHILD_CONFIRM, DLG_MSG_NOTIFY_BTN_6);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{129}));
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(InvSalvageTest, TheNoChoiceRowNeedsAFormulaAndAKitThatIsNotPlain) {
    Items();
    for (const auto &[kind, offered] : {std::pair{KIND_EXPERT, true}, std::pair{KIND_PLAIN, false}}) {
        Kit(kind);
        Open({MAT_A}, kind == KIND_PLAIN ? PLAIN_KIT : KIT);
        EXPECT_EQ(CtlFrameListGetItemFrameId(Child(SALVAGE_CHILD_LIST), int32_t(SALVAGE_CHOICE_NONE)) != 0, offered)
            << kind;
        // Destroys the window directly, without going through cancel, to make room for the next
        // one.
        FrameDestroy(window);
    }
}

TEST_F(InvSalvageTest, RemovingTheKitClosesTheWindowAndOtherItemsDoNot) {
    Kit(KIND_EXPERT);
    Items();
    Inventory();
    // Both items must lie in the bag first, so that 336 can report their removal. The material
    // removed below was not among the offers.
    ServerItem(321, {INV, KIT, PACK_BAG, 0});
    ServerItem(321, {INV, MAT_B, PACK_BAG, 1});
    Open({MAT_A});
    ServerItem(336, {INV, MAT_B});
    EXPECT_TRUE(FrameIsValid(window));
    ServerItem(336, {INV, KIT});
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(InvSalvageTest, TheChanceFollowsTheSalvageTitles) {
    Kit(KIND_EXPERT);
    // Tier 1 ranks 2, tier 2 ranks 3, tier 3 ranks 20.
    ServerChar(244, {1, 0, 2, u"a"});
    ServerChar(244, {2, 0, 3, u"b"});
    ServerChar(244, {3, 0, 20, u"c"});
    struct Case {
        uint32_t tier45, tier46;  // 0: the character lacks the title
        uint32_t chance;
    };
    // Worked through: tiers 1 and 2 rank 2 + 3 = 5, giving 50 - 15 = 35; tier 3 twice ranks 40,
    // which is cut off at 0; tier 2 alone ranks 3, giving 41.
    for (const Case &c : {Case{0, 0, 50}, Case{1, 2, 35}, Case{3, 3, 0}, Case{2, 0, 41}}) {
        // Tier 0 sends the title with a 0 in the third word, so it has no value and adds nothing.
        for (const auto &[title, tier] : {std::pair{45u, c.tier45}, std::pair{46u, c.tier46}})
            ServerChar(247, {title, 1, tier ? 1u : 0u, tier, 4, 5, 6, 7, 8, u"title", u""});
        EXPECT_EQ(SalvageGetChance(KIT), c.chance) << c.tier45 << " " << c.tier46;
    }
    Kit(KIND_PLAIN);
    EXPECT_EQ(SalvageGetChance(PLAIN_KIT), 0u);
}

TEST_F(InvSalvageTest, ATierPastTheTableCountsNothing) {
    Kit(KIND_EXPERT);
    // Tier 900 is past the table, so it must add nothing to the sum and leave a line in the log.
    ServerChar(247, {45u, 1, 1, 900, 4, 5, 6, 7, 8, u"title", u""});
    EXPECT_EQ(SalvageGetChance(KIT), 50u);
    EXPECT_FALSE(Log().empty());
}

class InvUpgradeTest : public InvSalvageTest {
protected:
    void OpenUpgrade() {
        Items();
        // The first and last items are the ones named in the question; the third is shown with its
        // picture.
        const InvUpgradeCreate create{TARGET, 0, MAT_A, OFFER};
        window = FrameCreate(parent, 0x30, 22, InvUpgradeProc, reinterpret_cast<uintptr_t>(&create), u"InvUpgrade");
        ASSERT_TRUE(window);
        Sent();
    }
};

TEST_F(InvUpgradeTest, CancellingSendsTheCancelOnceAndConfirmingOnlyTheConfirmation) {
    OpenUpgrade();
    Click(INV_UPGRADE_CHILD_CANCEL);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{136}));
    EXPECT_FALSE(FrameIsValid(window));

    OpenUpgrade();
    // The button and the title bar must end in the same single 136, which holds because both go
    // through OnQueryClose.
    FrameClose(window);  // the title bar's close
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{136}));
    EXPECT_FALSE(FrameIsValid(window));

    OpenUpgrade();
    Click(INV_UPGRADE_CHILD_CONFIRM);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{137}));
    EXPECT_FALSE(FrameIsValid(window));
}

// The commands over loopback on the item connection.
class InvSalvageRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        server = std::make_unique<ItemCliTestServer>();
        ASSERT_TRUE(server->Connect());
        world->EnterControlled(7, 3);
        for (uint32_t item : {TARGET, KIT, MAT_A})
            server->Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {item, 0x3000, 5, 0, 0, 0, 0, 0, 1}));
        // Waits until the target and the kit have arrived, because the dialog checks that its
        // target is known when it is created.
        ASSERT_TRUE(server->PumpUntil([] { return ItemCliValidate(TARGET) && ItemCliValidate(KIT); }));
    }
    void TearDown() override {
        // The dialog goes before the server and the world, while the item data it may ask for
        // still exists. A test that clicked a button has already destroyed it, hence the validity
        // check.
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        server.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // Waits for message id; no other item message may come before it.
    void Expect(uint32_t id) {
        // Pushes out what is still queued; otherwise the command might not have left when the wait
        // begins.
        MsgConnFlush(GcGetGameConn());
        MsgTestPeer::Message m;
        ASSERT_TRUE(server->Peer().WaitForMessage(id, &m));
        // Counts this id among everything received, so a command sent twice fails.
        size_t count = 0;
        for (const MsgTestPeer::Message &r : server->Peer().Received())
            count += r.id == id;
        EXPECT_EQ(count, 1u);
    }
    // Builds the notification by hand and sends it to the dialog as if the button had raised it.
    void Click(int32_t code) {
        const FrameMsgNotify n{FrameGetChild(dialog, code), code, CTLBTN_NOTIFY_CLICK, 0, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ItemCliTestServer> server;
    FrameId dialog = 0;
};

TEST_F(InvSalvageRoadTest, AChosenMaterialReachesTheServer) {
    // The target also serves as the offer. The only material is selected on opening, so the click
    // alone must lead to 130.
    const SalvageCreate create{TARGET, {MAT_A, 0, 0}, TARGET, KIT};
    dialog = FrameCreate(parent, 0x30, 40, SalvageProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    Click(SALVAGE_CHILD_SALVAGE);
    Expect(130);
}

TEST_F(InvSalvageRoadTest, AConfirmedUpgradeReachesTheServer) {
    // The target stands in for both named items; confirming does not depend on what they are.
    const InvUpgradeCreate create{TARGET, 0, MAT_A, TARGET};
    dialog = FrameCreate(parent, 0x30, 22, InvUpgradeProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    Click(INV_UPGRADE_CHILD_CONFIRM);
    Expect(137);
}

}  // namespace
