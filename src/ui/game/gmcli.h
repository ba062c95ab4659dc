// The game screen's panels name some game-client calls differently from the
// client libraries that provide them; these forward each name to its call.
// One section per panel group keeps additions apart.
#pragma once
#include <cstdint>
#include <string>

#include "account/cli/acctclictx.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtlarray.h"
#include "char/cli/charclimorale.h"
#include "const/programmer/consttime.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "mission/msnscore.h"

// ---- Guild window ----
#include "const/programmer/constchar.h"
#include "guild/cli/gucliapi.h"

// These constants are second names with the same values as the client's codes. A switch therefore
// cannot list both names of a pair as separate cases, and a handler registered under one name gets
// the message sent under the other.
inline constexpr uint32_t UI_MSG_GUILD_TRANSACTION_RESULT = UI_MSG_GUILD_RESULT;
inline constexpr uint32_t GUILD_RESULT_NOT_PERMITTED = GUILD_RESULT_RANK;
inline constexpr uint32_t UI_MSG_GUILD_READY = UI_MSG_GUILD_REFRESH;
inline constexpr uint32_t UI_MSG_GUILD_RECORD_FULL = UI_MSG_GUILD_INFO_FULL;
inline constexpr uint32_t UI_MSG_GUILD_RECORD = UI_MSG_GUILD_INFO;
// The STAT numbers do not follow the order of the numbers in the client's names: STAT1 is 296,
// STAT2 is 307 and STAT3 is 289. The three getters below use the same pairing, so change both
// places together; otherwise a window would react to one value's message and then read another
// value.
inline constexpr uint32_t UI_MSG_GUILD_STAT3 = UI_MSG_GUILD_VALUE289;
inline constexpr uint32_t UI_MSG_GUILD_STAT1 = UI_MSG_GUILD_VALUE296;
inline constexpr uint32_t UI_MSG_GUILD_STAT2 = UI_MSG_GUILD_VALUE307;
inline constexpr uint32_t UI_MSG_GUILD_NAME = UI_MSG_GUILD_CHANGED;

// Readiness is just the client's refresh-sent answer at the time of the call; no state is kept
// here.
inline bool GuildCliIsReady() { return GuildCliGetRefreshSent(); }
inline uint32_t GuildCliGuildGetStat1(uint32_t guildId) { return GuildCliGuildGetValue296(guildId); }
inline uint32_t GuildCliGuildGetStat2(uint32_t guildId) { return GuildCliGuildGetValue307(guildId); }
inline uint32_t GuildCliGuildGetStat3(uint32_t guildId) { return GuildCliGuildGetValue289(guildId); }
inline uint32_t GuildCliGuildGetTerritory(uint32_t guildId) { return GuildCliGuildGetLastValue(guildId); }
inline uint32_t ConstFactionGetText(uint32_t faction) { return ConstCharGetFactionNameId(faction); }
inline uint32_t GuildCliCountSeniorMembers() { return GuildCliMemberCountHighRanks(); }
inline bool GuildCliPlayerLeadsAlliance() { return GuildCliIsAllianceLeader(); }
inline uint32_t GuildCliAllianceGetCategory(uint32_t guildId) { return GuildCliAllianceGetKind(guildId); }
inline const uint8_t *GuildCliAllianceGetGuildKey(uint32_t guildId) { return GuildCliAllianceGetGuid(guildId); }
// The alliance walk steps from one entry to the next, while the member and invite walks below keep
// their place in a cursor the caller owns. The two loop forms are not interchangeable.
inline const GuildAllianceEntry *GuildCliAllianceNext(const GuildAllianceEntry *entry) { return GuildCliAllianceGetNext(entry); }
inline const GuildMember *GuildCliMemberNext(uint32_t *cursor) { return GuildCliMemberGetNext(cursor); }
inline const GuildInvite *GuildCliInviteNext(uint32_t *cursor) { return GuildCliInviteGetNext(cursor); }
inline uint32_t GuildCliInviteCount(uint32_t kind) { return GuildCliInviteGetCount(kind); }
inline const uint8_t *GuildCliInviteGetGuildKey(uint32_t index) { return GuildCliInviteGetGuid(index); }

