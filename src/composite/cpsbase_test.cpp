/*
 * Checks how the base composite turns slot changes into linked models, using models in a test
 * archive and item records made by each test. A test builds a composite with Make, changes slots
 * through SetSlotItem or RefreshItem, and calls Run, because linked models change only when the
 * queued update is processed. Slot records and hook calls are written at once, so they can be
 * checked before Run. Each test deletes its composite at the end.
 */
#include "composite/cpsbase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/testsupport/cpstestclass.h"
#include "const/constitempvp.h"
#include "const/programmer/constcostume.h"
#include "engine/model/testsupport/mdlarchivetest.h"

namespace {

constexpr uint32_t BODY_FILE = 0x7100;
constexpr uint32_t ITEM_FILE = 0x7200;
// Not put into the archive by this fixture, so an item naming it has a valid record but no model
// to link.
constexpr uint32_t MISSING_FILE = 0x7300;

// A base composite that records the slot operations the base runs, with a
// profession of the test's choice (11 = none).
class CRecordingComposite : public CCompositeBase {
public:
    // Each hook notes its call and then runs the base version, so linking behaves as it does
    // without the recording.
    void OnSlotSet(uint32_t slot) override {
        calls.push_back("set " + std::to_string(slot));
        CCompositeBase::OnSlotSet(slot);
    }
    void OnSlotRefresh(uint32_t slot) override {
        calls.push_back("refresh " + std::to_string(slot));
        CCompositeBase::OnSlotRefresh(slot);
    }
    void OnSlotRemove(uint32_t slot) override {
        calls.push_back("remove " + std::to_string(slot));
        CCompositeBase::OnSlotRemove(slot);
    }
    uint32_t GetProfession() override { return profession; }

    std::vector<std::string> calls;
    uint32_t profession = COMPOSITE_NO_PROFESSION;
};

class CompositeBaseTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        PutModel(ITEM_FILE);
    }
    // Puts the body model again with the wanted height and file scale before creating it. The
    // default height of 72 lies inside the band where linked items keep scale 1. The caller
    // deletes the composite, which closes the model.
    CRecordingComposite *Make(float height = 72, float scale = 1) {
        PutModel(BODY_FILE, height, scale);
        auto *c = new CRecordingComposite;
        const float at[3] = {0, 0, 0};
        c->m_model = ModelCreateEx(MdlTestArchivePath(BODY_FILE).c_str(), at, 0, nullptr);
        return c;
    }
    // One pass must finish all the work; a composite still queued afterwards fails the test.
    static void Run() {
        CompositeUpdateAll();
        EXPECT_TRUE(CompositeIsIdle());
    }
};

// Points come out in ascending order, so the result compares directly with an expected list such
// as 0, 1.
std::vector<uint32_t> Linked(CCompositeBase *c) {
    std::vector<uint32_t> points;
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i)
        if (c->m_linkModels[i])
            points.push_back(i);
    return points;
}

}  // namespace

TEST_F(CompositeBaseTest, ItemTypesLinkAtTheirPoints) {
    struct Case {
        uint8_t type;
        std::vector<uint32_t> points;
    };
    // Type 32 takes both hand points, and type 3 has no point, so it must link nothing.
    const Case cases[] = {{1, {1}}, {42, {1}}, {5, {0}}, {35, {0}}, {16, {2}}, {24, {3}}, {32, {0, 1}}, {3, {}}};
    CRecordingComposite *c = Make();
    uint32_t item = 100;
    for (const Case &k : cases) {
        // A new id each time makes SetSlotItem replace the item. With the same id and dye it would
        // return early and the new type would not be seen.
        PutItem(++item, k.type, ITEM_FILE);
        c->SetSlotItem(0, item, 0);
        Run();
        EXPECT_EQ(Linked(c), k.points) << "type " << int(k.type);
        HModel slotModel = c->GetSlotModel(0);
        EXPECT_EQ(slotModel != nullptr, !k.points.empty());
        if (slotModel) {
            // The slot model is a duplicated handle, so the objects behind the handles are
            // compared. For type 32 the first expected point is 0, the one GetSlotModel picks.
            EXPECT_EQ(HandleGetObject(HandleToRec(slotModel), HANDLE_KEY_MODEL),
                      HandleGetObject(HandleToRec(c->m_linkModels[k.points[0]]), HANDLE_KEY_MODEL));
            HandleClose(HandleToRec(slotModel));
        }
    }
    // Removing a two-handed item empties both points.
    PutItem(++item, 32, ITEM_FILE);
    c->SetSlotItem(0, item, 0);
    Run();
    // The remove hook still sees the old record of type 32, which is how both points get emptied.
    c->SetSlotItem(0, 0, 0);
    Run();
    EXPECT_TRUE(Linked(c).empty());
    EXPECT_EQ(c->m_linkSlots[0], COMPOSITE_LINK_SLOT_NONE);
    EXPECT_EQ(c->m_linkSlots[1], COMPOSITE_LINK_SLOT_NONE);
    delete c;
}

