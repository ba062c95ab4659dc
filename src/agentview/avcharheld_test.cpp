#include "agentview/avcharheld.h"

#include <gtest/gtest.h>

#include "agentview/testsupport/avtestlook.h"

namespace {

TEST(AvCharHeldClassTest, ClassesOfTheHandsItemTypes) {
    struct Case {
        uint32_t type0, type1, modifier, weaponType;
        uint8_t weapon, impact;
    } cases[] = {
        {32, 24, 0, 0, 1, 4},   // an off-hand item turns most weapons into class 1
        {36, 24, 0, 0, 11, 6},  // but not a staff
        {22, 24, 0, 3, 7, 9},   // nor this type; its impact follows the weapon sub-type
        {26, 46, 0, 99, 8, 3},
        {6, 46, 1, 0, 3, 0},    // modifier 598 decides
        {6, 46, 0, 0, 6, 0},
        {27, 46, 0, 0, 2, 7},
        {42, 46, 0, 0, 5, 0},
        {46, 24, 0, 0, 1, 0},   // an empty hand 0 with an off-hand item
        {46, 46, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const CharHeldClasses got = CharHeldGetClasses(c.type0, c.type1, c.modifier, c.weaponType);
        EXPECT_EQ(got.weapon, c.weapon) << c.type0 << "/" << c.type1;
        EXPECT_EQ(got.impact, c.impact) << c.type0 << "/" << c.type1;
    }
}

using AvCharHeldTest = AvLookTest;

TEST_F(AvCharHeldTest, ClassChangeReplaysTheIdleOnlyWhileIdling) {
    PutItem(101, 32, ITEM_FILE);
    PutItem(102, 24, ITEM_FILE);
    PutItem(103, 36, ITEM_FILE);
    CCharView *v = Make();
    v->m_animation = 2;
    TakeNewAnimation(v);
    SetHeldItems(v, 101, 102);
    EXPECT_EQ(v->m_weaponClass, 1);
    EXPECT_EQ(v->m_hitSoundClass, 4);
    EXPECT_EQ(v->m_heldType[1], 24);
    EXPECT_TRUE(TakeNewAnimation(v));
    EXPECT_EQ(v->m_animation, CHAR_ANIM_IDLE);
    v->m_animation = 17;
    SetHeldItems(v, 103, 102);
    EXPECT_EQ(v->m_weaponClass, 11);
    EXPECT_FALSE(TakeNewAnimation(v));
    EXPECT_EQ(v->m_animation, 17u);
}

// The server may name an item it never described: shown as an empty hand.
TEST_F(AvCharHeldTest, AnUnknownItemCountsAsNone) {
    CCharView *v = Make();
    SetHeldItems(v, 0x54321, 0);
    EXPECT_EQ(v->m_heldItem[0], 0x54321u);
    EXPECT_EQ(v->m_heldType[0], CHAR_HELD_NONE);
    EXPECT_EQ(v->m_weaponClass, 0);
    EXPECT_TRUE(LoggedLine("Held item #344865 is not known"));
}

TEST_F(AvCharHeldTest, SpecialObjectsTakeTheHands) {
    PutItem(101, 5, ITEM_FILE);
    PutItem(102, 2, ITEM_FILE);
    PutItem(103, 15, ITEM_FILE);
    CCharView *v = Make();
    SetEquippedItem(v, 0, 101);
    SetEquippedItem(v, 1, 103);
    ASSERT_EQ(Slot(0), 101u);

    // Kind 3 needs an axe or flail in hand 0: attachments of types 7-10 go,
    // nothing new comes and the slots stay.
    for (uint32_t type : {6u, 7u, 8u, 9u, 10u})
        AttachModel(v, type, 0, ITEM_FILE, 1.0f, CHAR_ATTACH_WHILE_LOADING);
    v->m_dataVisible.status = 3u << 16;
    ApplyHeldItems(v);
    EXPECT_EQ(Attachments(), std::vector<std::string>{Attachment(6, 0, ITEM_FILE)});
    DetachModels(v, 6, 0);
    EXPECT_EQ(Slot(0), 101u);
    EXPECT_EQ(Slot(1), 103u);

    // Kind 2 with the extra kind 2 on an axe: the hand model, the second
    // model in place of hand 1's item, class 9 and the idle again.
    SetHeldItems(v, 102, 103);
    v->m_animation = 3;
    v->m_dataVisible.status = 2u << 24 | 2u << 16;
    TakeNewAnimation(v);
    ApplyHeldItems(v);
    EXPECT_EQ(Attachments(), (std::vector<std::string>{Attached(9, 0xA8CE, 0x0105), Attached(8, 0x892C, 0x0103)}));
    EXPECT_EQ(Slot(0), 0u);
    EXPECT_EQ(Slot(1), 0u);
    EXPECT_EQ(v->m_weaponClass, 9);
    EXPECT_TRUE(TakeNewAnimation(v));

    // Without a special object the items go back into the hands.
    v->m_dataVisible.status = 0;
    ApplyHeldItems(v);
    EXPECT_EQ(Slot(0), 102u);
    EXPECT_EQ(Slot(1), 103u);
    EXPECT_EQ(v->m_weaponClass, 2);
}

TEST_F(AvCharHeldTest, CarriedWeaponLeavesTheHand) {
    PutItem(101, 6, ITEM_FILE);
    PutItem(102, 2, ITEM_FILE);
    CCharView *v = Make();
    v->m_dataVisible.status = CHAR_STATUS_WEAPON_CARRIED;
    // Slot 0 with the carried bit changes the hands, not the slot.
    SetEquippedItem(v, 0, 101);
    EXPECT_EQ(v->m_heldItem[0], 101u);
    EXPECT_EQ(Slot(0), 101u);  // type 6 stays in the hand
    EXPECT_TRUE(Attachments().empty());
    SetEquippedItem(v, 0, 102);
    EXPECT_EQ(Attachments(), std::vector<std::string>{Attached(9, 0x5B14, 0x0102)});
    EXPECT_EQ(Slot(0), 0u);
    // Taking it off empties the hand and the slot.
    ClearEquippedItem(v, 0);
    EXPECT_EQ(v->m_heldItem[0], 0u);
    EXPECT_EQ(v->m_heldType[0], CHAR_HELD_NONE);
    EXPECT_EQ(Slot(0), 0u);
}

}  // namespace
