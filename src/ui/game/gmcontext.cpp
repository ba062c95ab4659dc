/*
 * Owns the single game-UI context and drives the contexts of five windows along with it. Creation
 * fills the record with its defaults and publishes it before the window contexts are made; a reset
 * clears those and the skill list context, then restores the same defaults in place, so pointers
 * from GmContextGet stay valid until destruction. Creating twice, or getting or resetting without
 * a context, trips an assertion.
 */
#include "ui/game/gmcontext.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/chat/gmperson.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/observe/obcontext.h"

namespace {

GmContext *s_context;

// The terminator counts as an element, so an empty name has a count of 1 and can still be read as
// a string.
void SetEmptyName(TArray<char16_t> *name) {
    name->Clear();
    name->Add(u'\0');
}

void ResetRecord(GmContext *context) {
    std::memset(context->deckBuilderWords, 0, sizeof(context->deckBuilderWords));
    context->heroCommanders.Clear();  // its buffer stays for the next map
    std::memset(context->heroCommanderSlot, 0, sizeof(context->heroCommanderSlot));
    context->mapZoom = 1.0f;
    context->partyBattleKind = GM_PARTY_BATTLE_KIND_DEFAULT;
    SetEmptyName(&context->nameStorage1);
    SetEmptyName(&context->nameStorage2);
    context->partySearchTab = 0;
}

}  // namespace

void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    // This form of new leaves the plain number fields unset; ResetRecord below gives them their
    // first values.
    GmContext *context = new GmContext;
    context->heroCommanders.Reserve(GM_HERO_COMMANDER_SLOTS);
    ResetRecord(context);
    s_context = context;
    AtnContextCreate();
    GuildContextCreate();
    GmHelpGuideContextCreate();
    ObContextCreate();
    GmPersonContextCreate();
}

void GmContextReset() {
    AtnContextReset();
    GuildContextReset();
    GmHelpGuideContextReset();
    ObContextReset();
    GmPersonContextReset();
    GmCtlSkillListContext().Reset();
    ASSERTMSG(s_context, "s_context");
    ResetRecord(s_context);
}

void GmContextDestroy() {
    // Leaving early also skips the window contexts, which are created and destroyed together with
    // this record.
    if (!s_context)
        return;
    AtnContextDestroy();
    GuildContextDestroy();
    GmHelpGuideContextDestroy();
    ObContextDestroy();
    GmPersonContextDestroy();
    s_context->nameStorage1.Free();
    s_context->nameStorage2.Free();
    s_context->heroCommanders.Free();
    delete s_context;
    s_context = nullptr;
}

GmContext *GmContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}
