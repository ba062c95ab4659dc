#include "agentview/avitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avprefs.h"
#include "agentview/avgadget.h"
#include "agentview/avmanager.h"
#include "agentview/avsound.h"
#include "agentview/avtrigger.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestmanager.h"
#include "agentview/testsupport/avtestsound.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "download/dlapi.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliassign.h"

namespace {

constexpr uint32_t ITEM_FILE = 0x7E11;
constexpr uint32_t OWNER = 70, FOCUS = 71;

class AvItemTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_archive.Open("ksavitem");
        ModelSetKeepUnusedFiles(0);
        // The agent world's context comes after the archive and goes before it.
        m_world.emplace();
        DownloadTestSetFileClient(nullptr);
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        TriggerClockReset();
        // Items fade with their distance from the camera: keep it close.
        AvSetViewPoint({0, -200, -200}, {0, 0, 0});
        AvTestPutChar(ITEM_FILE, AvTestChar{});
        // The drop-in effect: one sequence of id 0 with the item's point.
        AvTestChar drop;
        drop.sequences = {AvTestCharSeq{0, 0.5f, {}}};
        drop.actionPoints = {{ITEM_POINT_DROP, {0, 0, -40}}};
        AvTestPutChar(ExtractArchiveFileId(ItemDropModelPath(), nullptr), drop);
        AvTestPutChar(ExtractArchiveFileId(ItemGroundModelPath(), nullptr), AvTestChar{});
        m_sound.Start();
        for (uint32_t type : {1u, 2u, 6u})
            for (uint32_t which : {0u, 1u})
                m_sound.Put(ItemSoundPath(type, which));
        Enter(OWNER, 1);
        Enter(FOCUS, 1);
        ManagerSetFocusAgent(FOCUS);
    }
    void TearDown() override {
        m_sound.Stop();
        ManagerShutdown();
        ItemViewFreeDropList();
        TriggerShutdown();
        TriggerClockReset();
        m_world.reset();
        ModelShutdown();
        ExeFileTaskDrain();
        m_archive.Close();
        GrDeviceTest::TearDown();
    }
    static void Enter(uint32_t agent, uint32_t def, uint32_t serverWord = 0) {
        AgentTestEnter e;
        e.agent = agent;
        e.def = def;
        e.serverWord = serverWord;
        e.flags = 0;
        ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(e)), 1);
        AgentUpdate(0);
    }
    // An item of the type and data flags, placed on the map as the agent:
    // the item client makes its view.
    static CItemView *Place(uint32_t agent, uint32_t itemId, uint8_t type, uint32_t flags = 0) {
        EXPECT_TRUE(ItemCliOnBasic(ItemCliBasic{itemId, ITEM_FILE, type, 0, 0, 0, 0, flags, 10}));
        EXPECT_TRUE(ItemCliOnDetail(itemId, 77, 1, u"Axe", nullptr, 0));
        Enter(agent, ITEM_AGENT_DEF, itemId);
        return AvTestManager::Item(agent);
    }
    // A character view without a model, so the agent can pick up or be the
    // focus.
    static void CharView(uint32_t agent) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 1, 0);
        view->m_agentId = agent;
        ManagerAddView(view);
    }
    static bool Shown(const CItemView *view) { return (view->m_viewFlags & ITEM_VIEW_FLAG_SHOWN) != 0; }
    static bool Drawn(CItemView *view) {
        TArray<HGrModel> models;
        return view->AddRenderModels(false, 0, &models);
    }

    CRtlTestArchive m_archive;
    std::optional<AgentTestWorld> m_world;
    AvTestSound m_sound;
};

