/*
 * Drives the dye dialog through its frame messages and checks the slots, the warning, the preview
 * doll and the request that Apply sends. The pure value functions come first. The dialog tests
 * then feed items to the item client by hand, open the dialog on them and simulate drags, so an
 * item has to be known before a dialog or a drop names it. One of those tests checks the layout of
 * the dialog's form. The last fixture repeats Apply over a loopback connection and reads the
 * request at the server's end.
 */
#include "ui/game/items/gmdye.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/tool/constitemcolor.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestserver.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

constexpr uint32_t TYPE_HELM = 16, TYPE_BODY = 0;
constexpr uint32_t HELM_SLOT = 4;

// Mixing shifts hex digits in from the right. For {0x53, 7} the first dye gives 3, then 5, and the
// second gives 7, so the mix is 0x357. For {0x4321, 5} the digits run 1, 2, 3, 4, 5, and the cut
// to four drops the leading 1.
TEST(GmDyeValues, MixesCameraModesAndColourSets) {
    const struct {
        std::vector<uint32_t> dyes;
        uint32_t mix;
    } mixes[] = {
        {{}, 0},
        {{5}, 0x5},
        {{0x53, 7}, 0x357},        // lowest colour of a dye first
        {{0x4321, 5}, 0x2345},     // cut to four colours
        {{0, 9}, 0x09},            // colour 0 is a colour
    };
    for (const auto &m : mixes)
        EXPECT_EQ(GmDyeMix(m.dyes.data(), uint32_t(m.dyes.size())), m.mix) << std::hex << m.mix;

    // The index is the equipment slot. The last entry is one past the slots that have a camera
    // mode, so slot 9 must fall back to none.
    const uint32_t modes[] = {7, 8, 9, 10, 11, 12, 13, 9, 11, GM_DOLL_CAMERA_NONE};
    for (uint32_t slot = 0; slot < std::size(modes); ++slot)
        EXPECT_EQ(GmDyeCameraMode(slot), modes[slot]) << slot;

    // Counters ignore order but keep repeats. 0x335 holds colour 3 twice and colour 5 once: 2 at
    // bit 6 and 1 at bit 10. The unused high digit adds nothing to the counter of colour 0.
    EXPECT_EQ(GmDyeColorSet(0x35), GmDyeColorSet(0x53));
    EXPECT_NE(GmDyeColorSet(0x35), GmDyeColorSet(0x55));
    EXPECT_EQ(GmDyeColorSet(0x335), (2u << 6) | (1u << 10));

    EXPECT_EQ(GmDyeBackdropColor(0), GM_DYE_NO_COLOR);
    uint8_t rgb[3];
    // The bytes come out red first, while the backdrop is packed as ARGB with full alpha, hence
    // the shifts by 16 and 8.
    ConstItemColorRecordToRgb(ConstItemGetColorRecord(4, 0), rgb);
    EXPECT_EQ(GmDyeBackdropColor(0x44), 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2])
        << "the average of one colour is that colour";
}

// The dye dialog over items the item client knows, in the packed forms,
// with what the item client sends kept.
class GmDyeTest : public GmTestSkDlg {
protected:
    // ITEM + 1 is the same id as HELM, so one test can't use both as separate items.
    static constexpr uint32_t ITEM = 100, HELM = 101;