// The requests from here to the invite cancels return nothing, so a caller cannot tell from the
// call itself whether one succeeded.
inline void GuildCliMemberDemote(const char16_t *name, uint32_t id) { GuildCliRequest187(name, id); }
inline void GuildCliLeaderTransfer(const char16_t *name, uint32_t id) { GuildCliRequest188(name, id); }
inline void GuildCliLeave(uint32_t id) { GuildCliRequest195(id); }
// The three invites share one client call and differ in its middle argument: 0 for the alliance, 1
// for a guest, 2 for a member. Exchanging two of these numbers would still compile and would send
// the wrong kind of invitation.
inline void GuildCliAllianceInvite(const char16_t *name, uint32_t id) { GuildCliInvite(name, 0, id); }
inline void GuildCliGuestInvite(const char16_t *name, uint32_t id) { GuildCliInvite(name, 1, id); }
inline void GuildCliMemberInvite(const char16_t *name, uint32_t id) { GuildCliInvite(name, 2, id); }
inline void GuildCliGuestRemove(const char16_t *name, uint32_t id) { GuildCliRequest192(name, id); }
// Takes a guild id, where the guest and member removals beside it take a character name.
inline void GuildCliAllianceRemove(uint32_t guildId, uint32_t id) { GuildCliRequest193(guildId, id); }
inline void GuildCliMemberRemove(const char16_t *name, uint32_t id) { GuildCliRequest194(name, id); }
inline void GuildCliAllianceLeave(uint32_t id) { GuildCliAllianceRequest(id); }
inline void GuildCliMemberPromote(const char16_t *name, uint32_t id) { GuildCliRequest197(name, id); }
// The two cancels go to separate client calls, 199B for the alliance and 199A for a member, rather
// than to one call with a kind number as the invites do. Both identify the invitation by name, not
// by its index in the invite list.
inline void GuildCliAllianceInviteCancel(const char16_t *name, uint32_t id) { GuildCliRequest199B(name, id); }
inline void GuildCliMemberInviteCancel(const char16_t *name, uint32_t id) { GuildCliRequest199A(name, id); }

// Member record fields under their roster meaning.
inline uint32_t GuildCliMemberMinutesOffline(const GuildMember &m) { return m.valueA; }
inline uint32_t GuildCliMemberReceiptTime(const GuildMember &m) { return m.changeTime; }
// The join date is valueB and the minutes offline are valueA. Both are plain uint32_t, so
// exchanging the fields would not be caught by the compiler.
inline uint32_t GuildCliMemberJoinDate(const GuildMember &m) { return m.valueB; }
inline uint32_t GuildCliMemberStatus(const GuildMember &m) { return m.valueC; }

// guild pages
inline constexpr uint32_t UI_MSG_GUILD_HISTORY_ADD = UI_MSG_GUILD_EVENT;
inline const GuildEvent *GuildCliHistoryGet(uint32_t index) { return GuildCliEventGet(index); }
inline uint32_t GuildCliHistoryDate(const GuildEvent &e) { return e.value; }
// The invite's two values are read in reverse order here: the second is the minutes at receipt,
// the first the date. Keep the pairing when editing, as both have the same type.
inline uint32_t GuildCliInviteMinutesAtReceipt(const GuildInvite &i) { return i.secondValue; }
inline uint32_t GuildCliInviteDate(const GuildInvite &i) { return i.firstValue; }
inline uint32_t GuildCliAllianceEntryDate(const GuildAllianceEntry &e) { return e.value; }
// Reads the allianceRank field of an entry already in hand, whereas GuildCliAllianceGetCategory
// asks the client by guild id through its kind getter.
inline uint32_t GuildCliAllianceEntryCategory(const GuildAllianceEntry &e) { return e.allianceRank; }


// ---- Attributes window ----
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "char/cli/charclititle.h"