TEST_F(CompositeBaseTest, LinkedItemsScaleWithTheCreatureUnlessTheFileSetsAScale) {
    struct Case {
        float height, modelScale, fileScale, expected;
    };
    // Heights 40 and 120 hit the limits 0.8 and 1.2, while 48 and 96 are the inclusive ends of the
    // unscaled band. Height 36 at model scale 2 counts as 72. File scales 1.5 and 0.5 are used as
    // they are, whatever the height.
    const Case cases[] = {
        {40, 1, 1, 0.8f},    {30, 1, 1, 0.8f},   {120, 1, 1, 1.2f}, {200, 1, 1, 1.2f}, {48, 1, 1, 1.0f},
        {96, 1, 1, 1.0f},    {60, 1, 1, 1.0f},   {36, 2, 1, 1.0f}, {40, 1, 1.5f, 1.5f},
        {120, 1, 0.5f, 0.5f},
    };
    PutItem(100, 1, ITEM_FILE);
    for (const Case &k : cases) {
        CRecordingComposite *c = Make(k.height, k.fileScale);
        if (k.modelScale != 1)
            ModelSetScale(c->m_model, k.modelScale);
        c->SetSlotItem(1, 100, 0);
        Run();
        ASSERT_NE(c->m_linkModels[1], nullptr);
        EXPECT_FLOAT_EQ(ModelGetScale(c->m_linkModels[1]), k.expected) << k.height << " " << k.fileScale;
        delete c;
    }
}

TEST_F(CompositeBaseTest, SameItemWithANewDyeOnlyRefreshesTheSlot) {
    CRecordingComposite *c = Make();
    PutItem(100, 1, ITEM_FILE);
    c->SetSlotItem(1, 100, 0);
    Run();
    c->SetSlotItem(1, 100, 0);  // nothing changed
    EXPECT_TRUE(CompositeIsIdle());
    // The item is the same but the dye goes from 0 to 7, which takes the refresh path and sets the
    // custom colour flag.
    c->SetSlotItem(1, 100, 7);
    EXPECT_EQ(c->m_slotItemData[1].dyeColor, 7u);
    EXPECT_NE(c->m_slotItemData[1].flags & COMPOSITE_ITEM_FLAG_CUSTOM_COLOR, 0u);
    Run();
    PutItem(101, 1, ITEM_FILE);
    c->SetSlotItem(1, 101, 0);
    // Four SetSlotItem calls leave these entries: the repeated one adds none, and the new item
    // adds a remove followed by a set.
    EXPECT_EQ(c->calls, (std::vector<std::string>{"set 1", "refresh 1", "remove 1", "set 1"}));
    delete c;
}