    // A dye item of a colour word and a quantity.
    static void Dye(uint32_t id, uint32_t word, uint32_t quantity = 1) {
        // The basic record goes in before the detail, which adds the quantity and the modifiers. A
        // failed assert here leaves just this helper, and the test carries on.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, uint8_t(GM_DYE_ITEM_TYPE_DYE), 0, 0, 0, 0, 0, 1}));
        // The modifier carries its identifier from bit 20 up and the colour word in the low bits,
        // so word 0x53 becomes 0x24E00053.
        const uint32_t mods[1] = {(590u << 20) | word};
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, u"Dye", mods, 1));
    }
    static void Item(uint32_t id, uint32_t type, uint16_t dyeColor, uint32_t flags) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, uint8_t(type), 0, dyeColor, 0, 0, flags, 1}));
    }
    void Open(uint32_t item, uint32_t firstDye = 0) {
        // The dialog gets a pointer, not a value, so the struct is a fixture member that outlives
        // this call.
        m_create = {firstDye, item};
        dialog = FrameCreate(parent, 0, 29, GmDyeProc, reinterpret_cast<uintptr_t>(&m_create), u"Dye");
        ASSERT_TRUE(dialog);
    }
    FrameId SlotFrame(uint32_t slot) const { return Child(GM_DYE_CHILD_SLOT_FIRST + int32_t(slot)); }
    // Plays a whole drag on one frame: over, then drop. The accept value starts at 0, so a target
    // that refuses and writes nothing reads as 0. The drag points at the parameter, which is valid
    // until the return.
    int32_t Drop(FrameId target, uint32_t item, uint32_t kind = GM_DYE_DRAG_KIND_ITEM) {
        int32_t accept = 0;
        FrameMsgDrag drag{};
        drag.kind = kind;
        drag.data = &item;
        drag.acceptOut = &accept;
        Send(target, FRAME_MSG_DRAG_OVER, &drag);
        Send(target, FRAME_MSG_DROP, &drag);
        return accept;
    }
    uint32_t SlotDye(uint32_t slot) const { return GmCtlItemImageGetItem(SlotFrame(slot)); }
    std::u16string Warning() const {
        TArray<char16_t> text;
        FrameSendMsg(Child(GM_DYE_CHILD_WARNING), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // The count can include a closing zero, which is cut off so the text compares equal to a
        // plain string. Testing the count first keeps an empty array from being read.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    bool ApplyEnabled() const { return FrameIsEnabled(Child(GM_DYE_CHILD_APPLY)) != 0; }
    const GmDoll *Doll() const { return GmDollGet(Child(GM_DYE_CHILD_PREVIEW)); }

    GmDyeCreate m_create{0, 0};
};

TEST_F(GmDyeTest, WarningsFollowTheMixAndTheItem) {
    Dye(1, 0x53);
    Dye(2, 7);
    Dye(3, 5);
    Dye(4, 5);
    Dye(5, 3);
    Dye(6, 4);
    Item(ITEM, TYPE_BODY, 0x35, ITEM_FLAG_DYED);
    Item(ITEM + 1, TYPE_BODY, 0x35, 0);  // the same colours, never dyed
    // The dyes are item ids, not colours. Ids 3 and 5 carry colours 5 and 3, which mix to 0x53:
    // the item's own 0x35 in another order. The ITEM + 1 case shows that this comparison counts
    // just for an item flagged as dyed.
    const struct {
        const char *what;
        uint32_t item;
        std::vector<uint32_t> dyes;
        uint32_t warning;
    } cases[] = {
        {"no item", 0, {3}, GM_DYE_WARN_NO_ITEM},
        {"no dye", ITEM, {}, GM_DYE_WARN_NO_DYE},
        {"a two-colour dye with a single one", ITEM, {1, 2}, GM_DYE_WARN_MIXED_KINDS},
        {"two single dyes of one colour", ITEM, {3, 4}, GM_DYE_WARN_ONE_COLOR},
        {"the item's own colours in another order", ITEM, {3, 5}, GM_DYE_WARN_SAME_COLORS},
        {"new colours", ITEM, {3, 6}, GM_DYE_WARN_NONE},
        {"an undyed item of those colours", ITEM + 1, {3, 5}, GM_DYE_WARN_NONE},
        {"one dye", ITEM, {2}, GM_DYE_WARN_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.item);
        for (uint32_t i = 0; i < c.dyes.size(); ++i)
            EXPECT_EQ(Drop(SlotFrame(i), c.dyes[i]), GM_DYE_ACCEPT);
        // Both sides are encoded text ids, so the check doesn't depend on the wording of a
        // language.
        EXPECT_EQ(Warning(), std::u16string(TextEncodeId(c.warning)));
        EXPECT_EQ(ApplyEnabled(), c.warning == GM_DYE_WARN_NONE);
        // The next case needs empty slots, so this dialog goes before Open overwrites its handle.
        FrameDestroy(dialog);
    }
}

TEST_F(GmDyeTest, OneStackFillsNoMoreSlotsThanItHasDyes) {
    Dye(1, 5, 1);
    Dye(2, 6, 2);
    Item(ITEM, TYPE_BODY, 0, 0);
    Open(ITEM, 1);
    EXPECT_EQ(SlotDye(0), 1u) << "the first dye starts in slot 1";
    EXPECT_TRUE(FrameHasTooltip(SlotFrame(0))) << "a filled slot names its colours";
    EXPECT_FALSE(FrameHasTooltip(SlotFrame(1)));
    // Dye 1 has a quantity of 1, so dropping it on a second slot has to move it, not copy it.
    Drop(SlotFrame(1), 1);
    EXPECT_EQ(SlotDye(0), 0u) << "the only dye of its stack left slot 1";
    EXPECT_EQ(SlotDye(1), 1u);

    Drop(SlotFrame(2), 2);
    Drop(SlotFrame(3), 2);
    EXPECT_EQ(SlotDye(2), 2u);
    EXPECT_EQ(SlotDye(3), 2u) << "a stack of two fills two slots";
    // Dye 2 now sits in three slots with a quantity of 2. The newly filled slot keeps it, and of
    // the older two the last one is emptied.
    Drop(SlotFrame(0), 2);
    EXPECT_EQ(SlotDye(0), 2u);
    EXPECT_EQ(SlotDye(2), 2u);
    EXPECT_EQ(SlotDye(3), 0u) << "the third slot holding it gives it up";

    // Taking a dye out with the mouse empties its slot.
    FrameMsgMouse down{};
    Send(SlotFrame(2), FRAME_MSG_MOUSE_DOWN, &down);
    EXPECT_EQ(SlotDye(2), 0u);
    EXPECT_FALSE(FrameHasTooltip(SlotFrame(2)));
    // Ends the drag that the mouse press began, so the drop below starts from a clean state.
    FrameDragCancel();
    Drop(SlotFrame(2), 2);

    // Only dyes with a colour are taken.
    Item(ITEM + 1, TYPE_BODY, 0, 0);
    EXPECT_EQ(Drop(SlotFrame(3), ITEM + 1), 0);
    EXPECT_EQ(SlotDye(3), 0u);

    // A dye leaving the inventory leaves its slot.
    const uint32_t removed[4] = {1, 1, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    EXPECT_EQ(SlotDye(1), 0u);
    // Slots 1 and 3 still hold dye 2, so the mix is 0x66, one colour repeated.
    EXPECT_EQ(Warning(), std::u16string(TextEncodeId(GM_DYE_WARN_ONE_COLOR)));
}

TEST_F(GmDyeTest, ThePreviewWearsTheItemInTheMixOverItsColourAndZoomsToItsSlot) {
    Dye(1, 0x42);
    Item(HELM, TYPE_HELM, 0, 0);
    Open(HELM, 1);
    const GmDoll *doll = Doll();
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->items[HELM_SLOT], HELM);
    // The dye's word 0x42 is read lowest colour first, so the doll wears 0x24.
    EXPECT_EQ(doll->itemColors[HELM_SLOT], 0x24u);
    EXPECT_EQ(doll->zoomMode, 11u) << "a helmet zooms towards the head";
    ASSERT_NE(doll->backdrop, nullptr);
    const uint32_t color = GmDyeBackdropColor(0x24);
    // The backdrop stores its channels lowest byte first: blue, green, red, alpha. Index 2 further
    // down is therefore red.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doll->backdrop->color.target[i], float((color >> (8 * i)) & 0xFF)) << i;

    // Emptying the slot leaves the grey backdrop and no colour on the item.
    FrameSendMsg(SlotFrame(0), GM_DYE_SLOT_MSG_CLEAR, nullptr, nullptr);
    Click(GM_DYE_CHILD_SLOT_FIRST, GM_DYE_NOTIFY_CHANGED);
    EXPECT_EQ(doll->itemColors[HELM_SLOT], 0u);
    EXPECT_EQ(doll->backdrop->color.target[2], float((GM_DYE_NO_COLOR >> 16) & 0xFF));
    EXPECT_EQ(Warning(), std::u16string(TextEncodeId(GM_DYE_WARN_NO_DYE)));

    // The item leaving the inventory leaves the doll and the dialog.
    const uint32_t removed[4] = {1, HELM, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    EXPECT_EQ(doll->items[HELM_SLOT], 0u);
    // Both the item and the dyes are missing now; the missing item is looked for first and wins.
    EXPECT_EQ(Warning(), std::u16string(TextEncodeId(GM_DYE_WARN_NO_ITEM)));
}

TEST_F(GmDyeTest, ApplySendsTheDyesInSlotOrderAndCloses) {
    Dye(1, 3);
    Dye(2, 6);
    Item(ITEM, TYPE_BODY, 0, 0);
    Open(ITEM);
    // Slots 2 and 4 are filled and the others left empty, to show that gaps are closed up in the
    // request.
    Drop(SlotFrame(1), 1);
    Drop(SlotFrame(3), 2);
    ASSERT_TRUE(ApplyEnabled());
    Click(GM_DYE_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    // Apply has already destroyed the frame, so the stale handle is dropped.
    dialog = 0;
    const std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 4u);
    EXPECT_EQ(sent[0][0], 113u);
    EXPECT_EQ(sent[0][1], ITEM);
    EXPECT_EQ(std::vector<uint32_t>(sent[0].begin() + 2, sent[0].end()), (std::vector<uint32_t>{2, 1, 2, 0, 0}))
        << "the count, then the dyes filled up with zeros";
}

TEST_F(GmDyeTest, OnlyItemsOfTheControlledCharactersInventoryCanBeDyed) {
    constexpr uint32_t INV = 60, PACK = 62, FLAGGED = 110, LOOSE = 111;
    Dye(1, 3);
    Item(ITEM, TYPE_BODY, 0, 0);
    Item(FLAGGED, TYPE_BODY, 0, GM_DYE_ITEM_FLAG_NO_DYE);
    Item(LOOSE, TYPE_BODY, 0, 0);
    Item(HELM, TYPE_HELM, 0, 0);
    // The player's inventory: a pack holding the robe and the helm.
    auto send = [&](uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    };
    // The inventory comes first, then its pack, then the items with their places in the pack. The
    // flagged item and the dye are put in too, so their refusal below comes from the flag and the
    // type; LOOSE is left out on purpose.
    send(327, {INV, 0});
    send(322, {INV, 1, 0, PACK, 5, 0});
    send(321, {INV, ITEM, PACK, 0});
    send(321, {INV, FLAGGED, PACK, 1});
    send(321, {INV, HELM, PACK, 2});
    send(321, {INV, 1, PACK, 3});
    EXPECT_TRUE(GmDyeCanDyeItem(ITEM));
    EXPECT_FALSE(GmDyeCanDyeItem(0));
    EXPECT_FALSE(GmDyeCanDyeItem(1)) << "a dye";
    EXPECT_FALSE(GmDyeCanDyeItem(FLAGGED)) << "flagged";
    EXPECT_FALSE(GmDyeCanDyeItem(LOOSE)) << "in no inventory of the player";
    EXPECT_FALSE(GmDyeCanDyeItem(999)) << "unknown";

    // The preview takes such an item dropped from the inventory.
    Open(0, 1);
    EXPECT_EQ(Warning(), std::u16string(TextEncodeId(GM_DYE_WARN_NO_ITEM)));
    const FrameId preview = Child(GM_DYE_CHILD_PREVIEW);
    EXPECT_EQ(Drop(preview, LOOSE), 0);
    // ITEM itself may be dyed, so the drag kind alone causes this refusal.
    EXPECT_EQ(Drop(preview, ITEM, GM_DYE_DRAG_KIND_SLOT), 0) << "only items from the inventory";
    EXPECT_EQ(Drop(preview, HELM), GM_DYE_ACCEPT);
    EXPECT_EQ(Doll()->items[HELM_SLOT], HELM);
    // The dye was in its slot before the item arrived, so the drop must apply the waiting mix to
    // the new item.
    EXPECT_EQ(Doll()->itemColors[HELM_SLOT], 3u);
    EXPECT_EQ(Warning(), std::u16string(TextEncodeId(GM_DYE_WARN_NONE)));
    EXPECT_TRUE(ApplyEnabled());
}
}  // namespace

namespace {

TEST_F(GmDyeTest, LaysOutHeadlessByItsForm) {
    Item(ITEM, TYPE_BODY, 0, 0);
    Open(ITEM);
    FramePushClass(dialog, UiCtlDlgProc, 0);
    FrameSetRect(dialog, {100, 50}, {440, 660});
    Update();
    const FrameRect inside = FrameGetClientRect(dialog);
    // The first and last slot stand for the whole row here; the loop below checks all four. The
    // 0.01 allows for float rounding.
    for (int32_t code : {GM_DYE_CHILD_APPLY, GM_DYE_CHILD_CANCEL, GM_DYE_CHILD_SLOT_FIRST, GM_DYE_CHILD_SLOT_FIRST + 3,
                         GM_DYE_CHILD_PREVIEW, GM_DYE_CHILD_WARNING}) {
        const FrameRect r = FrameGetFrameRect(Child(code));
        EXPECT_GT(r.x1 - r.x0, 0) << code;
        EXPECT_GT(r.y1 - r.y0, 0) << code;
        EXPECT_GE(r.x0, inside.x0 - 0.01f) << code;
        EXPECT_LE(r.x1, inside.x1 + 0.01f) << code;
        EXPECT_GE(r.y0, inside.y0 - 0.01f) << code;
        EXPECT_LE(r.y1, inside.y1 + 0.01f) << code;
    }
    // The slots in a row under the preview, the buttons at the bottom.
    const FrameRect preview = FrameGetFrameRect(Child(GM_DYE_CHILD_PREVIEW));
    for (uint32_t i = 0; i < GM_DYE_SLOTS; ++i) {
        const FrameRect r = FrameGetFrameRect(SlotFrame(i));
        // The y axis points up, so y1 is the top edge: a slot's top may not rise above the
        // preview's bottom.
        EXPECT_LE(r.y1, preview.y0 + 0.01f) << i;
        if (i) {
            EXPECT_GT(r.x0, FrameGetFrameRect(SlotFrame(i - 1)).x1) << i;
        }
    }
    EXPECT_LT(FrameGetFrameRect(Child(GM_DYE_CHILD_APPLY)).y1, FrameGetFrameRect(Child(GM_DYE_CHILD_WARNING)).y0 + 0.01f);
}

}  // namespace

namespace {

// The dye request over loopback on the item connection.
class GmDyeRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
    }
    // The dialog goes first, while the server and world it was opened against still exist. Apply
    // may have closed it already, hence the validity check.
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        server.reset();
        world.reset();
        CtlTest::TearDown();
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ItemCliTestServer> server;
    FrameId dialog = 0;
};

