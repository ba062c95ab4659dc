/*
 * Checks the character lights, idle choice and equip rule on lights, models and composites built
 * from test data. The letter table is tested without any setup; the other tests run on a fixture
 * that resets the material variant and gives back lights and models afterwards. A second fixture
 * adds a composite and items on top. Models are made with a chosen set of idle letters, so the id
 * of the playing sequence shows which letter was picked.
 */
#include "ui/uicharmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlhandle.h"
#include "char/chardata.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/constitempvp.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlint.h"
#include "item/cli/itcliapi.h"

namespace {

constexpr uint32_t ID_A = UI_CHAR_IDLE_SEQUENCE_BASE;

// 0 stands for no sequence; the ids expected in these tests are never 0.
uint32_t PlayingId(HModel model) {
    const ModelPlayState &play = MODEL_FROM_HANDLE(model)->m_play;
    return play.sequence ? play.sequence->id : 0;
}

struct LightValues {
    float m_color[3], m_ambient[3], m_position[3];
};

// Copies the numbers out, so they can still be compared after the lights are released. The lights
// must be held at the call, since the light handle is null otherwise.
LightValues Read(uint32_t index) {
    const CGrLight *light = GrLightGetObject(UiCharLightGet(index));
    LightValues v{};
    for (uint32_t i = 0; i < 3; ++i) {
        v.m_color[i] = light->m_color[i];
        v.m_ambient[i] = light->m_ambient[i];
        v.m_position[i] = light->m_position[i];
    }
    return v;
}

uint32_t Id(char letter) {
    return UiCharModelGetIdleSequenceId(letter);
}

class UiCharModelTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        ModelSetMaterialVariant(0);
    }
    void TearDown() override {
        // The reference count is static and would carry over from a test that stopped early. Each
        // release lowers it by one, and the zone turns null with the last, which ends the loop.
        while (UiCharLightGetZone())
            UiCharLightRelease();
        for (HModel m : m_models)
            HandleClose(HandleToRec(m));
        ModelSetMaterialVariant(0);
        CpsClassTest::TearDown();
    }
    // A character model whose sequences carry the ids of the letters given
    // after a first sequence of id 1 (the library keeps them sorted by id).
    HModel MakeModel(uint32_t fileId, const std::string &letters) {
        AvTestChar c;
        c.sequences.push_back(AvTestCharSeq{1, 1.0f, {}});
        std::vector<uint32_t> ids;
        for (char l : letters)
            ids.push_back(Id(l));
        // Letter order is not id order: v has offset 15, below u with 19. So the ids are sorted,
        // not the letters. All are above 1, which keeps the first sequence at index 0.
        std::sort(ids.begin(), ids.end());
        for (uint32_t id : ids)
            c.sequences.push_back(AvTestCharSeq{id, 2.0f, {}});
        const std::u16string path = AvTestPutChar(fileId, c);
        const float at[3] = {};
        HModel m = ModelCreate(path.c_str(), at);
        m_models.push_back(m);
        return m;
    }
    std::vector<HModel> m_models;
};

}  // namespace

TEST(UiCharModelIdle, LetterIds) {
    const struct {
        char letter;
        uint32_t id;
    } cases[] = {{'a', ID_A},      {'j', ID_A + 9},  {'k', ID_A + 9},  {'l', ID_A + 10}, {'q', ID_A + 15},
                 {'u', ID_A + 19}, {'v', ID_A + 15}, {'w', ID_A + 20}, {'x', ID_A + 21}, {'y', ID_A + 22},
                 {'z', ID_A + 21}, {'\0', UI_CHAR_IDLE_SEQUENCE_EMPTY}};
    for (const auto &c : cases)
        EXPECT_EQ(Id(c.letter), c.id) << int(c.letter);
    // 27 is the last type of a four-type row and 36 sits in the last row, so the search is
    // followed to both ends; 46 and 3 are in no row.
    EXPECT_STREQ(UiCharModelGetIdleLetters(27), "wstuhcr");
    EXPECT_STREQ(UiCharModelGetIdleLetters(36), "atrswch");
    EXPECT_STREQ(UiCharModelGetIdleLetters(UI_CHAR_ITEM_TYPE_NONE), "usthbcr");
    EXPECT_STREQ(UiCharModelGetIdleLetters(3), "usthbcr");
}

