/*
 * Keeps the character client's one context and sends its messages. The property system creates and
 * destroys the context through the two callbacks registered here, while CharCliContextReset
 * empties it in place for further use. Both paths share the Free helpers, which release the texts
 * an entry owns before the table that holds the entries. Outgoing records go to an installed send
 * procedure if there is one, else to the game connection.
 */
#include "char/cli/charclictx.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicomp.h"
#include "char/cli/charclihandlers.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charcliskill.h"
#include "engine/agent/agctx.h"
#include "engine/frame/frapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

// Null means that records go over the game connection.
CharCliSendProc s_sendProc = nullptr;

// Releases what the entry owns, not the entry itself, which belongs to the player table.
void FreePlayer(CharCliPlayer *player) {
    CharCliTextFree(&player->displayName);
    CharCliTextFree(&player->charName);
    ArrayFree(&player->observeMembers);
}

// The texts are plain pointers that can be reached only through the entries, so they must go
// before the table does.
void FreePlayers(CharCliContext *context) {
    for (uint32_t i = 0; i < context->playerTable.Count(); ++i)
        FreePlayer(&context->playerTable[i]);
    context->playerTable.Free();
}

void FreeMonsters(CharCliContext *context) {
    for (uint32_t i = 0; i < context->monsterTable.Count(); ++i) {
        CharCliTextFree(&context->monsterTable[i].name);
        ArrayFree(&context->monsterTable[i].composite);
    }
    context->monsterTable.Free();
}

void FreeOverrides(CharCliContext *context) {
    for (uint32_t i = 0; i < context->agentOverrideTable.Count(); ++i)
        CharCliTextFree(&context->agentOverrideTable[i].nameOverride);
    context->agentOverrideTable.Free();
}

// The record is an allocation of its own and may be absent. Clearing the pointer makes a later
// call, such as destroy after reset, return at once.
void FreeAcctName(CharCliContext *context) {
    if (!context->acctNameData)
        return;
    CharCliTextFree(&context->acctNameData->name);
    MemFree(context->acctNameData);
    context->acctNameData = nullptr;
}

void FreeTitles(CharCliContext *context) {
    for (uint32_t i = 0; i < context->titleTable.Count(); ++i) {
        CharCliTextFree(&context->titleTable[i].titleName);
        CharCliTextFree(&context->titleTable[i].titleName2);
    }
    context->titleTable.Free();
}

void FreeTitleTiers(CharCliContext *context) {
    for (uint32_t i = 0; i < context->titleTierTable.Count(); ++i)
        CharCliTextFree(&context->titleTierTable[i].tierName);
    context->titleTierTable.Free();
}

void FreeTextEntries(CharCliContext *context) {
    for (uint32_t i = 0; i < context->textEntryList.Count(); ++i)
        CharCliTextFree(&context->textEntryList[i].text);
    context->textEntryList.Free();
}

void FreeKeyedTexts(CharCliContext *context) {
    for (uint32_t i = 0; i < context->keyedTextTable.Count(); ++i)
        CharCliTextFree(&context->keyedTextTable[i].text);
    context->keyedTextTable.Free();
}

void *CharCliContextCreate() {
    // Constructed in zeroed memory with placement new, so plain delete does not fit; destroy calls
    // the destructor and MemFree itself.
    CharCliContext *context = new (MEMALLOCZ(sizeof(CharCliContext))) CharCliContext;
    AgentRegisterDefFactory(KS_AGENTDEF_CHAR, CharCliCharFactory);
    CharCliHandlersInstall();
    return context;
}

void CharCliContextDestroy(void *value) {
    auto *context = static_cast<CharCliContext *>(value);
    if (!context)
        return;
    FreeMonsters(context);
    FreeOverrides(context);
    FreePlayers(context);
    CharCliSkillReset(context);
    CharCliComponentsReset(context);
    CharCliTextFree(&context->ownName);
    FreeKeyedTexts(context);
    FreeTextEntries(context);
    ArrayFree(&context->accumMapInitData);
    FreeAcctName(context);
    FreeTitles(context);
    FreeTitleTiers(context);
    // Sounds still listed play out; only their handles go.
    for (uint32_t i = 0; i < context->soundList.Count(); ++i)
        SndClose(context->soundList[i]);
    // Agents left behind without a destroy notification are freed by the
    // agent layer without telling us: their objects go here.
    CharCliCharDeleteAll(context);
    context->~CharCliContext();
    MemFree(context);
}

// Initialising this constant registers both callbacks during static initialisation. The sum only
// joins the two calls in one initialiser, and its value is not used.
[[maybe_unused]] const uint32_t s_registered = PropRegisterCreateProc(PROP_SLOT_CHAR, CharCliContextCreate) +
                                               PropRegisterDestroyProc(PROP_SLOT_CHAR, CharCliContextDestroy);

}  // namespace