TEST_F(AvItemTest, ShownItemsLandWithTheSoundOfTheirType) {
    CItemView *axe = Place(40, 5, 2);
    ASSERT_NE(axe, nullptr);
    EXPECT_EQ(axe->m_kind, AV_VIEW_ITEM);
    EXPECT_EQ(AvItemGetItemId(40), 5u);
    EXPECT_TRUE(Shown(axe));
    EXPECT_NE(axe->m_groundModel, nullptr);
    CItemView *coin = Place(41, 6, 1, ITEM_DATA_FLAG_NO_GROUND_MODEL);
    EXPECT_EQ(coin->m_groundModel, nullptr);
    // The files load in their own time: which were heard, in any order.
    std::vector<std::string> heard = m_sound.TakeFiles();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"67D6/0101", "67DB/0101"}));
    EXPECT_EQ(AvTestSound::Name(ItemSoundPath(2, 0)), "67DB/0101");
    EXPECT_EQ(AvTestSound::Name(ItemSoundPath(1, 1)), "67DD/0101");  // not in the table: the default
    EXPECT_TRUE(axe->MatchesFilter(AV_VIEW_ITEM, nullptr));
    EXPECT_FALSE(axe->MatchesFilter(AV_VIEW_GADGET, nullptr));
    EXPECT_TRUE(Drawn(axe));

    // An item view replaces whatever view the agent had, saying which.
    AvItemCreate(40, 6);
    EXPECT_EQ(AvItemGetItemId(40), 6u);
    EXPECT_EQ(AvItemGetItemId(99), 0u);
    CharView(OWNER);
    m_world->TakeLog();
    AvItemCreate(OWNER, 5);
    EXPECT_EQ(AvItemGetItemId(OWNER), 5u);
    const std::vector<std::string> log = m_world->TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Agentview type 219 replaced by item"), std::string::npos);
}

// An item announced by a character or gadget stays hidden and unpickable
// until its drop starts; the drop-in effect then carries it to the ground.
TEST_F(AvItemTest, AnnouncedItemsWaitForTheirDropIn) {
    ItemAddAnnouncedDrop(42);
    CItemView *item = Place(42, 7, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ItemViewAnnouncedCount(), 0u);
    EXPECT_FALSE(Shown(item));
    EXPECT_EQ(item->m_groundModel, nullptr);
    EXPECT_FALSE(item->MatchesFilter(AV_VIEW_ITEM, nullptr));
    EXPECT_FALSE(Drawn(item));
    EXPECT_TRUE(m_sound.TakeFiles().empty());

    ItemStartDrop(42, true);
    EXPECT_TRUE(Shown(item));
    EXPECT_NE(item->m_dropModel, nullptr);
    EXPECT_EQ(item->m_groundModel, nullptr);
    EXPECT_TRUE(Drawn(item));
    TriggerAdvance(0.49f);
    EXPECT_NE(item->m_dropModel, nullptr);
    TriggerAdvance(0.02f);
    EXPECT_EQ(item->m_dropModel, nullptr);
    EXPECT_NE(item->m_groundModel, nullptr);
    EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{"67DB/0101"});

    // Without the effect it lands at once.
    ItemAddAnnouncedDrop(43);
    CItemView *plain = Place(43, 8, 2);
    ItemStartDrop(plain, false);
    EXPECT_TRUE(Shown(plain));
    EXPECT_NE(plain->m_groundModel, nullptr);
    EXPECT_EQ(plain->m_dropModel, nullptr);
}

TEST_F(AvItemTest, DuringACutsceneOnlyItemsOfTypesSixAndTwentyOneAreDrawn) {
    CItemView *axe = Place(40, 5, 2);
    CItemView *scroll = Place(41, 6, 6);
    ManagerSetMode(AV_MODE_CUTSCENE);
    EXPECT_FALSE(Drawn(axe));
    EXPECT_TRUE(Drawn(scroll));
    ManagerClearMode(AV_MODE_CUTSCENE);
    EXPECT_TRUE(Drawn(axe));
}

