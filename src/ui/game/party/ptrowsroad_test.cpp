// Player and invitation rows over the party client's wire: the game server
// builds the parties, invites both ways and sets ready states; the rows are
// checked after each step and the ready menu's choices reach the server.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "char/cli/charclihero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptrowinvite.h"
#include "ui/game/party/ptrowplayer.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3, MATE = 4, OWN = 5, INVITING = 8, INVITED = 9;
constexpr uint32_t STRANGER = 20, STRANGER2 = 21, GUEST = 22;

class PtRowsRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        party->world->EnterControlled(ME, PLAYER);
        MissionCliContextGet()->playerId = PLAYER;
        GmTestParty::Outpost();
        party->SetMission(1, 0);
        party->OwnParty(OWN, {PLAYER, MATE});
        list = Make(FrameDefProc, 0, {0, 0, 300, 400});
    }
    void TearDown() override {
        if (FrameIsValid(list))
            FrameDestroy(list);
        PartyCliReset();
        party.reset();
        CtlTest::TearDown();
    }
    FrameId PlayerRow(uint32_t player) {
        uint32_t index = 0;
        EXPECT_TRUE(PartyCliPartyFindPlayer(0, player, &index));
        const PtRosterEntryMsg record{0, PartyCliPartyGetPlayer(0, index)};
        return FrameCreate(list, 0, int32_t(player), PtPlayerRowProc, reinterpret_cast<uintptr_t>(&record), nullptr);
    }
    FrameId InviteRow(uint32_t partyId, bool incoming) {
        return FrameCreate(list, incoming ? PT_PARTY_ENTRY_STYLE_INCOMING : 0, int32_t(partyId), PtPartyEntryProc,
                           partyId, nullptr);
    }
    // The ready menu's face and its choices, as the drop menu reports them.
    static FrameId Face(FrameId menu) {
        FrameId face = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &face);
        return face;
    }
    static void Choose(FrameId row, uint32_t item) {
        FrameNotifyParent(FrameGetChild(row, PT_PLAYER_ROW_READY), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(item), 0);
    }

    std::unique_ptr<GmTestParty> party;
    FrameId list = 0;
};

TEST_F(PtRowsRoadTest, TheOwnRowsReadyMenuSendsOnlyChangesAndShowsTheServersAnswer) {
    const FrameId mine = PlayerRow(PLAYER), mate = PlayerRow(MATE);
    const FrameId menu = FrameGetChild(mine, PT_PLAYER_ROW_READY);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(FrameGetChild(mate, PT_PLAYER_ROW_READY), 0u);  // only the local player's row
    const FrameId face = Face(menu);
    ASSERT_NE(face, 0u);
    EXPECT_EQ(PtReadyFaceGetImage(face), 20u);
    party->Sent();

    Choose(mine, PT_READY_ITEM_NOT_READY);  // not ready already: nothing goes out
    EXPECT_TRUE(party->Sent().empty());
    Choose(mine, PT_READY_ITEM_READY);
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{183, 1}}));
    party->SetReady(OWN, PLAYER, true);
    EXPECT_EQ(PtReadyFaceGetImage(face), 19u);
    Choose(mine, PT_READY_ITEM_READY);
    EXPECT_TRUE(party->Sent().empty());
    Choose(mine, PT_READY_ITEM_NOT_READY);
    EXPECT_EQ(party->Sent(), (std::vector<CharTestWords>{{183, 0}}));
    party->SetReady(OWN, PLAYER, false);
    EXPECT_EQ(PtReadyFaceGetImage(face), 20u);

    // An item the menu does not have is logged and ignored.
    party->world->TakeLog();
    Choose(mine, 7);
    EXPECT_TRUE(party->Sent().empty());
}

TEST_F(PtRowsRoadTest, InvitationRowsBothWaysFollowTheirPartiesMembers) {
    party->OtherParty(INVITING, {STRANGER});
    party->OtherParty(INVITED, {GUEST});
    // The party client files each invitation by its message.
    party->Server(459, {INVITING});
    party->Server(458, {INVITED});
    ASSERT_EQ(PartyCliPartyGetPlayerCount(INVITING), 1u);
    const FrameId in = InviteRow(INVITING, true), out = InviteRow(INVITED, false);
    for (const FrameId row : {in, out}) {
        EXPECT_FALSE(FrameIsShown(FrameGetChild(row, PT_PARTY_ENTRY_COUNT)));
        EXPECT_FALSE(FrameHasTooltip(row));
    }

    party->AddPlayer(INVITING, STRANGER2);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(in, PT_PARTY_ENTRY_COUNT)));
    EXPECT_TRUE(FrameHasTooltip(in));
    EXPECT_FALSE(FrameHasTooltip(out));  // another party's change leaves it alone

    party->AddHero(INVITED, GUEST, 60);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(out, PT_PARTY_ENTRY_COUNT)));
    party->RemoveHero(INVITED, GUEST, 60);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(out, PT_PARTY_ENTRY_COUNT)));

    // The leader leaves: the row stays with the one left and drops its count.
    party->RemovePlayer(INVITING, STRANGER);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(in, PT_PARTY_ENTRY_COUNT)));
    EXPECT_FALSE(FrameHasTooltip(in));
}

TEST_F(PtRowsRoadTest, TheHeroPickerOffersHeroesWhileThePartyHasRoomAndIsNotLocked) {
    const FrameId mine = PlayerRow(PLAYER);
    EXPECT_EQ(FrameGetChild(mine, PT_PLAYER_ROW_PICKER), 0u);  // no hero records yet

    const uint32_t hero[8] = {12, 15, 1, 2, 0, 0, 9, 0}, disabled[8] = {13, 3, 2, 0, 0, 0, 9, 1};
    CharCliHeroDataAdd(hero, 0, nullptr, nullptr, nullptr);
    CharCliHeroDataAdd(disabled, 0, nullptr, nullptr, nullptr);
    const FrameId picker = FrameGetChild(mine, PT_PLAYER_ROW_PICKER);
    ASSERT_NE(picker, 0u);
    EXPECT_EQ(FrameGetChild(PlayerRow(MATE), PT_PLAYER_ROW_PICKER), 0u);  // the local player's row only
    const FrameId list = FrameGetChild(picker, PT_HERO_PICKER_LIST);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 0u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 12u);  // by primary profession
    EXPECT_EQ(CtlDropListGetItemData(list, 2), 13u);
    EXPECT_TRUE(FrameIsShown(list));

    // Choosing a hero asks the server for it.
    party->world->TakeSent();
    party->Sent();
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    std::vector<CharTestWords> sent = party->world->TakeSent();
    for (const CharTestWords &words : party->Sent())
        sent.push_back(words);
    EXPECT_EQ(sent, (std::vector<CharTestWords>{{33, 12}}));

    // Hidden while the membership is locked.
    const uint32_t locked = 1, unlocked = 0;
    FrameBroadcastMsg(UI_MSG_PARTY_LOCK, &locked, nullptr);
    EXPECT_FALSE(FrameIsShown(picker));
    FrameBroadcastMsg(UI_MSG_PARTY_LOCK, &unlocked, nullptr);
    EXPECT_TRUE(FrameIsShown(picker));

    // A full party hides the list.
    party->SetMission(1, 0, 3);
    party->AddPlayer(OWN, 30);
    EXPECT_FALSE(FrameIsShown(list));
    party->RemovePlayer(OWN, 30);
    EXPECT_TRUE(FrameIsShown(list));
}

}  // namespace
