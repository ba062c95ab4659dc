/*
 * Exercises the agent view module through its public entries, from whole-module start and stop
 * down to single calls by agent id. The first test walks start, update, render and shutdown over
 * the default map; the next fixtures tie one view to a real engine agent, first in-process and
 * then over loopback sockets with a test server. The remaining tests build character views without
 * models and check two paths of each entry group: with a view the call reaches its queues or
 * fields, without one it falls back to the cached record, answers zero or logs. Module state is
 * global, so the fixtures start the module after the map and stop it before the map goes, and
 * tests put back shared settings they change.
 */
#include "agentview/avapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avfootprint.h"
#include "agentview/avcharaction.h"
#include "agentview/avchareffect.h"
#include "agentview/avprefs.h"
#include "agentview/avshadow.h"
#include "agentview/testsupport/avtestview.h"
#include "engine/frame/testsupport/frfixture.h"
#include "agentview/avchardata.h"
#include "agentview/avgadget.h"
#include "agentview/avghost.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avmusic.h"
#include "agentview/avsound.h"
#include "agentview/avselect.h"
#include "agentview/avmap.h"
#include "agentview/avtrigger.h"
#include "agentview/avview.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestserver.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "mission/cli/mscliapi.h"

constexpr float PI = std::numbers::pi_v<float>;

namespace {


TEST(AvApiTest, ModulePassesRunInOrder) {
    AgentTestWorld world;
    MapTestLoadDefault();
    // Runs the clock ahead before the start, so the 0.0 read below shows that AvInitialize resets
    // it and not merely that it never ran.
    TriggerAdvance(5);
    // Has to be set before AvInitialize: the map kind read back below is taken from the mission
    // context.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    AvInitialize();
    EXPECT_EQ(TriggerGetClock(), 0.0);
    EXPECT_EQ(AvMapGetKind(), MISSION_MAP_OUTPOST);
    // The footprints' spot grid covers the map.
    uint32_t spotW = 0, spotH = 0;
    EXPECT_NE(AvGetFootprintSpotGrid(&spotW, &spotH), nullptr);
    EXPECT_GT(spotW * spotH, 0u);
    // The selection's ring textures are loaded.
    HMapOverlay ring = SelectCreateRing(10, 2);
    EXPECT_NE(ring, nullptr);
    // The ring belongs to the caller, so the test closes it while the module is still up.
    HandleCloseSafe(HandleToRec(ring));
    // The sounds' impact table and the music's cue pool are up.
    EXPECT_NE(AvImpactFile(1, 0x1), nullptr);
    EXPECT_FALSE(AvMusicInCombat());
    ASSERT_NE(CharViewGetWorld(), nullptr);
    EXPECT_EQ(CharViewGetWorld()->m_agentId, 0u);
    // The shared bar material and pointer model are up: the world view's bar
    // was built over them.
    EXPECT_NE(CharViewGetWorld()->m_healthBar.bar, nullptr);
    EXPECT_NE(CharViewGetWorld()->m_healthBar.pointer, nullptr);
    // Agent 7 has no view, so this goes through the cached record alone. It starts at 0.5 with a
    // rate of 1.0 a second, and the update of 0.25 seconds brings it to 0.5 + 1.0 * 0.25 = 0.75.
    CharDataStatSet(7, AV_CHAR_STAT_HEALTH, 0.5f, 1.0f);
    AvUpdate(0.25f);
    EXPECT_EQ(TriggerGetClock(), 0.25);
    EXPECT_FLOAT_EQ(CharDataFind(7)->stat[AV_CHAR_STAT_HEALTH].valueA, 0.75f);
    CharDataShutdown();
    TArray<HGrModel> models;
    // Both start at 99 so that the zeros expected below can only come from AvRender writing its
    // outputs, even when there are no view models.
    uint32_t first = 99, count = 99;
    AvRender(0.25f, &models, &first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_FLOAT_EQ(CharViewGetPointerBob(), 2.0f);  // the render preparation ran
    models.Free();
    // Ghosts go with the module.
    HModel effect = ModelCreate(u"ghost", CharViewGetWorld()->m_position);
    ASSERT_NE(GhostCreateFromModel(effect, 0, GHOST_FOREVER, CharViewGetWorld()->m_position, 0), nullptr);
    HandleClose(HandleToRec(effect));
    // So do the drops announced for items and gadgets.
    ItemAddAnnouncedDrop(90);
    GadgetAddLaunch(91, 92);
    AvShutdown();
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    EXPECT_EQ(ItemViewAnnouncedCount(), 0u);
    EXPECT_EQ(GadgetViewLaunchCount(), 0u);
    EXPECT_EQ(AvGetFootprintSpotGrid(&spotW, &spotH), nullptr);
    EXPECT_EQ(CharViewGetWorld(), nullptr);
    EXPECT_EQ(AvImpactFile(1, 0x1), nullptr);
    EXPECT_EQ(ManagerGetTableCount(), 0u);
    // With the module down the kind reads MISSION_MAPS, the value for no map, and not the outpost
    // set at the top.
    EXPECT_EQ(AvMapGetKind(), MISSION_MAPS);
    EXPECT_EQ(SelectCreateRing(10, 2), nullptr);  // the ring textures are closed
    // Taken down in the reverse order of the start: the module goes first, then the map it was
    // started over.
    MapTestUnload();
}

}  // namespace

namespace {

// A view without a model over a real engine agent.
class PlainView : public CAgentView {
public:
    // The view calls itself a gadget only because a kind is required. Clearing the model leaves
    // position, facing and flags to depend on the engine agent alone.
    explicit PlainView(uint32_t id) : CAgentView(id, AV_VIEW_GADGET) { SetModel(nullptr); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

// The world is a member, so it is built before SetUp and destroyed after TearDown; the map and the
// module therefore live entirely inside it.
class AvAgentViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        AvInitialize();
        // Agent 5 stands at (1000, 2000) and faces (0, 1), which is an angle of PI / 2; the test
        // relies on these numbers.
        AgentTestEnter e;
        e.agent = 5;
        e.x = 1000;
        e.y = 2000;
        e.facingX = 0;
        e.facingY = 1;
        ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(e)), 1);
    }
    void TearDown() override {
        AvShutdown();
        MapTestUnload();
    }
    AgentTestWorld world;
};