// The attribute client's header and the character rules' header define
// the same limits, so this section names the one call it needs by itself.
struct CharCliAttribEntry;
// The entry type is only forward-declared above, so callers can hold and pass the pointer but need
// the full definition to read its fields. This declaration has to match the client's own
// signature: if the client's parameters change, the mismatch shows up as an unresolved symbol at
// link time rather than as a compile error here.
const CharCliAttribEntry *CharCliAttribEnum(uint32_t agent, uint32_t *cursor);
// The agent's next attribute entry (the client keeps them by index).
inline const CharCliAttribEntry *CharCliAttribIterate(uint32_t agent, uint32_t *cursor) {
    // The cursor belongs to the caller, and handing the same variable back is what continues the
    // walk, so two walks at once need two cursors.
    return CharCliAttribEnum(agent, cursor);
}
using CharCliAccountNameData = CharCliAcctName;
// Indices 0, 1, 2 and 3 map to the client's 1, 3, 11 and 5. The last two run against numeric
// order, so sorting these lines by the client's names would exchange the maxima of indices 2 and
// 3.
inline uint32_t CharCliFactionMaxGet0() { return CharCliFactionMax1(); }
inline uint32_t CharCliFactionMaxGet1() { return CharCliFactionMax3(); }
inline uint32_t CharCliFactionMaxGet2() { return CharCliFactionMax11(); }
inline uint32_t CharCliFactionMaxGet3() { return CharCliFactionMax5(); }
inline int32_t CharCliTitleIterate(uint32_t *index) { return CharCliTitleEnum(index); }
// The bar text is the title's first name string and the tip text its second, each taken from its
// own client getter.
inline const char16_t *CharCliTitleGetBarTemplate(uint32_t title) { return CharCliTitleGetName(title); }
inline const char16_t *CharCliTitleGetTipTemplate(uint32_t title) { return CharCliTitleGetName2(title); }
inline const char16_t *CharCliTierGetNameText(uint32_t tier, uint32_t sex, bool withPoints) {
    return CharCliTitleTierText(tier, sex, withPoints);
}
inline const char16_t *CharCliTitlePointsText(uint32_t flags, uint32_t value) {
    // Goes to the client's rank text call, not to the tier text call used just above; the two take
    // different arguments and do not stand in for each other.
    return CharCliTitleRankText(flags, value);
}
inline uint32_t CharCliPlayerGetDisplayTier(uint32_t player) { return CharCliPlayerGetTitleTier(player); }
// Showing a title and clearing it are separate commands, 95 with a title and 96 without one. Both
// hand the client's result back, so a caller can check whether the command was accepted.
inline CharCmdResult CharCliTitleDisplay(uint32_t title) { return CharCliTitleSend95(title); }
inline CharCmdResult CharCliTitleDisplayClear() { return CharCliTitleSend96(); }


// ---- Observer, tournaments ----
#include "char/cli/charclicmd.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "mission/cli/mscliobserve.h"
#include "mission/cli/msclitourn.h"
#include "ui/game/camera/gmcam.h"

using MissionObserveGame = MissionCliObservable;
using MissionObserveTeam = MissionCliObserveTeam;
inline void MissionCliObserveRequestGames() {
    // Returns nothing; the games are read through the count and lookup calls below.
    MissionCliObserveRequestList();
}
inline uint32_t MissionCliObserveGetGameCount() {
    return MissionCliObserveCount();
}
inline const MissionObserveGame *MissionCliObserveGetGame(uint32_t index) {
    // Looks a game up by its position in the list, while MissionCliObserveFindGame takes the
    // game's key. Both are plain uint32_t, so the compiler cannot notice a position passed as a
    // key.
    return MissionCliObserveGetByIndex(index);
}
inline const MissionObserveGame *MissionCliObserveFindGame(uint32_t gameKey) {
    return MissionCliObserveFind(gameKey);
}
inline bool MissionCliObserveJoin(uint32_t gameKey) {
    return MissionCliObserveGame(gameKey);
}
inline uint32_t ConstObserveGetCategoryName(uint32_t gameType) {
    // The two name lookups return an id, not text, and are keyed differently: the category by game
    // type, the event by sub type.
    return ConstObserveGetCategoryNameId(gameType);
}
inline uint32_t ConstObserveGetEventName(uint32_t subType) {
    return ConstObserveGetMatchTypeNameId(subType);
}
inline void CharCliSetObserveOption(uint32_t on) {
    // The number is sent as given and is not reduced to 0 or 1.
    CharCliSend35(on);
}
inline bool GmCamIsModeRequested(uint32_t mode) {
    // Any nonzero answer counts as requested, so a mode value of 2 gives true just as 1 does.
    return GmCamGetMode(mode) != 0;
}
inline void GmCamSetModeRequest(uint32_t mode, uint32_t on) {
    GmCamSetMode(mode, on);
}
// A tournament's instances are its rounds, their parties the round's matches.
using MissionCliTournamentParty = MissionCliTournamentMatch;
inline uint32_t MissionCliTournamentGetCount() {
    return MissionCliTournamentCount();
}
inline const MissionCliTournament *MissionCliTournamentIterate(uint32_t *index) {
    return MissionCliTournamentNext(index);
}
inline uint32_t MissionCliTournamentGetRegistration(uint32_t tournamentId) {
    return MissionCliTournamentTeamValue(tournamentId);
}
inline const MissionCliTournamentParty *MissionCliTournamentGetParty(uint32_t tournamentId, uint32_t instance,
                                                                      uint32_t index) {
    // The index counts within one instance, so bound it by MissionCliTournamentGetPartyCount for
    // the same tournament and the same instance.
    return MissionCliTournamentGetMatch(tournamentId, instance, index);
}
inline uint32_t MissionCliTournamentGetPartyCount(uint32_t tournamentId, uint32_t instance) {
    return MissionCliTournamentGetMatchCount(tournamentId, instance);
}
inline void MissionCliTournamentRequestParties(uint32_t tournamentId, uint32_t instance) {
    // Asks for a single instance, so a view that shows several rounds needs one call for each.
    MissionCliTournamentRequestRound(tournamentId, instance);
}
inline const char16_t *ConstTournamentGetScheduleText(uint32_t kind, uint32_t stageCount, uint32_t currentStage) {
    // The braces build the formatter's argument in the order kind, stage count, current stage.
    // Stage 2 of 5 is passed as {kind, 5, 2}; the two stage numbers have the same type, so a swap
    // would compile.
    return ConstObserveFormatMatch({kind, stageCount, currentStage});
}


