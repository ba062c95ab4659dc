/*
 * Takes the context through one whole life: create, change the fields, reset, check, destroy, and
 * create again. It also puts state into the guild, person and skill list contexts, so a reset that
 * forgot one of them would fail here.
 */
#include "ui/game/gmcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/testsupport/nbrecord.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/chat/gmperson.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/observe/obcontext.h"

namespace {

TEST(GmContext, LivesFromCreateToDestroyAndResetsToItsDefaults) {
    NbRecordsClear();
    GmContextDestroy();  // none yet: skipped
    GmContextCreate();
    EXPECT_TRUE(AtnContextExists());
    EXPECT_TRUE(ObContextExists());
    GmContext *context = GmContextGet();
    // Creation reserves room for all seven slots, so the list has its buffer before the first
    // commander is added.
    EXPECT_GE(context->heroCommanders.Alloc(), GM_HERO_COMMANDER_SLOTS);

    context->deckBuilderWords[3] = 9;
    context->heroCommanders.Add({1, 2, 3});
    context->heroCommanderSlot[6] = 44;
    context->mapZoom = 3.5f;
    context->partyBattleKind = 2;
    // The first name is left without even a terminator, and the second gains four characters with
    // none after them. The reset has to bring both back to one terminating element.
    context->nameStorage1.Clear();
    context->nameStorage2.AddRange(u"Rana", 4);
    context->partySearchTab = 2;
    // Remembered so that the check after the reset can tell a cleared list from one whose buffer
    // was released and allocated anew.
    const GmHeroCommander *buffer = context->heroCommanders.Ptr();
    GmPersonFriendOnline(u"Ann", u"Ann Hale");
    CSkillListContext &skillLists = GmCtlSkillListContext();
    skillLists.SetGroupState(0, 2, 3, 4, 0, 0);
    ASSERT_TRUE(GuildContextGet());
    GuildContextGet()->lastPage = 3;
    GuildContextGet()->rosterCollapsed = 0x8;
    GmContextReset();
    EXPECT_EQ(GuildContextGet()->lastPage, 0u);
    EXPECT_EQ(GuildContextGet()->rosterCollapsed, 0u);
    EXPECT_EQ(GmPersonGetNoticeCount(), 0u);  // the sub-contexts are emptied too
    EXPECT_EQ(skillLists.EntryCount(0), 0u);

    // The record is reset in place, so its address must not change.
    EXPECT_EQ(GmContextGet(), context);
    EXPECT_EQ(context->deckBuilderWords[3], 0u);
    EXPECT_EQ(context->heroCommanders.Count(), 0u);
    EXPECT_EQ(context->heroCommanders.Ptr(), buffer);  // kept for the next map
    EXPECT_EQ(context->heroCommanderSlot[6], 0u);
    EXPECT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->partyBattleKind, GM_PARTY_BATTLE_KIND_DEFAULT);
    // Each name storage holds an empty string, not an empty array.
    for (const TArray<char16_t> *name : {&context->nameStorage1, &context->nameStorage2}) {
        ASSERT_EQ(name->Count(), 1u);
        EXPECT_EQ((*name)[0], u'\0');
    }
    EXPECT_EQ(context->partySearchTab, 0u);
    GmContextDestroy();
    EXPECT_FALSE(GuildContextGet());

    // The records were cleared at the start, so anything found here was recorded during this test.
    EXPECT_TRUE(NbRecords().empty());
    EXPECT_FALSE(AtnContextExists());
    EXPECT_FALSE(ObContextExists());
    // Works only if the destroy above set the pointer back to null, as creation asserts that there
    // is no context.
    GmContextCreate();  // a destroyed context may be made again
    GmContextDestroy();
}

}  // namespace