TEST_F(AvAgentViewTest, FollowsItsAgentOntoTheGroundAndTurnsTowardsItsFacing) {
    auto *view = new PlainView(5);
    // The view is handed to the manager and the test doesn't delete it. It must be made after the
    // agent has entered, because it takes its place and facing from the agent with the same id.
    ManagerAddView(view);
    EXPECT_EQ(view->m_position[0], 1000);
    EXPECT_EQ(view->m_position[1], 2000);
    EXPECT_NEAR(view->m_facingAngle, PI / 2, 1e-6f);
    // The near flag is worked out during an update, so each change of the focus point is followed
    // by an AvUpdate before the flag is read.
    ManagerSetFocusPoint({1000, 2000 + 1500, 0});
    AvUpdate(0.01f);
    const float ground = MapGetAltitude(MapPoint{1000, 2000, 0}, 0);
    // The height comes from the map and not from the agent's record: x and y follow the agent,
    // while z is the ground altitude less 1.
    EXPECT_EQ(view->m_position[2], ground - 1.0f);
    EXPECT_FALSE(view->m_viewFlags & AV_VIEW_FLAG_NEAR);  // about 1500 away, not under it
    ManagerSetFocusPoint({1000, 2000, ground});
    AvUpdate(0.01f);
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_NEAR);

    // Half a turn away: the first step runs at 20 radians a second.
    const float back[2] = {0, -1};
    AgentSetFacing(5, back, 0);
    AvUpdate(0.01f);
    // 20 radians a second for 0.01 seconds gives 0.2. A half turn is equally short both ways, so
    // the test takes the absolute difference here and accepts either turn flag below.
    EXPECT_NEAR(std::fabs(view->m_facingAngle - PI / 2), 0.2f, 1e-3f);
    EXPECT_TRUE(view->m_viewFlags & (AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT));
    // One second in all. At full speed the half turn would need about PI / 20 = 0.16 seconds,
    // which leaves ample room for a slower finish before the turn flags must be clear.
    for (int i = 0; i < 100; ++i)
        AvUpdate(0.01f);
    EXPECT_NEAR(view->m_facing[1], -1, 1e-6f);
    EXPECT_FALSE(view->m_viewFlags & (AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT));
}

}  // namespace