// ---- PvP items, score chart ----
// Teams with score samples, from *index on (team 0 counts too); the index
// moves past the team returned.
inline bool CharCliScoreEnumTeams(uint32_t *index, uint32_t *team) {
    // Start *index at 0 to begin with the first team and leave it alone between calls, since it is
    // the walk's record of its place.
    return CharCliScoreEnumSeries(index, team);
}
// Appends the team's values of one score type, one per time slice.
inline void CharCliScoreGetSamples(uint32_t team, uint32_t scoreType, TArray<uint32_t> *out) {
    // Because values go after whatever the array already holds, a caller that reuses one array for
    // several teams or score types has to clear it first or remember where each run begins.
    CharCliScoreGetColumn(team, scoreType, out);
}
inline bool ItemCliPvpEquipGet(uint32_t inventory, ItemPvpSpec *out) {
    return ItemCliInventoryGetPvpSpec(inventory, out);
}
// Coded name and description of a PvP item index; false past the table.
inline bool ItemCliPvpItemGetText(uint32_t pvpItem, std::u16string *name, std::u16string *description) {
    return ItemCliPvpItemGetName(pvpItem, 0, name, description);
}
inline void ItemCliItemGetText(uint32_t item, std::u16string *name, std::u16string *description) {
    // Three client arguments are fixed here at 0, 1 and 0, so code that needs another form of the
    // texts has to call the client directly. Unlike the PvP item lookup above, this returns
    // nothing that would tell a caller of a failure.
    ItemCliItemGetNameAndDesc(item, 0, 1, 0, name, description);
}
inline bool ItemCliPvpEquipIsReady(uint32_t inventory) {
    // Tests for the same PvP spec that ItemCliPvpEquipGet fetches, without needing a place to put
    // it.
    return ItemCliInventoryHasPvpSpec(inventory);
}
inline constexpr uint32_t CHAR_SCORES_TEAM = CHAR_SCORE_COLUMNS;
// Minutes and seconds, or hours, minutes and seconds from an hour on.
inline const CodedString *ConstTimeFormatSeconds(uint32_t seconds) {
    return ConstTimeFormatDuration(seconds);
}
inline const AccountBits &AcctCliPvpUnlocksGet() {
    // Passes on a reference and makes no copy, so a caller that needs a lasting snapshot has to
    // copy the bits itself.
    return AccountCliUnlockGetDataBits();
}
inline bool AcctCliPvpUnlocksReady() {
    return AccountCliUnlockIsDataReady();
}
inline bool AcctCliPvpUnlockGetText(uint32_t unlock, uint32_t flags, const char16_t **name,
                                    const char16_t **description) {
    // Fills in two pointers to text, where the item text calls above fill strings the caller owns.
    return AccountCliUnlockGetInfo(unlock, flags, name, description);
}
// Milliseconds of the score box's mission timer.
inline uint32_t MissionCliTimerGetMs(uint32_t box) {
    // ConstTimeFormatSeconds takes seconds, so divide by 1000 before formatting this value: 65000
    // becomes 65.
    return MissionCliScoreGetTime(box);
}


// ---- Books, credits, feats ----
#include "agentview/avapi.h"
#include "engine/frame/frkey.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclicmd.h"
#include "pref/prapi.h"

