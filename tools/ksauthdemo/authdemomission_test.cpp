#include "ksauthdemo/authdemomission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "char/cli/charcliprogress.h"
#include "char/cli/charclitext.h"
#include "const/constmission.h"
#include "ksauthdemo/authdemotest.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/testsupport/mscliwire.h"

namespace {

// The mission is an instanced game map of the sample world's world, placed
// on its map: the kind the party window enters and the completion overlay
// celebrates.
TEST(AuthDemoMissionPlaceTest, TheMissionIsAnInstancedGameMapOfTheSampleWorld) {
    const ConstMission &m = ConstMissionGetClientData(DEMO_WORLD_MISSION);
    EXPECT_EQ(m.world, ConstMissionGetClientData(DEMO_WORLD_SECOND_MAP).world);
    EXPECT_LE(m.world, 1u);
    EXPECT_LT(m.mapRect.left, m.mapRect.right);
    EXPECT_LT(m.mapRect.top, m.mapRect.bottom);
    // The game type of a game map (the lookup's flag set) exists for it.
    EXPECT_LT(MissionCliGetGameType(DEMO_WORLD_MISSION, 1), GAME_TYPES);
    EXPECT_FALSE(AuthDemoHasPlace(DEMO_WORLD_MISSION));  // not travelled to by map
}

// The Enter in the outpost (its own mission or the mission chosen) is the
// transfer to the mission as a game map; anywhere else, or for another
// mission, it is not the mission's to answer (the travel refusal answers
// it); a talk to the scout elsewhere, to another agent, or cut short, is
// not answered either.
TEST(AuthDemoMissionPlaceTest, TheOutpostsEnterLeadsToTheMissionAndNothingElseDoes) {
    const uint32_t outpost = DEMO_WORLD_SECOND_MAP, mission = DEMO_WORLD_MISSION, field = DEMO_WORLD_MAP;
    const ExeAddr game = AuthDemoTestGame();
    struct Case {
        uint32_t place;
        std::vector<uint32_t> sent;
        bool transfer;
    } cases[] = {
        {outpost, {AUTH_DEMO_MSG_MISSION_ENTER, 0}, true},
        {outpost, {AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN, mission, 0, 0}, true},
        {outpost, {AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN, mission + 1, 0, 0}, false},
        {outpost, {AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN}, false},
        {outpost, {AUTH_DEMO_MSG_REDIRECT_ACCEPT}, false},
        {field, {AUTH_DEMO_MSG_MISSION_ENTER, 0}, false},
        {mission, {AUTH_DEMO_MSG_MISSION_ENTER, 0}, false},
        {outpost, {AUTH_DEMO_MSG_TALK, AUTH_DEMO_MISSION_SCOUT, 0}, false},
        {mission, {AUTH_DEMO_MSG_TALK, AUTH_DEMO_MERCHANT, 0}, false},
        {mission, {AUTH_DEMO_MSG_TALK}, false},
    };
    for (const Case &c : cases) {
        AuthDemoMission state;
        AuthDemoShop shop;
        uint32_t destination = 0;
        const std::vector<AuthDemoRecord> got =
            AuthDemoMissionAnswer(&state, &shop, c.place, game, &destination, AuthDemoTestMessage(c.sent));
        const std::string what = "message " + std::to_string(c.sent[0]) + " on map " + std::to_string(c.place);
        EXPECT_FALSE(state.done) << what;
        EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD) << what;
        if (!c.transfer) {
            EXPECT_TRUE(got.empty()) << what;
            EXPECT_EQ(destination, 0u) << what;
            continue;
        }
        EXPECT_EQ(destination, mission) << what;
        ASSERT_EQ(got.size(), 1u) << what;
        const std::vector<uint32_t> w = AuthDemoTestWords(got[0]);
        ASSERT_EQ(w.size(), 1u + 6 + 5) << what;
        EXPECT_EQ(w[0], 427u);
        EXPECT_EQ(memcmp(&w[1], &game, 24), 0);
        EXPECT_EQ(w[7], MissionCliGetGameType(mission, 1));
        EXPECT_EQ(std::vector<uint32_t>(w.begin() + 8, w.end()),
                  (std::vector<uint32_t>{0xFD, mission, MISSION_MAP_GAME, 0}));
    }
    EXPECT_TRUE(AuthDemoMissionArrive(outpost).empty());
    EXPECT_TRUE(AuthDemoMissionArrive(field).empty());
}