// ---- The whole road on loopback sockets: a test game server spawns, moves
// and removes agents, the views' update ticks the client's agents and its
// views follow them, and the shutdown destroys them.
namespace {

// Has no model, so what the test reads from it can only have come from the client's agent.
class FollowView : public CAgentView {
public:
    explicit FollowView(uint32_t id) : CAgentView(id, AV_VIEW_GADGET) { SetModel(nullptr); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvLoopbackTest : public AgentTestLoopback {
protected:
    void SetUp() override {
        AgentTestLoopback::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the module is started over a half-made connection.
        if (HasFatalFailure())
            return;
        AvInitialize();
        running = true;
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and one test shuts the module down itself; the
        // flag keeps AvShutdown paired with a completed AvInitialize.
        if (running)
            AvShutdown();
        AgentTestLoopback::TearDown();
    }
    // One frame: the server steps, the client handles it and updates.
    void Frame(uint32_t ms) {
        // The step comes first so that agent messages are handled before the views update. The
        // same time goes to both, in milliseconds and in seconds: 100 becomes 0.1.
        Step(ms);
        AvUpdate(float(ms) * 0.001f);
    }
    AgentPoint Pos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }

    // True only between AvInitialize and AvShutdown. A test that calls AvShutdown itself must
    // clear it, or TearDown would shut down a second time.
    bool running = false;
};

TEST_F(AvLoopbackTest, ServerSpawnsMovesAndRemovesAgentsAndTheViewFollows) {
    for (uint32_t id = 1; id <= 3; ++id) {
        AgentTestEnter e;
        e.agent = id;
        e.x = 1000.0f * float(id);
        e.speedFraction = 0.5f;
        server->Enter(e);
    }
    // The spawns travel over sockets, so the client must have seen all three before a view is made
    // for agent 2.
    ASSERT_TRUE(client->PumpUntil([&] { return world->Notes(NOTIFY_CREATE).size() == 3; }));
    auto *view = new FollowView(2);
    ManagerAddView(view);
    server->Move(2, 2000, 2000);  // 1000 units at 100 per second
    // 50 frames of 100 ms are 5 seconds, half of the 10 second walk, so about 500 of the 1000
    // units are done and y is near 1500. The tolerance of 25 allows for message delay.
    for (int i = 0; i < 50; ++i)
        Frame(100);
    EXPECT_NEAR(Pos(2).y, 1500, 25.0f);
    EXPECT_EQ(view->m_position[1], Pos(2).y);
    // Sent while agent 2 is still walking, so the removal of one agent is also shown not to
    // disturb the movement of another.
    server->Leave(3);
    // 6 more seconds make 11 in total, one more than the walk needs, so the agent has arrived and
    // stopped.
    for (int i = 0; i < 60; ++i)
        Frame(100);
    EXPECT_NEAR(Pos(2).x, 2000, 0.01f);
    EXPECT_NEAR(Pos(2).y, 2000, 0.01f);
    EXPECT_NEAR(Pos(1).x, 1000, 0.01f);
    auto arrived = world->Notes(NOTIFY_MOVE_ARRIVE);
    // Only agent 2 was told to move; an arrival notice for a standing agent would raise this
    // count.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].target, 2u);
    auto destroyed = world->Notes(NOTIFY_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].target, 3u);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_FALSE(AgentIsValid(3));

    // What the view read of its agent: the place it arrived at, facing along the move.
    EXPECT_NEAR(view->m_position[0], 2000, 0.01f);
    EXPECT_NEAR(view->m_position[1], 2000, 0.01f);
    EXPECT_NEAR(view->m_facing[0], 0, 1e-3f);
    EXPECT_NEAR(view->m_facing[1], 1, 1e-3f);