TEST_F(GmDyeRoadTest, TheDyeRequestReachesTheServer) {
    constexpr uint32_t ME = 7, PLAYER = 3, ROBE = 40, DYE = 41;
    server = std::make_unique<ItemCliTestServer>();
    ASSERT_TRUE(server->Connect());
    world->EnterControlled(ME, PLAYER);
    server->Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {ROBE, 0x3000, 0, 0, 0, 0, 0, 0, 1}));
    server->Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {DYE, 0x3000, GM_DYE_ITEM_TYPE_DYE, 0, 0, 0, 0, 0, 1}));
    // The item messages travel over loopback, so the test pumps until both items are known. The
    // detail is then handed straight to the item client.
    ASSERT_TRUE(server->PumpUntil([] { return ItemCliValidate(ROBE) && ItemCliValidate(DYE); }));
    const uint32_t mods[1] = {(590u << 20) | 0x6};
    ASSERT_TRUE(ItemCliOnDetail(DYE, 0, 1, u"Dye", mods, 1));

    const GmDyeCreate create{DYE, ROBE};
    dialog = FrameCreate(parent, 0, 29, GmDyeProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dialog, GM_DYE_CHILD_APPLY)));
    const FrameMsgNotify n{FrameGetChild(dialog, GM_DYE_CHILD_APPLY), GM_DYE_CHILD_APPLY, CTLBTN_NOTIFY_CLICK, 0, 0};
    Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    EXPECT_FALSE(FrameIsValid(dialog));
    // Pushes out what the connection still holds before the test waits for it at the other end.
    MsgConnFlush(GcGetGameConn());
    MsgTestPeer::Message m;
    ASSERT_TRUE(server->Peer().WaitForMessage(113, &m));
    std::vector<uint32_t> words(m.record.size() / 4);
    std::memcpy(words.data(), m.record.data(), words.size() * 4);
    // The dye list has a fixed length of four: one dye counted, then three zeros.
    EXPECT_EQ(words, (std::vector<uint32_t>{113, ROBE, 1, DYE, 0, 0, 0}));
}

}  // namespace
