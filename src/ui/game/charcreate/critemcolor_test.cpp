// The item-colour page headless in the running frame system: its slot
// frames and what they show, picks and the check box on their way into the
// creation context (and from there to the game server, whose side a test
// wire plays), the dimming of the slots away from the mouse.
#include "ui/game/charcreate/critemcolor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/data/cpsdata.h"
#include "download/dlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "main/testsupport/nbrecord.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/testsupport/crtestserver.h"
#include "ui/game/controls/gmctlcolorpick.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t HELM = 21, BOOTS = 22;
constexpr uint32_t EQUIP_HEAD = 4, EQUIP_FEET = 5;

// A dye request as {equipment slot, colour}.
using Dye = std::pair<uint32_t, uint32_t>;

class CrItemColorTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();
        RandomSeed(1, 2);
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
    }
    void TearDown() override {
        if (page)
            FrameDestroy(page);
        context.reset();
        wire.reset();
        CompositeDataFree();
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameSystemTest::TearDown();
    }
    // A context made after a long quiet, and the page on it.
    void Open(bool pvp = false) {
        TimeAdvanceContext(100000);
        context = std::make_unique<CrContext>(FrameId(0));
        pvp ? context->SetPvp() : context->SetRoleplay();
        TakeDyes();
        page = FrameCreate(FrameGetRoot(), 0, 5, CrItemColorPageProc, reinterpret_cast<uintptr_t>(context.get()),
                           u"ItemColor");
    }
    // One frame's fades.
    static void Frame(float seconds) { FrameContentUpdate(seconds); }
    FrameId Slot(uint32_t slot) const { return FrameGetChild(page, int32_t(slot)); }
    FrameId Colors(uint32_t slot) const { return FrameGetChild(Slot(slot), CR_ITEM_COLOR_CHILD_COLORS); }
    FrameId Icon(uint32_t slot) const { return FrameGetChild(Slot(slot), CR_ITEM_COLOR_CHILD_ICON); }
    FrameId Box() const { return FrameGetChild(Slot(0), CR_ITEM_COLOR_CHILD_SHOW_HEAD); }
    // The player picks a colour as the pick reports it.
    void Pick(uint32_t slot, uint32_t index) { FrameNotifyParent(Colors(slot), 6, int32_t(index), 0); }
    static uint32_t DyeColor(uint32_t index) {
        uint32_t count = 0;
        return CrItemColorDyeList(&count)[index];
    }
    // The dye requests the client sent since the last call.
    std::vector<Dye> TakeDyes() {
        std::vector<Dye> out;
        const std::vector<CharTestWire::Message> all = wire->Received();
        for (size_t i = m_seen; i < all.size(); ++i) {
            if (all[i].id != 139 || all[i].record.size() < 12)
                continue;
            uint32_t w[2];
            memcpy(w, all[i].record.data() + 4, 8);
            out.push_back({w[0], w[1]});
        }
        m_seen = all.size();
        return out;
    }
    void Equip(uint32_t item, uint32_t equipSlot, uint32_t modelType = 0) {
        ASSERT_TRUE(CrTestEquip(*wire, &m_inventory, item, 500, equipSlot, modelType));
        context->OnItemAdded(item);
    }

    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CrContext> context;
    FrameId page = 0;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    size_t m_seen = 0;
    bool m_inventory = false;
};

TEST_F(CrItemColorTest, FiveSlotsWithLabelsIconsAndTheEightCreationColours) {
    Open();
    uint32_t count = 0;
    const uint32_t *list = CrItemColorDyeList(&count);
    EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{9, 2, 3, 4, 5, 6, 7, 8}));
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(Slot(slot));
        const FrameId label = FrameGetChild(page, int32_t(slot) + CR_ITEM_COLOR_LABEL_CODE);
        ASSERT_TRUE(label);
        uint32_t color = 0;
        FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        EXPECT_EQ(color, 0xFFFFEAB8u);
        EXPECT_EQ(bool(FrameGetChild(Slot(slot), CR_ITEM_COLOR_CHILD_SHOW_HEAD)), slot == 0);
        // The pick shows the context's colour of the slot.
        const uint32_t selected = GmCtlColorPickGetSelection(Colors(slot));
        ASSERT_LT(selected, count);
        EXPECT_EQ(list[selected], context->SlotGetColor(slot));
        EXPECT_TRUE(FrameIsShown(Colors(slot)));
    }
    CtlBtnBoxMetrics box{0, 0, 0};
    FrameSendMsg(Box(), CTLBTN_MSG_BOX_METRICS, nullptr, &box);
    EXPECT_EQ(box.boxWidth, 16);
    EXPECT_EQ(box.boxHeight, 16);
    EXPECT_EQ(box.gap, 2);
}