    // Leaving the game: every agent goes, and every view with them.
    AvShutdown();
    // Cleared at once so that TearDown does not shut the module down again.
    running = false;
    EXPECT_FALSE(AgentIsValid(1));
    EXPECT_FALSE(AgentIsValid(2));
    // The notices add up over the test: one for agent 3, which left earlier, and two for agents 1
    // and 2, destroyed by the shutdown.
    EXPECT_EQ(world->Notes(NOTIFY_DESTROY).size(), 3u);
    EXPECT_EQ(ManagerGetTableCount(), 0u);
}

// ---- Entries by agent id, over model-less character views.

class AvApiCharTest : public AvCharQueueTest {
protected:
    // A view of agent `id` over its cached record.
    static CCharView *MakeWithData(uint32_t id) {
        CCharView *view = Make(id);
        // m_data points at the shared cached record, while m_dataVisible is a copy taken at this
        // moment. Later changes to one do not show in the other unless an entry writes both, and
        // the tests below use that to tell which of them an entry reads or writes.
        view->m_data = CharDataGet(id);
        view->m_dataVisible = *view->m_data;
        return view;
    }
    void TearDown() override {
        AvCharQueueTest::TearDown();
        // Done after the base teardown, since the views made here hold pointers to the cached
        // records freed by this call.
        CharDataShutdown();
        ActionOrderFreeAll();
    }
    static uint32_t Word(const FrameTestNotice &n, size_t i) {
        // A notice too short for word i yields 0, so word 1 needs at least 8 bytes. Compare only
        // against nonzero expected values, or a short notice would pass unnoticed.
        uint32_t w = 0;
        if (n.bytes.size() >= (i + 1) * 4)
            std::memcpy(&w, n.bytes.data() + i * 4, 4);
        return w;
    }
};

TEST_F(AvApiCharTest, ActionEntriesQueueOnTheViewAndAnswerZeroWithout) {
    struct Case {
        const char *name;
        std::function<int32_t(uint32_t)> call;
        uint32_t code;
    };
    const MapPoint at{10, 20, 0};
    // Each row names an entry and the action code it must queue. Entries returning void are
    // wrapped to answer whether the view exists, so that one loop can check every row for 1 with a
    // view and 0 without.
    const Case cases[] = {
        {"hit wait", [](uint32_t id) { return AvCharQueueHitWait(id); }, ACTION_HIT_WAIT},
        {"release wait", [](uint32_t id) { return AvCharQueueReleaseWait(id); }, ACTION_RELEASE_WAIT},
        {"interrupt", [](uint32_t id) { return AvCharQueueInterrupt(id); }, ACTION_INTERRUPT},
        {"attack", [](uint32_t id) { return AvCharQueueAttack(id, 9, 0); }, ACTION_ATTACK},
        {"emote", [](uint32_t id) { return AvCharQueueEmote(id, 0x10, 0, 0); }, ACTION_EMOTE},
        {"cheer", [](uint32_t id) { return AvCharQueueCheer(id, 1, 2); }, ACTION_CHEER},
        {"sequence effect A", [](uint32_t id) { return AvCharQueueSequenceEffectA(id, 3, 4); },
         ACTION_SEQUENCE_EFFECT_A},
        {"sequence effect B", [](uint32_t id) { return AvCharQueueSequenceEffectB(id, 3, 4); },
         ACTION_SEQUENCE_EFFECT_B},
        {"projectile", [&](uint32_t id) { AvCharQueueProjectile(id, at, 1.5f, 7, 8); return int32_t(CharViewFind(id) != nullptr); },
         ACTION_PROJECTILE},
        {"arrival wait", [](uint32_t id) { AvCharQueueArrivalWait(id, 5, 6); return int32_t(CharViewFind(id) != nullptr); },
         ACTION_ARRIVAL_WAIT},
        {"pick up", [](uint32_t id) { return AvCharQueuePickUp(id, 77); }, ACTION_PICK_UP},
        {"refresh parts", [](uint32_t id) { return AvCharQueueRefreshParts(id); }, ACTION_REFRESH_PARTS},
        {"skill hit wait", [](uint32_t id) { return AvCharQueueSkillHitWait(id); }, ACTION_SKILL_HIT_WAIT},
        {"skill release wait", [](uint32_t id) { return AvCharQueueSkillReleaseWait(id); },
         ACTION_SKILL_RELEASE_WAIT},
        {"skill stop", [](uint32_t id) { return AvCharQueueSkillStop(id); }, ACTION_SKILL_STOP},
        {"skill activate", [](uint32_t id) { return AvCharQueueSkillActivate(id, 9, 300); }, ACTION_SKILL_ACTIVATE},
        {"skill end wait", [](uint32_t id) { return AvCharQueueSkillEndWait(id); }, ACTION_SKILL_END_WAIT},
        {"skill interrupt", [](uint32_t id) { return AvCharQueueSkillInterrupt(id); }, ACTION_SKILL_INTERRUPT},
        {"cast time", [](uint32_t id) { AvCharQueueCastTime(id, 2.0f); return int32_t(CharViewFind(id) != nullptr); },
         ACTION_CAST_TIME},
        {"skill cast", [](uint32_t id) { return AvCharQueueSkillCast(id, 9, 300); }, ACTION_SKILL_CAST},
    };
    CCharView *view = MakeWithData(5);
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(5), 1) << c.name;
        // New actions are appended, so the tail is the one just queued even though earlier rows
        // remain in the queue.
        ASSERT_NE(view->m_actionQueue.Tail(), nullptr) << c.name;
        EXPECT_EQ(view->m_actionQueue.Tail()->code, c.code) << c.name;
        // Counted after the call for agent 5. The call for agent 6 must leave it unchanged: an
        // order allocated before the view lookup fails would show up here.
        const uint32_t live = ActionOrderCount();
        EXPECT_EQ(c.call(6), 0) << c.name;
        EXPECT_EQ(ActionOrderCount(), live) << c.name;
    }
    // The hands: a slot item and a cleared slot; refreshing them takes the
    // character client's items (none here: the hands of the character
    // client's own tests) or clears both.
    AvCharQueueHeldItem(5, 1, 0x1234);
    EXPECT_EQ(view->m_actionQueue.Tail()->code, ACTION_EQUIP_ITEM);
    AvCharQueueHeldItemClear(5, 0);
    EXPECT_EQ(view->m_actionQueue.Tail()->code, ACTION_CLEAR_EQUIP_SLOT);
    // The baseline for both calls below. Showing the hands answers 1 but queues nothing, as there
    // are no items to take; hiding them queues two orders, one for each hand.
    const uint32_t before = ActionOrderCount();
    EXPECT_EQ(AvCharHideHeldItems(5, false), 1);
    EXPECT_EQ(ActionOrderCount(), before);
    EXPECT_EQ(AvCharHideHeldItems(5, true), 1);
    EXPECT_EQ(ActionOrderCount(), before + 2);
    EXPECT_EQ(AvCharHideHeldItems(6, true), 0);
    // The one-shot mark goes to the next attack only.
    EXPECT_EQ(AvCharMarkNextAction(6), nullptr);
    EXPECT_EQ(AvCharMarkNextAction(5), view);
    AvCharQueueAttack(5, 9, 0);
    // The mark lands in payload[3] of the attack queued after it, and queuing that attack uses it
    // up, which is why the second attack carries 0.
    EXPECT_NE(view->m_actionQueue.Tail()->payload[3], 0u);
    AvCharQueueAttack(5, 9, 0);
    EXPECT_EQ(view->m_actionQueue.Tail()->payload[3], 0u);
}