TEST_F(UiCharModelTest, LightsAreSharedAndHalvedUnderTheMaterialVariant) {
    UiCharLightAddRef();
    HGrLightZone full = UiCharLightGetZone();
    ASSERT_NE(full, nullptr);
    const LightValues first = Read(0);
    const LightValues second = Read(1);
    // Colours are kept blue, green, red.
    EXPECT_NEAR(first.m_color[2], 134 / 255.0 * 0.347, 1e-5);
    EXPECT_NEAR(first.m_color[0], 209 / 255.0 * 0.347, 1e-5);
    // Ambient is not multiplied by the row's intensity: 112 / 255 is about 0.439, while the
    // colours above carry the 0.347.
    EXPECT_NEAR(first.m_ambient[2], 112 / 255.0, 1e-5);
    EXPECT_NEAR(second.m_color[1], 205 / 255.0 * 0.323232, 1e-5);
    // The row's direction is about 0.9991 long, so unit length moves y to about -0.8466: within
    // 1e-3, but outside the 1e-5 used for the colours.
    EXPECT_NEAR(first.m_position[1], -0.845841f, 1e-3);  // normalised
    UiCharLightRelease();
    EXPECT_EQ(UiCharLightGetZone(), nullptr);

    // Has to come before UiCharLightAddRef, because the strength is fixed when the first user
    // builds the lights.
    ModelSetMaterialVariant(1);
    UiCharLightAddRef();
    const LightValues half = Read(0);
    EXPECT_NEAR(half.m_color[2], first.m_color[2] * 0.5f, 1e-5);
    EXPECT_NEAR(half.m_ambient[2], first.m_ambient[2] * 0.5f, 1e-5);
    HGrLightZone zone = UiCharLightGetZone();
    // Later users share the lights whatever the variant.
    ModelSetMaterialVariant(0);
    // This is the second reference, so the first release below must leave the zone and only the
    // next may free it.
    UiCharLightAddRef();
    EXPECT_EQ(UiCharLightGetZone(), zone);
    EXPECT_NEAR(GrLightGetObject(UiCharLightGet(0))->m_color[2], half.m_color[2], 1e-6);
    UiCharLightRelease();
    EXPECT_EQ(UiCharLightGetZone(), zone);
    UiCharLightRelease();
    EXPECT_EQ(UiCharLightGetZone(), nullptr);
}

TEST_F(UiCharModelTest, IdleFollowsTheHeldItemType) {
    PutModel(90010);
    PutItem(501, 5, 90010);   // bow row "bswuhcr"
    PutItem(502, 26, 90010);  // "crswuhb"
    // Type 5 tries b, which is missing here, then s. Type 26 finds c at once. No item and the
    // unknown 999 fall to "usthbcr" and find u.
    HModel m = MakeModel(90001, "usc");
    const struct {
        uint32_t item;
        char letter;
    } cases[] = {{501, 's'}, {502, 'c'}, {0, 'u'}, {999, 'u'}};
    for (const auto &c : cases) {
        UiCharModelSetIdleSequence(m, c.item, false);
        EXPECT_EQ(PlayingId(m), Id(c.letter)) << c.item;
    }
    UiCharModelSetIdleSequence(m, 501, true);
    EXPECT_EQ(PlayingId(m), Id('s'));
    // Alternate passes 18 instead of 16, and the difference shows as the bit of value 2.
    EXPECT_EQ(MODEL_FROM_HANDLE(m)->m_play.flags & 2u, 2u);
    // None of the row's sequences: index 0.
    HModel bare = MakeModel(90002, "z");
    // z shares the id of x, and neither is in the row. Id 1 shows that index 0 was taken although
    // the model has a second sequence.
    UiCharModelSetIdleSequence(bare, 501, false);
    EXPECT_EQ(PlayingId(bare), 1u);
}

