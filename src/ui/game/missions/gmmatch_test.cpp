/*
 * Tests the match introduction by putting teams into the client's tables, calling GmMatchShow and
 * examining the frames that result. The fixture provides a mission table, a game map and a view of
 * known size; Team adds entries, Cards reads the tokens back from the ring, and Pass moves the
 * frame clock by hand, so that fades and timers run without real waiting. Covered are the
 * conditions for the ring, the places and timing of the cards, their order and number texts, and
 * parties without a colour.
 */
#include "ui/game/missions/gmmatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "const/constmission.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "engine/text/testsupport/texttestctx.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitables.h"
#include "mission/msnteam.h"

namespace {

constexpr uint32_t MISSION = 40;
constexpr float PI = 3.14159265f;

class GmMatchTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Only MISSION gets a type. The table is used in place until TearDown resets it, so
        // m_missions must not be resized by a test.
        m_missions.assign(MISSIONS, ConstMission{});
        m_missions[MISSION].type = 3;
        ConstMissionUseTable(m_missions.data());
        MissionCliContextGet()->missionId = MISSION;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        // The middle of this box, (512, 384), is the centre that the expected card positions start
        // from.
        view = Make(FrameTestBoxProc, 0, {0, 0, 1024, 768});
    }
    void TearDown() override {
        if (FrameIsValid(view))
            FrameDestroy(view);
        // teams holds bare pointers to objects that teamsByParty owns, so it is emptied first.
        MissionCliTablesGet()->teams.clear();
        MissionCliTablesGet()->teamsByParty.clear();
        // Drops the pointer into m_missions before the fixture goes away.
        ConstMissionUseTable(nullptr);
        CtlTest::TearDown();
    }
    // A team with its token, party, colour and numbers (an account team).
    static void Team(uint32_t token, uint32_t party, uint32_t color, uint32_t a = 0, uint32_t b = 0) {
        auto &byParty = MissionCliTablesGet()->teamsByParty;
        // The table is indexed by party id and grows to reach the new one; party 5 needs six
        // entries.
        if (byParty.size() <= party)
            byParty.resize(party + 1);
        auto team = std::make_unique<MissionCliTeam>();
        team->token = token;
        team->partyId = party;
        team->color = color;
        team->value = 1;
        team->flags = TEAM_PARTY_FLAG_ACCOUNT;
        team->account = std::make_unique<MissionCliAccountInfo>();
        team->account->values[0] = a;
        team->account->values[1] = b;
        team->name[0] = u'T';
        // The bare pointer has to be taken before the move below leaves the unique_ptr empty.
        MissionCliTablesGet()->teams.push_back(team.get());
        byParty[party] = std::move(team);
    }
    FrameId Ring() const { return FrameGetChild(view, GM_MATCH_CHILD); }
    // A card's child code is its token, so this lists the tokens in the order of the cards.
    std::vector<uint32_t> Cards() const {
        std::vector<uint32_t> out;
        for (FrameId c = FrameGetRelation(Ring(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(Ring(), FRAME_RELATION_NEXT_CHILD, c))
            out.push_back(uint32_t(FrameGetChildCode(c)));
        return out;
    }
    // The update of 0 seconds after the timers lets whatever a timer has just started be taken up
    // without more time passing.
    static void Pass(float seconds) {
        FrameContentUpdate(seconds);
        FrameTimersAdvance(seconds);
        FrameContentUpdate(0);
    }
    static std::vector<char16_t> Stored(FrameId text) {
        TArray<char16_t> words;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &words);
        return TextWords(words.Count() ? words.Ptr() : u"");
    }

    std::vector<ConstMission> m_missions;
    FrameId view = 0;
};