TEST_F(AvApiCharTest, EffectEntriesQueueOnTheViewAndAnswerZeroWithout) {
    struct Case {
        const char *name;
        std::function<int32_t(uint32_t)> call;
        uint32_t code;
    };
    // These go to the view's effect queue, separate from the action queue tested above. The level
    // row shows that AvCharSetLevel is queued when there is a view, whereas AvCharSetLevelQuiet
    // writes at once.
    const Case cases[] = {
        {"aura", [](uint32_t id) { return AvCharQueueAura(id, 3, true); }, CHAR_EFFECT_AURA},
        {"shake", [](uint32_t id) { return AvCharQueueShake(id); }, CHAR_EFFECT_SHAKE},
        {"attack outcome", [](uint32_t id) { return AvCharQueueAttackOutcome(id, 9, 2); }, CHAR_EFFECT_ATTACK_OUTCOME},
        {"effect model", [](uint32_t id) { return AvCharQueueEffectModel(id, 9, 40); }, CHAR_EFFECT_MODEL},
        {"number", [](uint32_t id) { return AvCharQueueNumber(id, 0, 12); }, CHAR_EFFECT_NUMBER},
        {"stagger", [](uint32_t id) { return AvCharQueueStagger(id, 1.0f); }, CHAR_EFFECT_STAGGER},
        {"floater A", [](uint32_t id) { AvCharQueueFloaterA(id, 120); return int32_t(CharViewFind(id) != nullptr); },
         CHAR_EFFECT_FLOATER_A},
        {"floater B", [](uint32_t id) { AvCharQueueFloaterB(id, 2, 50); return int32_t(CharViewFind(id) != nullptr); },
         CHAR_EFFECT_FLOATER_B},
        {"allegiance", [](uint32_t id) { AvCharQueueAllegiance(id, 3); return int32_t(CharViewFind(id) != nullptr); },
         CHAR_EFFECT_ALLEGIANCE},
        {"level", [](uint32_t id) { AvCharSetLevel(id, 12); return int32_t(CharViewFind(id) != nullptr); },
         CHAR_EFFECT_LEVEL},
    };
    CCharView *view = MakeWithData(5);
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(5), 1) << c.name;
        ASSERT_NE(view->m_effectQueue.Tail(), nullptr) << c.name;
        EXPECT_EQ(view->m_effectQueue.Tail()->code, c.code) << c.name;
        EXPECT_EQ(c.call(6), 0) << c.name;
        // Some of these entries write cached data for a character without a view; none may create
        // a view as a side effect.
        EXPECT_EQ(CharViewFind(6), nullptr);
    }
}