class UiCharEquipSlotTest : public UiCharModelTest {
protected:
    void SetUp() override {
        UiCharModelTest::SetUp();
        m_world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
        const uint32_t appearance = CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, CPS_TEST_PROFESSION);
        const float at[3] = {};
        HModel built = nullptr;
        m_composite = CompositeCreatePlayer(0, 0, appearance, at, &built, nullptr);
        ASSERT_NE(m_composite, nullptr);
        // The model built along with the composite is not needed: stances are checked on m_model,
        // which the equip call takes as a separate argument.
        HandleCloseSafe(HandleToRec(built));
        // Each held item has its own first hit among these letters: the sword's row "wstuhcr"
        // gives w, the staff's "dswtuhc" d, the shield's "hbwsucr" h.
        m_model = MakeModel(90003, "whd");
        PutModel(90010);
        PutItem(ITEM_SWORD, 27, 90010);
        PutItem(ITEM_STAFF, 32, 90010, UI_CHAR_ITEM_FLAG_TWO_HANDED);
        PutItem(ITEM_SHIELD, 15, 90010);
        PutItem(ITEM_HELM, 0, 90010);
    }
    void TearDown() override {
        // Created after the base SetUp, so closed before the base tears down.
        HandleCloseSafe(HandleToRec(m_composite));
        UiCharModelTest::TearDown();
    }
    uint32_t Slot(uint32_t s) const { return CompositeGetSlotItem(m_composite, s); }
    static constexpr uint32_t ITEM_SWORD = 601, ITEM_STAFF = 602, ITEM_SHIELD = 603, ITEM_HELM = 604;
    CpsTestWorld m_world;
    HCompositePlayer m_composite = nullptr;
    HModel m_model = nullptr;
};

TEST_F(UiCharEquipSlotTest, TwoHandedWeaponEmptiesTheOffHand) {
    uint32_t items[UI_CHAR_EQUIP_SLOTS] = {ITEM_STAFF, ITEM_SHIELD};
    const uint32_t dyes[UI_CHAR_EQUIP_SLOTS] = {7, 8};
    // The off-hand slot is the one passed, yet the staff rules: the shield is dropped and d plays.
    UiCharModelSetEquipSlot(m_composite, m_model, items, dyes, 1, 0);
    EXPECT_EQ(Slot(0), ITEM_STAFF);
    EXPECT_EQ(Slot(1), 0u);
    EXPECT_EQ(PlayingId(m_model), Id('d'));
    // A one-handed weapon lets the shield back on; the stance is the weapon's.
    items[0] = ITEM_SWORD;
    UiCharModelSetEquipSlot(m_composite, m_model, items, dyes, 0, 0);
    EXPECT_EQ(Slot(0), ITEM_SWORD);
    EXPECT_EQ(Slot(1), ITEM_SHIELD);
    EXPECT_EQ(PlayingId(m_model), Id('w'));
    // Setting the off-hand again must not bring up the shield's h while a sword is held. Null dyes
    // count as 0.
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, 1, 0);
    EXPECT_EQ(PlayingId(m_model), Id('w'));
    // Without a weapon the off-hand's own row decides.
    items[0] = 0;
    // With items[0] at 0 the shield's type 15 is looked up, and h is its first letter.
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, 1, 0);
    EXPECT_EQ(Slot(0), 0u);
    EXPECT_EQ(PlayingId(m_model), Id('h'));
}

TEST_F(UiCharEquipSlotTest, HiddenAndMissingItemsLeaveTheSlotEmpty) {
    uint32_t items[UI_CHAR_EQUIP_SLOTS] = {};
    items[COMPOSITE_SLOT_HEAD] = ITEM_HELM;
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, COMPOSITE_SLOT_HEAD, 0);
    EXPECT_EQ(Slot(COMPOSITE_SLOT_HEAD), ITEM_HELM);
    // items still holds the helm, so it is the hide bit that empties the slot.
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, COMPOSITE_SLOT_HEAD, UI_CHAR_HIDE_HEAD);
    EXPECT_EQ(Slot(COMPOSITE_SLOT_HEAD), 0u);
    items[COMPOSITE_SLOT_HEAD] = 4242;  // not an item the client knows
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, COMPOSITE_SLOT_HEAD, 0);
    EXPECT_EQ(Slot(COMPOSITE_SLOT_HEAD), 0u);
    items[0] = 4243;
    // An unknown weapon becomes 0 before its data is looked up, so the two-handed test fails and 0
    // goes into the slot.
    UiCharModelSetEquipSlot(m_composite, m_model, items, nullptr, 0, 0);
    EXPECT_EQ(Slot(0), 0u);
}
