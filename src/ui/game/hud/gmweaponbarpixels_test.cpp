// The weapon bar on the OpenGL back-end with the packed art: the active
// slot shows the icon of the weapon in its set over the slot background.
// The item's file holds no icon, so its icon is the fallback icon. An
// inactive slot's rim, the one layer that takes the model colour, fades.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "char/cli/testsupport/charclitestwire.h"
#include "const/tool/constitemcolor.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "pref/prapi.h"
#include "ui/game/hud/gmweaponbar.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uiicon.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr float LEFT = 40, BOTTOM = 40, CELL = 52;
constexpr uint32_t INV = 7, EQUIP = 100, SWORD = 41;
constexpr uint32_t FALLBACK_ICON = 54560;

// The frames draw in the frame system's own context, whose item client is
// not the one of the test's actions: the sword is put into set 0 there, on
// the frame system's update broadcast, as the server would.
std::unique_ptr<CharTestWire> s_wire;
FrameId s_bar;
int32_t InventoryMakerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_UPDATE && !s_wire) {
        ItemCliMsgRegister();
        s_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        auto send = [](uint32_t id, std::initializer_list<CharTestValue> values) {
            EXPECT_TRUE(s_wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values))) << id;
        };
        // Its file is art, not a model with an icon: the fallback icon.
        send(354, {SWORD, GM_WEAPON_BAR_ART_KEYS, 2, 0, ITEM_COLOR_APPEARANCE_IDENTITY, 0, 0, 0, 1});
        send(327, {INV, 0});
        send(322, {INV, 2, 0, EQUIP, 9, 0});
        send(334, {INV, SWORD, EQUIP, 0});
        uint32_t first = 0, second = 0;
        ItemCliGetEquipSetItems(0, &first, &second);
        EXPECT_EQ(first, SWORD);
        FrameInvalidate(FrameGetChild(s_bar, GM_WEAPON_BAR_CHILD_SET));
    }
    return FrameDefProc(hdr, msg, out);
}

bool Near(uint32_t got, uint32_t want, int tolerance = 8) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class GmWeaponBarPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        s_wire.reset();
        UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_ITEMS));
    }
};

TEST_F(GmWeaponBarPixelTest, TheActiveSlotShowsTheIconOfItsWeapon) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + s, 1);
        // One row of four cells of 52: the slot model at scale 1.
        s_bar = FrameCreate(FrameGetRoot(), 0, 113, GmWeaponBarProc, 0, u"WeaponBar");
        m_made.push_back(s_bar);
        FrameSetRect(s_bar, {LEFT, BOTTOM}, {CELL * 3.25f, CELL});
        const FrameId maker = FrameCreate(FrameGetRoot(), 0, 6, InventoryMakerProc, 0, nullptr);
        m_made.push_back(maker);
        FrameRegisterMsg(maker, FRAME_MSG_UPDATE);
    });
    Render();
    // Icon texel (44, 30) of 64 is the pouch's cloth; the icons are shifted
    // right by 0.09375 of the slot, so it lies at (0.78125, 0.46875) of slot 0
    // from its top left: right of the key label, inside the rim.
    const int x = int(LEFT + 0.78125f * CELL), y = H - int(BOTTOM + CELL) + int(0.46875f * CELL);
    const uint32_t cloth = UiPixelArtOverBlack(FALLBACK_ICON, 44.5f / 64, 30.5f / 64);
    EXPECT_TRUE(Near(At(x, y), cloth)) << std::hex << At(x, y) << ", expected " << cloth;
    // The slot of set 1 holds nothing: the same spot there shows no icon.
    EXPECT_FALSE(Near(At(x + int(0.75f * CELL), y), cloth)) << std::hex << At(x + int(0.75f * CELL), y);
}

TEST_F(GmWeaponBarPixelTest, AnInactiveSlotsRimFadesWithTheModelColour) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId slot = 0;
    InContext([&] {
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + s, 1);
        s_bar = FrameCreate(FrameGetRoot(), 0, 113, GmWeaponBarProc, 0, u"WeaponBar");
        m_made.push_back(s_bar);
        FrameSetRect(s_bar, {LEFT, BOTTOM}, {CELL * 3.25f, CELL});
        slot = FrameGetChild(s_bar, GM_WEAPON_BAR_CHILD_SET + 1);
    });
    Render();
    const std::vector<uint32_t> faded = Screen();
    InContext([&] {
        HGrModel model = GmWeaponBarSlotModel(slot);
        ASSERT_NE(model, nullptr);
        const uint32_t opaque = 0xFFFFFFFF;
        GrModelSetColor(model, &opaque);
    });
    Render();
    // Set 1's rim shows once opaque; the slot's well and the other slots
    // stay as they were.
    auto sum = [](uint32_t p) { return int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF); };
    const int x0 = int(LEFT), x1 = int(LEFT + CELL * 3.25f), y0 = H - int(BOTTOM + CELL), y1 = H - int(BOTTOM);
    const int slotX0 = int(LEFT + 0.75f * CELL), slotX1 = int(LEFT + 1.75f * CELL);
    int changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t before = faded[size_t(y) * UI_PIXEL_TEST_WIDTH + size_t(x)], after = At(x, y);
            const bool inSlot = x >= slotX0 && x < slotX1;
            if (!inSlot) {
                EXPECT_EQ(before, after) << "outside set 1's slot at " << x << ", " << y;
                continue;
            }
            changed += std::abs(sum(after) - sum(before)) > 12;
        }
    EXPECT_GT(changed, 20) << "the inactive slot's rim did not fade with the model colour";
    const int cx = int(LEFT + 1.25f * CELL), cy = H - int(BOTTOM + CELL / 2);
    EXPECT_EQ(faded[size_t(cy) * UI_PIXEL_TEST_WIDTH + size_t(cx)], At(cx, cy)) << "the well takes no model colour";
}

}  // namespace