TEST_F(AvApiCharTest, ReadsFallBackToTheCachedData) {
    // Nothing at all about agent 8.
    EXPECT_EQ(AvCharGetAllegiance(8), AV_ALLEGIANCE_NONE);
    // An unknown level reads 255 and not 0, so callers must treat it as a special value and not as
    // a number to show.
    EXPECT_EQ(AvCharGetLevel(8), 255u);
    EXPECT_FALSE(AvCharHasData(8));
    EXPECT_EQ(AvCharGetStatus(8), 0u);
    EXPECT_EQ(AvCharGetPlayerId(8), 0u);
    EXPECT_FALSE(AvCharIsPlayer(8));
    EXPECT_FALSE(AvCharIsClassFlag(8));
    // Preset to 9 so that the zeros below prove that both outputs are written even when nothing is
    // known about the character.
    uint32_t primary = 9, secondary = 9;
    AvCharGetProfessions(8, &primary, &secondary);
    EXPECT_EQ(primary, 0u);
    EXPECT_EQ(secondary, 0u);

    // Changes without a view go into the cached record, with their notices.
    FrameTestRecorder levels({AV_MSG_CHAR_LEVEL}, 8);
    FrameTestRecorder professions({AV_MSG_CHAR_PROFESSIONS}, 12);
    AvCharSetLevel(8, 14);
    AvCharSetLevelQuiet(8, 15);
    AvCharSetProfessions(8, 3, 6);
    // Without a view both level entries send the notice, the quiet one included; the second notice
    // is the one for level 15.
    ASSERT_EQ(levels.notices.size(), 2u);
    EXPECT_EQ(Word(levels.notices[1], 0), 8u);
    EXPECT_EQ(Word(levels.notices[1], 1), 15u);
    ASSERT_EQ(professions.notices.size(), 1u);
    EXPECT_EQ(Word(professions.notices[0], 2), 6u);
    EXPECT_EQ(AvCharGetLevel(8), 15u);
    EXPECT_TRUE(AvCharHasData(8));
    AvCharGetProfessions(8, &primary, &secondary);
    EXPECT_EQ(primary, 3u);
    EXPECT_EQ(secondary, 6u);
    AvCharSetGuild(8, 0x77);
    AvCharSetDataByte7(8, 4);
    AvCharSetAllegiance(8, 2);
    const IAgentView::CCharData *data = CharDataFind(8);
    // Shows where the three setters store their values: the byte 7 entry writes stance, and the
    // allegiance entry writes teamColour.
    EXPECT_EQ(data->guildId, 0x77);
    EXPECT_EQ(data->stance, 4);
    EXPECT_EQ(data->teamColour, 2);

    // Stats: damage blends the cached health unless flag 0x2.
    AvCharQueueStatMax(8, AV_CHAR_STAT_HEALTH, 400);
    // Amounts are signed fractions of the whole, not points: -0.25 takes a quarter whatever the
    // maximum of 400. With this flag the cached fraction stays at 1.0; the same call without it
    // gives 0.75.
    AvCharQueueDamage(8, 9, -0.25f, 0, CHAR_DAMAGE_NOT_CACHED);
    AvCharStat health{};
    AvCharGetHealth(8, &health);
    EXPECT_FLOAT_EQ(health.fraction, 1.0f);
    EXPECT_EQ(health.maximum, 400u);
    AvCharQueueDamage(8, 9, -0.25f, 0, 0);
    AvCharGetHealth(8, &health);
    EXPECT_FLOAT_EQ(health.fraction, 0.75f);
    AvCharQueueStatRate(8, AV_CHAR_STAT_ENERGY, 0.1f);
    // 1.0 - 0.5 leaves 0.5. The rate set just before adds nothing, as no update runs in between.
    AvCharQueueEnergyChange(8, AV_CHAR_STAT_ENERGY, -0.5f);
    AvCharStat energy{};
    AvCharGetEnergy(8, &energy);
    EXPECT_FLOAT_EQ(energy.fraction, 0.5f);
    // Dead: nothing shown, health reads full and energy empty.
    AvCharSetStatusNow(8, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharGetStatus(8), CHAR_STATUS_DEAD);
    AvCharGetHealth(8, &health);
    AvCharGetEnergy(8, &energy);
    EXPECT_EQ(health.fraction, 0.0f);
    EXPECT_EQ(health.rateB, 0.0f);
    EXPECT_EQ(health.valueA, 1.0f);
    EXPECT_EQ(energy.valueA, 0.0f);
    EXPECT_EQ(health.status, CHAR_STATUS_DEAD);

    // A view answers from its own data.
    CCharView *view = MakeWithData(8);
    // Changes only the view's copy; the cached level is still 15, so reading 20 proves that the
    // view is asked first.
    view->m_dataVisible.level = 20;
    view->m_playerId = 4;
    EXPECT_EQ(AvCharGetLevel(8), 20u);
    // The two allegiance reads differ on purpose: this one is answered by the view, while
    // AvCharGetDataAllegiance below still returns the 2 stored in the record.
    EXPECT_EQ(AvCharGetAllegiance(8), 1u);
    EXPECT_EQ(AvCharGetPlayerId(8), 4u);
    EXPECT_TRUE(AvCharIsPlayer(8));
    EXPECT_EQ(AvCharGetDataAllegiance(8), 2u);
    AvCharResetData(8);
    EXPECT_EQ(CharDataGetLevel(8), AV_CHAR_LEVEL_NONE);
}

