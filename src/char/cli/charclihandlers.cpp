/*
 * Routes the character messages of the game server to the functions of the character client. A
 * constant table pairs message ids with small lambdas. Each lambda reads the unpacked arguments by
 * position, as unsigned words, signed words, floats, points, word lists or text, and hands them to
 * one function. The install loop registers every pair with the message layer, which calls the
 * lambda when its message comes in. No lambda keeps state or checks a value, so ranges, unknown
 * agents and duplicates are matters for the functions called.
 */
#include "char/cli/charclihandlers.h"

#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimorale.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclivalue.h"

namespace {

using A = CharMsgArgs;

// Short name for reading argument i as an unsigned word. Index 0 is the first argument after the
// message id, so in message 117 U(a, 0) is already the agent.
uint32_t U(const A &a, uint32_t i) {
    return CharMsgU32(a, i);
}

// One row of the table: a message id and the code that runs for it.
struct Entry {
    // The number the message goes by in the receive tables; ids that are not listed here get no
    // handler from this table.
    uint32_t id;
    // Receives the unpacked arguments only; the id is not passed on, which is why ids sharing a
    // function need lambdas of their own.
    CharMsgHandler handler;
};

// The rows stand in rising id order and no id occurs twice. The order is for the reader, since
// installing handles each row by itself. The indices must follow the field order of the message's
// definition, and the accessor must fit the field's type: message 66 reads argument 4 as a float,
// while 65 reads it as a word. Messages 241 and 242 share one function and differ only in the
// false or true they add.
const Entry s_entries[] = {
    {54, [](const A &a) { CharCliAgentFloatPair(U(a, 0), CharMsgF32(a, 1), CharMsgF32(a, 2)); }},
    {55, [](const A &a) { CharCliAttribAck(U(a, 0), U(a, 1)); }},
    {56, [](const A &a) { CharCliAttribCreate(U(a, 0), U(a, 1), U(a, 2)); }},
    {57, [](const A &a) { CharCliAttribSetPoints(U(a, 0), U(a, 1)); }},
    {58, [](const A &a) { CharCliAttribSetPointsTotal(U(a, 0), U(a, 1)); }},
    {59,
     [](const A &a) {
         // Arguments 2, 3 and 4 are whole lists, each taking a single argument index however many
         // words it holds.
         CharCliAttribSetList(U(a, 0), U(a, 1), CharMsgWords(a, 2), CharMsgWords(a, 3), CharMsgWords(a, 4));
     }},
    {60, [](const A &a) { CharCliAttribSetOne(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {62, [](const A &a) { CharCliAgentRemove(U(a, 0)); }},
    {63, [](const A &a) { CharCliBuffSourceAdd(U(a, 0), U(a, 1), U(a, 2), U(a, 3), U(a, 4)); }},
    {64, [](const A &a) { CharCliBuffSourceRemove(U(a, 0), U(a, 1)); }},
    {65, [](const A &a) { CharCliBuffTargetAdd(U(a, 0), U(a, 1), U(a, 2), U(a, 3), U(a, 4)); }},
    {66, [](const A &a) { CharCliBuffTargetAddTimed(U(a, 0), U(a, 1), U(a, 2), U(a, 3), CharMsgF32(a, 4)); }},
    {67, [](const A &a) { CharCliBuffTargetExtendTimed(U(a, 0), U(a, 1), U(a, 2), CharMsgF32(a, 3)); }},
    {68, [](const A &a) { CharCliBuffTargetRemove(U(a, 0), U(a, 1)); }},
    {72, [](const A &a) { CharCliAgentValue72(U(a, 0), U(a, 1)); }},
    {86,
     [](const A &a) {
         // Gathers arguments 1 to 5 into one block, because the function takes them through a
         // pointer. The array ends with the lambda, so whatever must last has to be copied during
         // the call.
         const uint32_t values[5] = {U(a, 1), U(a, 2), U(a, 3), U(a, 4), U(a, 5)};
         CharCliMonsterSet(U(a, 0), values, U(a, 6), U(a, 7), CharMsgText(a, 8));
     }},
    {87, [](const A &a) { CharCliMonsterSetComposite(U(a, 0), U(a, 1), CharMsgWords(a, 2)); }},
    {88, [](const A &a) { CharCliPlayerSetName(U(a, 0), CharMsgText(a, 1)); }},
    {89, [](const A &a) { CharCliPlayerSetMember(U(a, 0), U(a, 1), CharMsgWords(a, 2), CharMsgText(a, 3)); }},
    {90, [](const A &a) { CharCliPlayerRelease(U(a, 0)); }},
    {91, [](const A &a) { CharCliSetClientFlags(U(a, 0)); }},
    {92, [](const A &a) { CharCliAgentValue92(U(a, 0), U(a, 1), U(a, 2)); }},
    {98, [](const A &a) { CharCliCommandSetMode(U(a, 0), U(a, 1)); }},
    {99, [](const A &a) { CharCliCommandSetTarget(U(a, 0), U(a, 1)); }},
    {100, [](const A &a) { CharCliSkillbarSetDisabled(U(a, 0), U(a, 1), U(a, 2)); }},
    {101, [](const A &a) { CharCliSkillbarSetDisabledMask(U(a, 0), U(a, 1)); }},
    {102, [](const A &a) { CharCliCommandMoveToPoint(U(a, 0), *CharMsgPoint(a, 1)); }},
    {104, [](const A &a) { CharCliSkillbarSetActive(U(a, 0), U(a, 1), U(a, 2)); }},
    {105, [](const A &a) { CharCliSkillbarClearActive(U(a, 0)); }},
    {109,
     [](const A &a) {
         // The short form of message 110: two items instead of a full set. Both use the same
         // function, which gets 0, the number of items and the items.
         const uint32_t items[2] = {U(a, 1), U(a, 2)};
         CharCliAgentSetEquipment(U(a, 0), 0, 2, items);
     }},
    {110,
     [](const A &a) {
         // Sized by the same constant that bounds the loop and is passed as the count, so the
         // three stay in step.
         uint32_t items[CHAR_EQUIP_SLOTS];
         // Argument 0 is the agent, so the items begin at argument 1: items[0] comes from argument
         // 1, items[1] from argument 2, and so on.
         for (uint32_t i = 0; i < CHAR_EQUIP_SLOTS; ++i)
             items[i] = U(a, 1 + i);
         CharCliAgentSetEquipment(U(a, 0), 0, CHAR_EQUIP_SLOTS, items);
     }},
    {111, [](const A &a) { CharCliAgentSetEquipSlot(U(a, 0), U(a, 1), U(a, 2)); }},
    {112, [](const A &a) { CharCliSetControlledValueA(U(a, 0)); }},
    {113, [](const A &a) { CharCliWatchListAdd(U(a, 0)); }},
    {114, [](const A &a) { CharCliHeroActivate(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {116,
     [](const A &a) {
         // Arguments 0 to 7 keep their positions here, as CharCliHeroDataAdd reads them by index:
         // values[0] is the hero, values[1] the level and values[7] tells whether the hero starts
         // disabled.
         uint32_t values[8];
         for (uint32_t i = 0; i < 8; ++i)
             values[i] = U(a, i);
         // Argument 8 is the mercenary word, 9 and 10 are the lists of items and dyes, and 11 is
         // the name, which is used only when the mercenary word is not 0.
         CharCliHeroDataAdd(values, U(a, 8), CharMsgWords(a, 9), CharMsgWords(a, 10), CharMsgText(a, 11));
     }},
    {117, [](const A &a) { CharCliHeroDeactivate(U(a, 0)); }},
    {118, [](const A &a) { CharCliHeroDisable(U(a, 0)); }},
    {119, [](const A &a) { CharCliHeroEnable(U(a, 0)); }},
    {120, [](const A &a) { CharCliHeroList(U(a, 0), U(a, 1), CharMsgWords(a, 2)); }},
    {121, [](const A &a) { CharCliHeroSetPart(U(a, 0), U(a, 1)); }},
    {124, [](const A &a) { CharCliSetControlledValueB(U(a, 0)); }},
    {135,
     [](const A &a) {
         CharCliMannequinSet(U(a, 0), U(a, 1), U(a, 2), CharMsgWords(a, 3), CharMsgWords(a, 4), CharMsgWords(a, 5));
     }},
    {136, [](const A &a) { CharCliMannequinClear(U(a, 0)); }},
    {137,
     [](const A &a) {
         // The position is read as three plain words, not through the float accessor, and goes on
         // in that form.
         const uint32_t position[3] = {U(a, 1), U(a, 2), U(a, 3)};
         CharCliMannequinPlace(U(a, 0), position, U(a, 4), U(a, 5));
     }},
    {148, [](const A &a) { CharCliAgentSetNumber(U(a, 0), U(a, 1)); }},
    {155, [](const A &a) { CharCliAgentSetModelWord(U(a, 0), U(a, 1)); }},
    {156, [](const A &a) { CharCliAgentSetNameOverride(U(a, 0), CharMsgText(a, 1)); }},
    {157, [](const A &a) { CharCliMoraleSet(U(a, 0), CharMsgI32(a, 1)); }},
    {158, [](const A &a) { CharCliAgentSetPoolRates(U(a, 0), CharMsgF32(a, 1), CharMsgF32(a, 2)); }},
    {161, [](const A &a) { CharCliAgentValue(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {162, [](const A &a) { CharCliPointEffect(*CharMsgPoint(a, 0), U(a, 1), U(a, 2), U(a, 3), U(a, 4)); }},
    {164, [](const A &a) { CharCliAgentFloatValue(U(a, 0), U(a, 1), U(a, 2), CharMsgF32(a, 3)); }},
    {165,
     [](const A &a) { CharCliAgentPlayAt(U(a, 0), *CharMsgPoint(a, 1), CharMsgF32(a, 2), U(a, 3), U(a, 4)); }},
    {167, [](const A &a) { CharCliAgentSetProfessions(U(a, 0), U(a, 1), U(a, 2)); }},
    {168, [](const A &a) { CharCliAgentPair(U(a, 0), U(a, 1), U(a, 2)); }},
    {169, [](const A &a) { CharCliPlaySoundAt(*CharMsgPoint(a, 0), U(a, 1)); }},
    {170, [](const A &a) { CharCliAgentAttachFile(U(a, 0), U(a, 1)); }},
    {171, [](const A &a) { CharCliAgentSetDisplay(U(a, 0), U(a, 1), U(a, 2)); }},
    {173, [](const A &a) { CharCliObserveAgent(U(a, 0), U(a, 1)); }},
    {174, [](const A &a) { CharCliObserveMarker(U(a, 0)); }},
    {175, [](const A &a) { CharCliAgentSetClassOverride(U(a, 0), U(a, 1)); }},
    {176, [](const A &a) { CharCliSetOwnName(CharMsgText(a, 0)); }},
    {177, [](const A &a) { CharCliObserveSetLeaderValue(U(a, 0), U(a, 1)); }},
    {178, [](const A &a) { CharCliObserveSetLink(U(a, 0), U(a, 1)); }},
    {179,
     [](const A &a) { CharCliPetAdd(U(a, 0), U(a, 1), CharMsgText(a, 2), U(a, 3), U(a, 4), U(a, 5)); }},
    {180, [](const A &a) { CharCliPetRemove(U(a, 0)); }},
    {181, [](const A &a) { CharCliPetRename(U(a, 0), CharMsgText(a, 1)); }},
    {183, [](const A &a) { CharCliProfessionSetBits(U(a, 0), U(a, 1)); }},
    {184, [](const A &a) { CharCliProfessionSet(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {191, [](const A &a) { CharCliAgentRefreshModel(U(a, 0)); }},
    {192, [](const A &a) { CharCliScoreCollect(U(a, 0), CharMsgWords(a, 1)); }},
    {194, [](const A &a) { CharCliScoreSetHistory(U(a, 0), U(a, 1)); }},
    {195, [](const A &a) { CharCliScoreAddSlice(U(a, 0), U(a, 1)); }},
    {208, [](const A &a) { CharCliSkillAdrenalineGain(U(a, 0), U(a, 1)); }},
    {209, [](const A &a) { CharCliSkillAdrenalineClear(U(a, 0)); }},
    {210, [](const A &a) { CharCliSkillAdrenalineSet(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {211, [](const A &a) { CharCliSkillAdrenalineSpend(U(a, 0), U(a, 1), U(a, 2)); }},
    {212, [](const A &a) { CharCliSkillSetExtraBits(U(a, 0), CharMsgWords(a, 1)); }},
    {215, [](const A &a) { CharCliSkillTransform(U(a, 0), U(a, 1), U(a, 2)); }},
    {218, [](const A &a) { CharCliSkillbarSetSlot(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {219,
     [](const A &a) {
         // The call does not follow the order of the message: argument 5 goes with the list in
         // argument 2, and argument 4 with the list in argument 3. Putting the indices in rising
         // order would swap the two values.
         CharCliSkillbarSetBar(U(a, 0), U(a, 1), CharMsgWords(a, 2), U(a, 5), CharMsgWords(a, 3), U(a, 4));
     }},
    {220, [](const A &a) { CharCliSkillSetOwned(U(a, 0), CharMsgWords(a, 1)); }},
    {221, [](const A &a) { CharCliSkillAddCopies(U(a, 0), U(a, 1)); }},
    {222, [](const A &a) { CharCliSkillSetCopies(U(a, 0), U(a, 1)); }},
    {223, [](const A &a) { CharCliSkillRemove(U(a, 0)); }},
    {227, [](const A &a) { CharCliSkillPendingDone(U(a, 0), U(a, 1), U(a, 2)); }},
    {229, [](const A &a) { CharCliSkillPendingAdd(U(a, 0), U(a, 1), U(a, 2)); }},
    {230, [](const A &a) { CharCliSkillRecharge(U(a, 0), U(a, 1), U(a, 2), U(a, 3)); }},
    {231, [](const A &a) { CharCliSkillRecharged(U(a, 0), U(a, 1), U(a, 2)); }},
    {232, [](const A &a) { CharCliSkillRechargeDisable(U(a, 0), U(a, 1), U(a, 2)); }},
    {233, [](const A &a) { CharCliSkillRechargeTimed(U(a, 0), U(a, 1), U(a, 2), U(a, 3), CharMsgF32(a, 4)); }},
    {241, [](const A &a) { CharCliAgentSetStatus(U(a, 0), U(a, 1), false); }},
    {242, [](const A &a) { CharCliAgentSetStatus(U(a, 0), U(a, 1), true); }},
    {243, [](const A &a) { CharCliSetPlayerTeamToken(U(a, 0)); }},
    {245, [](const A &a) { CharCliPlayerSetTitleTier(U(a, 0), U(a, 1)); }},
    {249, [](const A &a) { CharCliAgentForget(U(a, 0)); }},
};

}  // namespace

void CharCliHandlersInstall() {
    // Visits every row once. The table is constant, so running this again would register the same
    // handlers.
    for (const Entry &e : s_entries)
        CharCliMsgSetHandler(e.id, e.handler);
}