// Asserts that the context exists, so callers use the result without a null check.
CharCliContext *CharCliContextGet() {
    auto *context = static_cast<CharCliContext *>(PropGetValue(PROP_SLOT_CHAR));
    ASSERT(context);
    return context;
}

// Empties the context without replacing it, so pointers to the context itself stay valid. Owned
// texts are freed before their pointers are lost, and the title tiers are kept.
void CharCliContextReset() {
    CharCliContext *context = CharCliContextGet();
    FreeAcctName(context);
    FreeTitles(context);  // the tiers stay
    context->serverTextBuffer.Free();
    context->dialogTextBuffer.Free();
    context->accumIntList[0].Free();
    context->accumIntList[1].Free();
    ArrayFree(&context->accumMapInitData);
    // The dimensions and the offset go back to 0 together with the data they belong to.
    context->accumMapInitDims[0] = context->accumMapInitDims[1] = 0;
    context->accumMapInitOffset = 0;
    context->recordAccumList.Free();
    context->scoreAccumList.Free();
    context->agentPoolTable.Free();

    context->agentDisplayTable.Clear();
    context->mapIndicator[0] = context->mapIndicator[1] = INFINITY;
    context->mapIndicatorWords[0] = context->mapIndicatorWords[1] = 0;

    FreeTextEntries(context);
    CharCliQuestReset();
    CharCliMarkerReset();
    context->clientFlags = 0;
    context->prefetchFileList.Clear();
    // The third look value is cleared only by the messages that use it.
    context->pendingLook[0] = context->pendingLook[1] = context->pendingLook[3] = context->pendingLook[4] = 0;
    FreeKeyedTexts(context);
    context->agentWatchList.Clear();
    context->agentNumberList.Clear();
    context->lastValue10 = 0;

    context->lastSentPos = AGENT_INVALID_POSITION;
    context->pendingStat = 0;
    context->playerId = 0;
    // Only the reference is dropped on this line; the character object is not deleted by it.
    context->playerControlledChar = nullptr;
    context->controlledValueA = 0;
    context->controlledValueB = 0;
    CharCliTextFree(&context->ownName);

    context->lastValue64Agent = 0;
    context->playerTeamToken = 0;
    CharCliSkillReset(context);
    CharCliComponentsReset(context);

    // Unlike destroy, a reset also stops the sounds. Stopping needs the handle, so it comes before
    // the close, and the list is cleared afterwards so that destroy does not close the same
    // handles again.
    for (uint32_t i = 0; i < context->soundList.Count(); ++i) {
        SndStop(context->soundList[i], 500);
        SndClose(context->soundList[i]);
    }
    context->soundList.Clear();

    for (CharCliStat &s : context->stat)
        s = {};
    context->factionMax[0] = context->factionMax[1] = context->factionMax[2] = 0;
    context->statsVisFlags = 0;

    FreeOverrides(context);
    FreeMonsters(context);
    FreePlayers(context);
    context->rankValue = context->rankValue2 = 0;
}

CBitArray *CharCliGetMissionBits(uint32_t index) {
    // Valid indexes are 0 to 4.
    ASSERT(index < 5);
    return &CharCliContextGet()->missionBits[index];
}

CBitArray *CharCliGetMapBits() {
    return &CharCliContextGet()->mapBits;
}

uint32_t *CharCliGetMapDims() {
    return CharCliContextGet()->mapDims;
}

// The copy belongs to the caller, who releases it with CharCliTextFree; null stays null.
CharCliText CharCliTextCopy(const char16_t *text) {
    return text ? StrDup(text) : nullptr;
}

// Takes the pointer's address to clear it, so freeing the same field again does nothing.
void CharCliTextFree(CharCliText *text) {
    if (*text)
        MemFree(*text);
    *text = nullptr;
}

// Passing null goes back to the game connection.
void CharCliSetSendProc(CharCliSendProc proc) {
    s_sendProc = proc;
}

// The record must start with its 32-bit message id, which the log line reads. An installed
// procedure takes the record before any connection is looked up.
void CharCliSend(const void *record, uint32_t bytes) {
    if (s_sendProc) {
        s_sendProc(record, bytes);
        return;
    }
    // Without a connection the record is logged and dropped. The caller gets no result, so one
    // that must know has to check the connection itself first.
    MsgConn *conn = GcGetGameConn();
    if (!conn) {
        LogMsgA(2, "Character message %u not sent: no game connection", *static_cast<const uint32_t *>(record));
        return;
    }
    MsgConnSend(conn, bytes, record);
}

void CharCliBroadcast(uint32_t msgId, const void *data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}