// An item reserved for somebody other than the player has a grey tag, no
// passive tag, and fails filters that ask for the player's items only.
TEST_F(AvItemTest, ReservedItemsAreGreyAndSkipped) {
    CharView(FOCUS);
    CItemView *item = Place(40, 5, 2);
    AvNameTag tag{};
    item->GetNameTag(&tag, nullptr);
    EXPECT_EQ(tag.colour, 0u);
    EXPECT_EQ(tag.flags, 1u);
    EXPECT_FALSE(item->m_viewFlags & AV_VIEW_FLAG_NO_PASSIVE_TAG);

    ASSERT_TRUE(ItemCliAssign(5, OWNER, AgentTestBits(10.0f)));
    EXPECT_EQ(item->m_owner, OWNER);
    item->GetNameTag(&tag, nullptr);
    EXPECT_EQ(tag.colour, 0xFF808080u);
    EXPECT_EQ(tag.dimColour, 0xFF808080u);
    EXPECT_TRUE(item->m_viewFlags & AV_VIEW_FLAG_NO_PASSIVE_TAG);
    EXPECT_TRUE(item->MatchesFilter(AV_VIEW_ITEM, nullptr));
    EXPECT_FALSE(item->MatchesFilter(AV_VIEW_ITEM | ITEM_FILTER_MINE_ONLY, nullptr));

    AvItemSetOwner(40, FOCUS);  // the player's own
    item->GetNameTag(&tag, nullptr);
    EXPECT_EQ(tag.colour, 0u);
    EXPECT_FALSE(item->m_viewFlags & AV_VIEW_FLAG_NO_PASSIVE_TAG);
    EXPECT_TRUE(item->MatchesFilter(AV_VIEW_ITEM | ITEM_FILTER_MINE_ONLY, nullptr));

    // Without its detail the item has no name yet: no tag.
    CItemView *bare = Place(41, 6, 2);
    EXPECT_TRUE(ItemCliOnBasic(ItemCliBasic{9, ITEM_FILE, 2, 0, 0, 0, 0, 0, 10}));
    bare->m_itemId = 9;
    tag.text = u"x";
    bare->GetNameTag(&tag, nullptr);
    EXPECT_EQ(tag.text, nullptr);

    // An owner that is no longer an agent is forgotten.
    AvItemSetOwner(40, 555);
    item->GetNameTag(&tag, nullptr);
    EXPECT_EQ(tag.colour, 0u);
    EXPECT_EQ(item->m_owner, 0u);
}

// The player's pick-up is heard and announced; anybody else's is silent; a
// picker without a character view takes it at once; while it is being
// picked up the item cannot be destroyed or picked.
TEST_F(AvItemTest, PickUpsEndTheViewWhenThePickerTakesIt) {
    CharView(FOCUS);
    CharView(OWNER);
    CItemView *mine = Place(40, 5, 2);
    CItemView *theirs = Place(41, 6, 2);
    Place(42, 7, 2);
    m_sound.TakeFiles();

    AvItemPickUp(40, FOCUS);
    AvItemPickUp(41, OWNER);
    EXPECT_TRUE(mine->m_viewFlags & ITEM_VIEW_FLAG_PICKING_UP);
    EXPECT_FALSE(mine->MatchesFilter(AV_VIEW_ITEM, nullptr));
    AvItemDestroy(40);  // frozen until the picker takes it
    EXPECT_EQ(AvTestManager::Item(40), mine);
    EXPECT_EQ(ItemViewPickUpCount(), 2u);

    FrameTestRecorder rec({ITEM_MSG_PICKED_UP}, 4);
    ItemPickUpDone(OWNER);
    EXPECT_EQ(AvTestManager::Item(41), nullptr);
    EXPECT_TRUE(m_sound.TakeFiles().empty());
    EXPECT_TRUE(rec.notices.empty());
    ItemPickUpDone(FOCUS);
    EXPECT_EQ(AvTestManager::Item(40), nullptr);
    EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{"67DC/0101"});
    ASSERT_EQ(rec.notices.size(), 1u);
    ASSERT_EQ(rec.notices[0].bytes.size(), 4u);
    uint32_t itemId = 0;
    memcpy(&itemId, rec.notices[0].bytes.data(), 4);
    EXPECT_EQ(itemId, 5u);
    EXPECT_EQ(ItemViewPickUpCount(), 0u);
    (void)theirs;

    AvItemPickUp(42, 999);  // no character view: gone at once
    EXPECT_EQ(AvTestManager::Item(42), nullptr);

    // A view destroyed while being picked up leaves no pick-up behind.
    CItemView *last = Place(43, 8, 2);
    AvItemPickUp(43, FOCUS);
    EXPECT_EQ(ItemViewPickUpCount(), 1u);
    ManagerDestroyView(last);
    EXPECT_EQ(ItemViewPickUpCount(), 0u);
}

}  // namespace