TEST_F(AvApiCharTest, ChangesWithAViewReachTheView) {
    CCharView *view = MakeWithData(5);
    FrameTestRecorder rec({AV_MSG_CHAR_LEVEL}, 8);
    // Takes effect at once, with no effect to wait for, so the visible copy can be checked on the
    // next line.
    AvCharSetLevelQuiet(5, 9);
    EXPECT_EQ(view->m_dataVisible.level, 9);
    AvCharSetProfessions(5, 2, 4);
    EXPECT_EQ(view->m_dataVisible.profession[1], 4);
    EXPECT_EQ(rec.Ids(), (std::vector<uint32_t>{AV_MSG_CHAR_LEVEL}));
    AvCharSetDataByte7(5, 3);
    EXPECT_EQ(view->m_dataVisible.stance, 3);
    AvCharSetStatValueB(5, AV_CHAR_STAT_HEALTH, 0.5f);
    // Checked through m_data because this entry changes the shared record.
    EXPECT_FLOAT_EQ(view->m_data->stat[AV_CHAR_STAT_HEALTH].valueB, 0.5f);
    AvCharSetTeamColourShown(5, false);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_TEAM_HIDDEN);
    AvCharSetTeamColourShown(5, true);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_TEAM_HIDDEN);
    EXPECT_EQ(AvCharSetAlpha(5, 0.5f, 0), 1);
    EXPECT_FLOAT_EQ(view->m_fadeTarget, 0.5f);
    EXPECT_EQ(AvCharSetAlpha(6, 0.5f, 0), 0);
    // Without a model nothing can play.
    EXPECT_EQ(AvCharAnimate(5, 0x1234, true, 0), -1);
    EXPECT_EQ(AvCharAnimate(6, 0x1234, true, 0), 0);
    // Unlike AvCharAnimate, the deformer entry answers 1 for a view without a model; 0 is kept for
    // a missing view.
    EXPECT_EQ(AvCharDeformerStart(5, 0x99, true), 1);
    EXPECT_EQ(AvCharDeformerSetPosition(6, 0x99, 0.5f), 0);
    // Deliberately not null, so that the test can see both outputs being cleared when there is no
    // view. They must not be used as handles.
    HModel model = reinterpret_cast<HModel>(1);
    HComposite composite = reinterpret_cast<HComposite>(1);
    AvCharMakePortrait(6, &model, &composite);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(composite, nullptr);
    // Sounds attached by their owner follow the view until detached.
    HSound sound = reinterpret_cast<HSound>(&rec);
    AvCharAttachSound(5, sound);
    EXPECT_EQ(view->m_attachedSounds.Count(), 1u);
    AvCharDetachSounds(5);
    EXPECT_EQ(view->m_attachedSounds.Count(), 0u);
    // Positions and kinds.
    view->m_position[0] = 100;
    view->m_position[2] = -5;
    // AvGetHeight answers with this element of the cylinder.
    view->m_cylinder[1][1] = 80;
    float p[3] = {};
    AvGetPosition(p, 5);
    EXPECT_EQ(p[0], 100.0f);
    EXPECT_EQ(p[2], -5.0f);
    EXPECT_EQ(AvGetHeight(5), 80.0f);
    float f[2] = {};
    AvGetFacing(f, 5);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(AvGetAgentDef(5), AV_VIEW_CHAR);
    EXPECT_EQ(AvGetAgentDef(6), 0u);
    // An id beyond the end of the manager's table must be answered like an agent without a view.
    EXPECT_EQ(AvGetAgentDef(ManagerGetTableCount() + 1000), 0u);
    AvSetBaseOpacity(5, 128);
    EXPECT_EQ(view->m_baseOpacity, 128);
    EXPECT_FALSE(AvMatchesFilter(6, 0xFFFFFFFF));
}

// The server names agents and sends the changes that need a view: agent 0,
// or a change for a character without a view, is a log line, not the end.
TEST_F(AvApiCharTest, ServerChangesWithoutAgentOrViewAreLogged) {
    HLogQueue log = LogQueueCreate(0);
    // The first eleven calls name agent 0, the other six name agent 6, which has no view. The
    // energy change differs from the one in the fallback test: there agent 8 already had a cached
    // record, here agent 6 has none and must not gain one.
    const std::function<void()> calls[] = {
        [] { AvCharQueueDamage(0, 1, -0.5f, 0, 0); },
        [] { AvCharSetProfessions(0, 1, 2); },
        [] { AvCharQueueStatChange(0, 1, AV_CHAR_STAT_HEALTH, 0.5f, 0, 0); },
        [] { AvCharQueueStatSet(0, AV_CHAR_STAT_HEALTH, 0.5f, 0); },
        [] { AvCharSetStatValueB(0, AV_CHAR_STAT_HEALTH, 0.5f); },
        [] { AvCharQueueStatMax(0, AV_CHAR_STAT_HEALTH, 100); },
        [] { AvCharQueueStatRate(0, AV_CHAR_STAT_HEALTH, 0.5f); },
        [] { AvCharSetStatusNow(0, 0x10); },
        [] { AvCharQueueStatus(0, 0x10); },
        [] { AvCharSetAllegiance(0, 2); },
        [] { AvCharSetDataByte7(0, 2); },
        [] { AvCharQueueEnergyChange(6, AV_CHAR_STAT_HEALTH, 0.5f); },
        [] { AvCharQueueHeldItem(6, 0, 0x1234); },
        [] { AvCharQueueHeldItemClear(6, 0); },
        [] { AvCharTakeForm(6, 3); },
        [] { AvCharRevertForm(6); },
        [] { AvCharSetAttackSpeed(6, 1.5f, 1.0f); },
    };
    uint32_t lines = 0;
    int severity = 0;
    for (const auto &call : calls) {
        call();
        lines = 0;
        // Empties the queue after each call, so a line can't be counted towards the next one.
        while (LogQueueRead(log, &severity))
            ++lines;
        // The loop variable is a reference into the array, so the subtraction gives the index of
        // the failing call.
        EXPECT_EQ(lines, 1u) << &call - calls;
    }
    EXPECT_FALSE(CharDataHas(0));
    EXPECT_EQ(CharDataFind(6), nullptr);
    LogQueueDestroy(log);
}