TEST_F(GmMatchTest, NothingIsShownWithoutSeveralTeamsOfAMatchMission) {
    Team(1, 1, 2);
    GmMatchShow(view);
    EXPECT_FALSE(Ring());  // a single team
    Team(2, 2, 3);
    // Two teams exist by now, so only the mission type stands in the way.
    m_missions[MISSION].type = 4;
    GmMatchShow(view);
    EXPECT_FALSE(Ring());  // not a match mission
    // Type 12 is accepted, which leaves the map as the only reason for showing nothing.
    m_missions[MISSION].type = 12;
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    GmMatchShow(view);
    EXPECT_FALSE(Ring());  // not a game map
}

TEST_F(GmMatchTest, FiveTeamsAppearOneAfterAnotherOnTheWideCircle) {
    for (uint32_t i = 1; i <= 5; ++i)
        Team(10 + i, i, i, i);
    GmMatchShow(view);
    ASSERT_TRUE(Ring());
    EXPECT_EQ(Cards(), (std::vector<uint32_t>{11, 12, 13, 14, 15}));
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    uint32_t i = 0;
    for (FrameId c = FrameGetRelation(Ring(), FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(Ring(), FRAME_RELATION_NEXT_CHILD, c), ++i) {
        const FrameRect r = FrameGetFrameRect(c);
        // Five cards are 360 / 5 = 72 degrees apart; card 1 is expected at about (740.25, 458.16).
        const float a = 72.0f * float(i) * PI / 180.0f;
        EXPECT_NEAR((r.x0 + r.x1) / 2, 512 + 240 * std::sin(a), 0.01f) << i;
        EXPECT_NEAR((r.y0 + r.y1) / 2, 384 + 240 * std::cos(a), 0.01f) << i;
        const FrameRect client = FrameGetClientRect(c);  // the panel skin adds its borders
        EXPECT_EQ(client.x1 - client.x0, GM_MATCH_CARD_WIDTH);
        EXPECT_EQ(client.y1 - client.y0, GM_MATCH_CARD_HEIGHT);
    }
    // The ids are kept here because cards leave the ring as they end, and the checks below still
    // ask about them afterwards.
    const std::vector<FrameId> cards = [&] {
        std::vector<FrameId> out;
        for (FrameId c = FrameGetRelation(Ring(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(Ring(), FRAME_RELATION_NEXT_CHILD, c))
            out.push_back(c);
        return out;
    }();
    // Card n starts fading in at 2.0 + 0.2 n seconds.
    float now = 0;
    // Steps by 0.05 until within half a step of t, which absorbs the rounding of the summed
    // floats; from 0, runTo(2.1) takes 42 steps. Time only moves forward, so the calls need rising
    // values.
    auto runTo = [&now](float t) {
        while (now + 0.025f < t) {
            Pass(0.05f);
            now += 0.05f;
        }
    };
    for (uint32_t n = 0; n < 5; ++n) {
        // Halfway between two starts: card n has been fading in for 0.1 seconds, and the next one
        // still has 0.1 to wait.
        runTo(2.0f + 0.2f * float(n) + 0.1f);
        EXPECT_GT(FrameGetOpacity(cards[n]), 0.0f) << n;
        if (n + 1 < 5) {
            EXPECT_EQ(FrameGetOpacity(cards[n + 1]), 0.0f) << n;
        }
    }
    // Each stays 10 s after it appeared, then fades out over 0.5 s: the
    // first goes at 12.5 s, the last 0.8 s later, and the ring with it.
    runTo(12.4f);
    EXPECT_TRUE(FrameIsValid(cards[0]));
    runTo(12.6f);
    EXPECT_FALSE(FrameIsValid(cards[0]));
    runTo(13.2f);
    EXPECT_TRUE(FrameIsValid(cards[4]));
    runTo(13.4f);
    EXPECT_FALSE(FrameIsValid(cards[4]));
    EXPECT_FALSE(Ring());
}

TEST_F(GmMatchTest, TwoTeamsShareTheirDelayAboveAndBelowTheMiddle) {
    Team(1, 1, 2, 5);
    Team(2, 2, 3, 6);
    GmMatchShow(view);
    ASSERT_TRUE(Ring());
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    const FrameId a = FrameGetChild(Ring(), 1), b = FrameGetChild(Ring(), 2);
    const FrameRect ra = FrameGetFrameRect(a), rb = FrameGetFrameRect(b);
    // Two cards use the radius 100 and lie half a turn apart, hence 384 + 100 and 384 - 100.
    EXPECT_NEAR((ra.y0 + ra.y1) / 2, 484, 0.01f);
    EXPECT_NEAR((rb.y0 + rb.y1) / 2, 284, 0.01f);
    EXPECT_NEAR((rb.x0 + rb.x1) / 2, 512, 0.01f);
    // The first step reaches the shared delay; the second gives the fades started there time to
    // raise the opacity.
    Pass(2.0f);
    Pass(0.1f);
    EXPECT_GT(FrameGetOpacity(a), 0.0f);
    EXPECT_GT(FrameGetOpacity(b), 0.0f);
}

TEST_F(GmMatchTest, TheNumbersLineAndTheOrderFollowTheTeamsNumbers) {
    Team(1, 1, 2, 0, 0);   // no first number: last, text 537, second 1000
    Team(2, 2, 3, 9, 4);
    Team(3, 3, 4, 3, 8);
    GmMatchShow(view);
    ASSERT_TRUE(Ring());
    EXPECT_EQ(Cards(), (std::vector<uint32_t>{3, 2, 1}));
    // Looked up by token, so the card's place in the order does not matter.
    const FrameId noRank = FrameGetChild(FrameGetChild(Ring(), 1), GM_MATCH_CARD_NUMBERS);
    EXPECT_EQ(Stored(noRank), TextWords(TextEncode(531, TEXT_PARAM_CODED1, TextEncodeId(537), TEXT_PARAM_NUM1, 1000,
                                                   TEXT_PARAM_NONE)));
    const FrameId ranked = FrameGetChild(FrameGetChild(Ring(), 2), GM_MATCH_CARD_NUMBERS);
    EXPECT_EQ(Stored(ranked),
              TextWords(TextEncode(531, TEXT_PARAM_CODED1, TextEncode(4, TEXT_PARAM_NUM1, 9, TEXT_PARAM_NONE),
                                   TEXT_PARAM_NUM1, 4, TEXT_PARAM_NONE)));
    // The old ring has to go before another is made under the same child code.
    FrameDestroy(Ring());
    m_missions[MISSION].type = 16;
    GmMatchShow(view);
    const FrameId typed = FrameGetChild(FrameGetChild(Ring(), 3), GM_MATCH_CARD_NUMBERS);
    EXPECT_EQ(Stored(typed),
              TextWords(TextEncode(61746, TEXT_PARAM_CODED1, TextEncode(4, TEXT_PARAM_NUM1, 3, TEXT_PARAM_NONE),
                                   TEXT_PARAM_NUM1, 8, TEXT_PARAM_NONE)));
}

TEST_F(GmMatchTest, APartyWithoutTeamColourGetsNoCard) {
    // The first number 5 would put this team in front, so its absence is due to the colour alone.
    Team(1, 1, 0, 5);  // the server gave no colour
    Team(2, 2, 3, 6);
    Team(3, 3, 4, 7);
    GmMatchShow(view);
    ASSERT_TRUE(Ring());
    EXPECT_TRUE(text->LogHas("has no team colour; no card"));
    EXPECT_EQ(Cards(), (std::vector<uint32_t>{2, 3}));
    // With no card left the ring goes at once.
    FrameDestroy(Ring());
    MissionCliTablesGet()->teams.clear();
    MissionCliTablesGet()->teamsByParty.clear();
    Team(1, 1, 0);
    Team(2, 2, 0);
    GmMatchShow(view);
    // The ring closes itself through a fade of zero length, which updates of zero seconds are
    // enough to finish.
    Pass(0);
    Pass(0);
    EXPECT_FALSE(Ring());
}

}  // namespace