TEST_F(CrItemColorTest, TheSlotThatShowsAProfessionStartsLitAndTheMouseLightsTheSlotItIsOver) {
    Open();
    Frame(0.3f);
    auto opacities = [&] {
        std::string out;
        for (uint32_t slot = 0; slot < CR_ITEM_COLOR_SLOTS; ++slot)
            out += FrameGetOpacity(Slot(slot)) > 0.5f ? '1' : '.';
        return out;
    };
    EXPECT_EQ(opacities(), "1....");
    EXPECT_FLOAT_EQ(FrameGetOpacity(Slot(3)), CR_ITEM_COLOR_DIM);
    // Over the pick of the hands slot: it lights, the others dim.
    const FrameMsgMouseOverChanged over{Colors(3), 0};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &over, nullptr);
    Frame(0.3f);
    EXPECT_EQ(opacities(), "...1.");
    // Over a label: labels are not inside their slots, nothing changes.
    const FrameMsgMouseOverChanged label{FrameGetChild(page, 1 + CR_ITEM_COLOR_LABEL_CODE), Colors(3)};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &label, nullptr);
    Frame(0.3f);
    EXPECT_EQ(opacities(), "...1.");
    // The server confirms a profession: the slot that shows it starts lit.
    for (const auto &[profession, expected] : {std::pair{6u, ".1..."}, {9u, "1...."}, {2u, "1...."}}) {
        context->OnProfessionChanged(profession);
        Frame(0.3f);
        EXPECT_EQ(opacities(), expected) << profession;
    }
}

TEST_F(CrItemColorTest, TwoPicksWithinTheQuietTimeSendOneDyeRequestAfterTheLastPick) {
    Open();
    const uint32_t equip = context->SlotGetEquipSlot(2);
    ASSERT_NE(equip, CR_EQUIP_SLOT_NONE);
    // A first pick after a long quiet leaves at once.
    Pick(2, 1);
    EXPECT_EQ(context->SlotGetColor(2), DyeColor(1));
    EXPECT_EQ(TakeDyes(), (std::vector<Dye>{{equip, DyeColor(1)}}));
    TimeAdvanceContext(50);
    context->OnItemAdded(HELM);  // the server's answer
    TimeAdvanceContext(50);
    Pick(2, 3);
    TimeAdvanceContext(200);
    Pick(2, 5);
    for (uint32_t ms : {1u, 200u, 298u}) {
        TimeAdvanceContext(ms);
        context->Tick();
    }
    EXPECT_TRUE(TakeDyes().empty());
    TimeAdvanceContext(1);
    context->Tick();
    context->Tick();
    EXPECT_EQ(TakeDyes(), (std::vector<Dye>{{equip, DyeColor(5)}}));
}

TEST_F(CrItemColorTest, APvpCharacterWithoutAnItemInASlotSendsNoDyeForIt) {
    Open(true);
    Pick(1, 2);
    Pick(3, 4);
    EXPECT_EQ(context->SlotGetColor(1), DyeColor(2));
    EXPECT_TRUE(TakeDyes().empty());
    // Boots arrive: the feet slot shows them and its pick dyes them.
    Equip(BOOTS, EQUIP_FEET);
    EXPECT_EQ(GmCtlItemImageGetItem(Icon(4)), BOOTS);
    EXPECT_EQ(GmCtlItemImageGetItem(Icon(1)), 0u);
    const uint32_t feet = context->SlotGetEquipSlot(4);
    ASSERT_EQ(feet, EQUIP_FEET);
    TimeAdvanceContext(1000);
    Pick(4, 6);
    context->Tick();
    EXPECT_EQ(TakeDyes(), (std::vector<Dye>{{feet, DyeColor(6)}}));
}

TEST_F(CrItemColorTest, PickingAHeadColourShowsTheHeadPieceAndTheBoxHidesItAgain) {
    Open();
    EXPECT_FALSE(context->GetFlags(CR_FLAG_SHOW_HELM));
    Pick(1, 2);  // another slot leaves the head alone
    EXPECT_FALSE(context->GetFlags(CR_FLAG_SHOW_HELM));
    Pick(0, 4);
    EXPECT_TRUE(context->GetFlags(CR_FLAG_SHOW_HELM));
    EXPECT_EQ(context->SlotGetColor(0), DyeColor(4));
    uint32_t checked = 0;
    FrameSendMsg(Box(), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    // The player clears the box, then checks it again.
    for (const auto &[code, on] : {std::pair{CTLBTN_NOTIFY_UNCHECKED, false}, {CTLBTN_NOTIFY_CHECKED, true}}) {
        FrameNotifyParent(Box(), code, 0, 0);
        EXPECT_EQ(bool(context->GetFlags(CR_FLAG_SHOW_HELM)), on);
    }
}

TEST_F(CrItemColorTest, AHeadPieceWithoutColourHidesTheHeadPickAndLeavingTheGameClearsTheIcons) {
    Open();
    const struct {
        uint32_t modelType;
        bool pickShown;
    } cases[] = {{6, false}, {9, false}, {3, true}};
    for (const auto &c : cases) {
        // The server sends the head piece with its model type.
        Equip(HELM, EQUIP_HEAD, c.modelType);
        const uint32_t head = 0;
        FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, &head, nullptr);
        EXPECT_EQ(GmCtlItemImageGetItem(Icon(0)), HELM) << c.modelType;
        EXPECT_EQ(bool(FrameIsShown(Colors(0))), c.pickShown) << c.modelType;
    }
    // The same model type on another slot's item changes nothing.
    Equip(BOOTS, EQUIP_FEET, 6);
    EXPECT_TRUE(FrameIsShown(Colors(4)));
    const uint32_t code = 0;
    FrameBroadcastMsg(UI_MSG_GAME_LEFT, &code, nullptr);
    EXPECT_EQ(GmCtlItemImageGetItem(Icon(0)), 0u);
    EXPECT_EQ(GmCtlItemImageGetItem(Icon(4)), 0u);
}

}  // namespace