TEST_F(CompositeBaseTest, MissingOrUnknownItemsShowNothing) {
    CRecordingComposite *c = Make();
    PutItem(100, 1, MISSING_FILE);
    c->SetSlotItem(1, 100, 0);
    // Here the record itself is missing and reads as zeros, unlike item 100, whose record is good
    // but whose file is absent.
    c->SetSlotItem(0, 555, 0);  // the item client does not know it
    Run();
    EXPECT_TRUE(Linked(c).empty());
    EXPECT_EQ(c->m_slotItemData[0].fileId, 0u);
    EXPECT_TRUE(LoggedLine("unknown item 555"));
    // A dyed item whose model has no armour blit texture shows undyed.
    PutItem(101, 5, ITEM_FILE, 0, 7);
    // The dye comes from the item's record, as the argument is 0. Relink links the model before
    // dyeing it, so the failed dye leaves it in place.
    c->SetSlotItem(0, 101, 0);
    Run();
    EXPECT_EQ(Linked(c), std::vector<uint32_t>{0});
    EXPECT_TRUE(LoggedLine("does not define an armor texture"));
    delete c;
}

TEST_F(CompositeBaseTest, RefreshItemRereadsTheItemInEverySlotHoldingIt) {
    CRecordingComposite *c = Make();
    PutItem(100, 1, ITEM_FILE);
    c->SetSlotItem(1, 100, 0);
    Run();
    PutItem(100, 1, ITEM_FILE, COMPOSITE_ITEM_FLAG_CUSTOM_COLOR, 9, 3);
    c->RefreshItem(100);
    // The composite holds a copy of the record, so the new dye and type2 appear only through
    // RefreshItem.
    EXPECT_EQ(c->m_slotItemData[1].dyeColor, 9u);
    EXPECT_EQ(c->m_slotItemData[1].type2, 3u);
    EXPECT_EQ(c->calls.back(), "refresh 1");
    EXPECT_FALSE(CompositeIsIdle());
    Run();
    delete c;
}

// A costume body puts its pieces into the armour slots with the costume's
// dye; taking it off gives the slots their own items back.
TEST_F(CompositeBaseTest, CostumeBodyOverridesTheArmourSlots) {
    const uint32_t profession = 1;
    const uint32_t set = 1;
    // Part 3 is the chest piece and 0 is the zero-based form of profession 1. The costume item
    // below carries this key as its file id, and the lookup must lead back to the same set.
    const uint32_t key = ConstCostumeGetBodyKey(set, 3, 0);
    ASSERT_EQ(ConstCostumeFindBody(key, 0), set);
    CRecordingComposite *c = Make();
    c->profession = profession;
    // Type 0 has no link point, so this test is about the slot records and not about linked
    // models.
    PutItem(100, 0, 0x6000, ITEM_FLAG_COMPOSITE);
    PutItem(200, 0, key, 0, 0x55, 4);
    c->SetSlotItem(COMPOSITE_SLOT_CHEST, 100, 0);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 200, 0);
    const uint32_t parts[][2] = {{COMPOSITE_SLOT_CHEST, 3}, {COMPOSITE_SLOT_LEGS, 1}, {COMPOSITE_SLOT_FEET, 0},
                                 {COMPOSITE_SLOT_HANDS, 2}};
    for (const auto &p : parts) {
        const ItemCliData &d = c->m_slotItemData[p[0]];
        EXPECT_EQ(d.fileId, ConstCostumeGetBodyKey(set, p[1], profession - 1)) << p[0];
        EXPECT_EQ(d.flags & COMPOSITE_ITEM_FLAG_OVERRIDE, COMPOSITE_ITEM_FLAG_OVERRIDE);
        EXPECT_EQ(d.dyeColor, 0x55u);
        EXPECT_EQ(d.type2, 4u);
    }
    // An override replaces only the shown record. The slot keeps its item id, and this is what
    // lets the chest come back below, while the legs, which held no item, become empty.
    EXPECT_EQ(c->m_slotItemId[COMPOSITE_SLOT_CHEST], 100u);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 0, 0);
    EXPECT_EQ(c->m_slotItemData[COMPOSITE_SLOT_CHEST].fileId, 0x6000u);
    EXPECT_EQ(c->m_slotItemData[COMPOSITE_SLOT_LEGS].fileId, 0u);
    EXPECT_EQ(c->m_slotOverride[COMPOSITE_SLOT_LEGS], 0u);
    Run();
    delete c;
}