TEST_F(AvApiCharTest, AttackSpeedOfZeroLeavesTheViewsSpeed) {
    CCharView *view = MakeWithData(5);
    AvCharSetAttackSpeed(5, 1.5f, 0.75f);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_FLOAT_EQ(view->m_attackModifier, 0.75f);
    // The server's zeros are not taken (they would stall later attacks).
    AvCharSetAttackSpeed(5, 0, 0);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_FLOAT_EQ(view->m_attackModifier, 0.75f);
    // Interval and modifier are judged separately: the new interval is taken while the zero beside
    // it leaves the modifier at 0.75.
    AvCharSetAttackSpeed(5, 2.0f, 0);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 2.0f);
    EXPECT_FLOAT_EQ(view->m_attackModifier, 0.75f);
}

TEST_F(AvApiCharTest, DestroyWithoutAViewStillNotifies) {
    FrameTestRecorder rec({AV_MSG_CHAR_DESTROYED}, 4);
    // Agent 12 never had a view, yet one notice is expected for it, just as for agent 13, whose
    // view really is destroyed.
    AvCharDestroy(12);
    MakeWithData(13);
    AvCharDestroy(13);
    EXPECT_EQ(CharViewFind(13), nullptr);
    ASSERT_EQ(rec.notices.size(), 2u);
    EXPECT_EQ(Word(rec.notices[0], 0), 12u);
    EXPECT_EQ(Word(rec.notices[1], 0), 13u);
}

TEST_F(AvApiCharTest, CallbacksRunAfterTheActionsQueuedBeforeThem) {
    // The callback type is a plain function pointer, so the lambdas cannot capture and must count
    // in a static. It outlives the test body and is therefore reset before use.
    static int s_runs;
    s_runs = 0;
    // Nothing is queued yet, so the callback runs before this call returns.
    AvCharQueueCallback([] { ++s_runs; });
    EXPECT_EQ(s_runs, 1);
    CCharView *view = MakeWithData(5);
    AvCharQueueHitWait(5);
    AvCharQueueCallback([] { ++s_runs; });
    EXPECT_EQ(s_runs, 1);
    // Freeing the hit wait, the only action queued before the callback, is what lets the callback
    // run.
    FreeAction(view->m_actionQueue.Head());
    EXPECT_EQ(s_runs, 2);
}

TEST_F(AvApiCharTest, CutsceneModeHidesTheInterfaceAndLowersShadowDetail) {
    // Starts at 4 so that both steps are visible: the cutscene lowers it to 1 and its end restores
    // 4.
    ShadowSetDetail(4);
    MakeWithData(5);
    EXPECT_FALSE(AvIsCutsceneMode());
    AvCutsceneBegin();
    EXPECT_TRUE(AvIsCutsceneMode());
    EXPECT_FALSE(ManagerIsInterfaceShown());
    EXPECT_EQ(ShadowGetDetail(), 1u);
    const uint32_t before = ActionOrderCount();
    AvCutsceneEnd();
    EXPECT_FALSE(AvIsCutsceneMode());
    EXPECT_TRUE(ManagerIsInterfaceShown());
    EXPECT_EQ(ShadowGetDetail(), 4u);
    // Only hands the character client fills are queued again (its own tests).
    EXPECT_EQ(ActionOrderCount(), before);
    // Hiding is counted: after two hides the first show still leaves the interface hidden, and
    // only the second brings it back.
    AvHideInterface();
    AvHideInterface();
    AvShowInterface();
    EXPECT_FALSE(ManagerIsInterfaceShown());
    AvShowInterface();
    EXPECT_TRUE(ManagerIsInterfaceShown());
    // The shadow detail is global and would otherwise carry over into later tests.
    ShadowSetDetail(0);
}

TEST_F(AvApiCharTest, CameraAndFilters) {
    AvSetCamera({0, 0, 0}, {3, 4, 0});
    EXPECT_EQ(AvGetViewPoint()->x, 0.0f);
    // The offset (3, 4, 0) has length 5, so the unit direction is (3/5, 4/5, 0), or (0.6, 0.8, 0).
    EXPECT_FLOAT_EQ(AvGetViewCamera()->direction2d.x, 0.6f);
    EXPECT_FLOAT_EQ(AvGetViewCamera()->direction.y, 0.8f);
    AvSetHighlightFilterA(0x4);
    // Sets the same mask again directly on the manager; the 0 it returns is how the test sees that
    // the entry had already put it there.
    EXPECT_EQ(ManagerSetFilterA(0x4), 0u);
    AvSetHighlightFilterB(0x8);
    EXPECT_EQ(ManagerSetFilterB(0x8), 0u);
    MakeWithData(5);
    ManagerSetFocusAgent(5);
    EXPECT_EQ(AvGetControlledAgent(), 5u);
    // The focus agent is the manager's state and not the view's, so it is put back to none by
    // hand.
    ManagerSetFocusAgent(0);
}

}  // namespace