// The mission's records through the client's own mission and character
// tables: the arrival's objective and empty bar, then the talk to the
// scout's objective done, full bar, progress bit, completion with the
// primary flag gained and its rewards, and the gold; a second talk changes
// nothing.
class AuthDemoMissionPlayTest : public MissionWireTest {
protected:
    void SetUp() override {
        MissionWireTest::SetUp();
        CharCliTextInstall();
        CharCliProgressInstall();
    }
};

TEST_F(AuthDemoMissionPlayTest, TheScoutCompletesTheMissionWithItsRewards) {
    Listen({{UI_MSG_REWARD_LIST_C, uint32_t(sizeof(UiRewardList) / 4)}});
    for (const AuthDemoRecord &r : AuthDemoMissionObjectives())
        ASSERT_TRUE(Wire().Send(r));
    CharKeyedText objective{};
    CharCliKeyedTextGet(AUTH_DEMO_MISSION_OBJECTIVE, &objective);
    ASSERT_NE(objective.text, nullptr);
    EXPECT_NE(std::u16string(objective.text).find(AUTH_DEMO_MISSION_OBJECTIVE_TEXT), std::u16string::npos);
    EXPECT_EQ(objective.flags & 2, 0u);
    MissionCliProgress bar;
    ASSERT_TRUE(MissionCliProgressGet(AUTH_DEMO_MISSION_BAR, &bar));
    EXPECT_FLOAT_EQ(bar.fraction, 0.0f);
    EXPECT_EQ(CharCliMissionGetProgress(DEMO_WORLD_MISSION), 0u);

    AuthDemoMission state;
    AuthDemoShop shop;
    uint32_t destination = 0;
    const MsgTestPeer::Message talk = AuthDemoTestMessage({AUTH_DEMO_MSG_TALK, AUTH_DEMO_MISSION_SCOUT, 0});
    const std::vector<AuthDemoRecord> done =
        AuthDemoMissionAnswer(&state, &shop, DEMO_WORLD_MISSION, AuthDemoTestGame(), &destination, talk);
    ASSERT_FALSE(done.empty());
    // The completion: primary flag gained, none held before, experience and gold.
    EXPECT_NE(std::find_if(done.begin(), done.end(),
                           [](const AuthDemoRecord &r) {
                               return AuthDemoTestWords(r) == std::vector<uint32_t>{151, AUTH_DEMO_COMPLETION_PRIMARY, 0,
                                                                        AUTH_DEMO_MISSION_XP, 0,
                                                                        AUTH_DEMO_MISSION_GOLD};
                           }),
              done.end());
    // The gold arrives on the item protocol, last.
    EXPECT_EQ(AuthDemoTestWords(done.back()), (std::vector<uint32_t>{323, AUTH_DEMO_INVENTORY, AUTH_DEMO_MISSION_GOLD}));
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD + AUTH_DEMO_MISSION_GOLD);
    for (size_t i = 0; i + 1 < done.size(); ++i)
        ASSERT_TRUE(Wire().Send(done[i])) << i;
    CharCliKeyedTextGet(AUTH_DEMO_MISSION_OBJECTIVE, &objective);
    EXPECT_EQ(objective.flags & 2, 2u);
    ASSERT_TRUE(MissionCliProgressGet(AUTH_DEMO_MISSION_BAR, &bar));
    EXPECT_FLOAT_EQ(bar.fraction, 1.0f);
    EXPECT_NE(CharCliMissionGetProgress(DEMO_WORLD_MISSION), 0u);
    // One simple reward; the primary completion gained, none held before.
    const std::vector<SocialNotice> heard = frame->Take();
    ASSERT_EQ(heard.size(), 1u);
    UiRewardList rewards{};
    memcpy(&rewards, heard[0].words.data(), sizeof(rewards));
    EXPECT_EQ(rewards.count, 1u);
    EXPECT_EQ(rewards.flagsA, 0u);
    EXPECT_EQ(rewards.flagsB, AUTH_DEMO_COMPLETION_PRIMARY);
    EXPECT_TRUE(Log().empty());

    EXPECT_TRUE(AuthDemoMissionAnswer(&state, &shop, DEMO_WORLD_MISSION, AuthDemoTestGame(), &destination, talk).empty());
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD + AUTH_DEMO_MISSION_GOLD);
    EXPECT_EQ(destination, 0u);
}

}  // namespace