// Book number of a book item; ITEM_BOOKS when it has none.
inline uint32_t ItemCliBookOfItem(uint32_t item) {
    // Compare the result with ITEM_BOOKS before using it as an index, since that value stands for
    // no book.
    return ItemCliItemGetBook(item);
}
// Bit n - 1 set: page n of the book present.
inline uint32_t ItemCliBookPageMask(uint32_t item) {
    // Pages count from 1 in this mask but from 0 in ItemCliBookPageText. A mask of 0x5 has bits 0
    // and 2 set, so pages 1 and 3 are present, and their texts are asked for as pages 0 and 2.
    return ItemCliItemGetModifier648(item);
}
// {title, missing title, body, hint} of a page (from 0); 0 when none was sent.
inline uint32_t ItemCliBookPageText(uint32_t item, uint32_t page, const char16_t *strings[4]) {
    // The compiler treats the array parameter as a plain pointer and does not check its size; the
    // caller has to provide room for four strings.
    return ItemCliItemGetBookPage(item, page, strings);
}
inline bool ItemCliBookAction(uint32_t bookItem) {
    return ItemCliBookCommand(bookItem);
}
// The next carried item whose item key (definition) is `key`; 0 when none.
inline uint32_t ItemCliFindItemByKey(uint32_t key, uint32_t prevItem) {
    // To visit each match, pass the returned item back as prevItem and stop at 0.
    return ItemCliFindCarriedByDef(key, prevItem);
}
// False (key 0) for an item without detail or a loot item.
inline bool ItemCliItemKey(uint32_t item, uint32_t *key) {
    *key = 0;
    // The key is cleared before the call so that a caller who ignores a false answer does not go
    // on with a stale key. The pointer is written without a check and must not be null.
    return ItemCliItemGetItemDef(item, key);
}
inline void AvPlayAgentSound(uint32_t agent, const char16_t *file, uint32_t flags) {
    AvCharPlaySound(agent, file, flags);
}
// Escape closes the frame unless preference flag 69 keeps the key.
inline void UiDialogRegisterCloseKey(FrameId frame) {
    // Both branches name the same key and the same last argument, so calling this again after the
    // preference has changed brings the frame into line. Without the unregister branch, a frame
    // that had taken the key earlier would keep it.
    if (PrefGetFlag(69))
        FrameUnregisterKey(frame, 9, 0);
    else
        FrameRegisterKey(frame, 9, 0);
}

// feat board
#include "char/cli/charclirelay.h"
#include "const/programmer/constcostume.h"
#include "mission/cli/msclifeat.h"

// The board index is the second word here but the first word of UI_MSG_FEAT_LIST, so code shared
// by the two messages must not read it from one fixed place.
inline constexpr uint32_t UI_MSG_FEAT_BOARD_OPEN = UI_MSG_SIGNAL_42;  // {agent id, board index}
inline constexpr uint32_t UI_MSG_FEAT_LIST = UI_MSG_FEAT_GROUP_READY;  // {board index, list type}
using FeatEntry = MissionCliFeatEntry;
using ConstFeatData = ConstFeat;
inline const FeatEntry *MissionCliFeatGetEntry(uint32_t board, uint32_t type, uint32_t index) {
    return MissionCliFeatGet(board, type, index);
}
// Returns a reference, so there is no null result to test for; the index has to be valid
// beforehand.
inline const ConstFeatData &ConstFeatGetData(uint32_t index) { return ConstFeatGet(index); }
inline uint32_t ConstFeatGetDescriptionId(const ConstFeatData &row) { return row.words[3]; }
// Entry fields under their board meaning.
inline uint32_t FeatEntryGetBoard(const FeatEntry &e) { return e.a; }
// Gives the whole value field rather than a bool, so test it against 0 and not for equality with
// 1.
inline uint32_t FeatEntryGetHasDetail(const FeatEntry &e) { return e.value; }
inline uint32_t FeatEntryGetType(const FeatEntry &e) { return e.b; }
// The index field as stored; nothing is added to turn it into a rank for display.
inline uint32_t FeatEntryGetPlace(const FeatEntry &e) { return e.index; }
inline uint32_t FeatEntryGetScore(const FeatEntry &e) { return e.secondValue; }
inline const char16_t *FeatEntryGetLabel(const FeatEntry &e) { return e.text; }
// The count is not limited to MISSION_FEAT_STRINGS here. If it were larger, a loop up to it would
// get null from FeatEntryGetName for the indices past the array.
inline uint32_t FeatEntryGetNameCount(const FeatEntry &e) { return e.stringCount; }
inline const char16_t *FeatEntryGetName(const FeatEntry &e, uint32_t index) {
    // The check guards the array's size, not the entry's own count, so an index past the count but
    // inside the array still returns whatever that slot holds.
    return index < MISSION_FEAT_STRINGS ? e.strings[index] : nullptr;
}
