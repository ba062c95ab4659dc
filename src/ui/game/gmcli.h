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


// ---- Attributes window ----


// ---- Observer, tournaments ----


// ---- PvP items, score chart ----
// Teams with score samples, from *index on (team 0 counts too); the index
// moves past the team returned.
inline bool CharCliScoreEnumTeams(uint32_t *index, uint32_t *team) {
    return CharCliScoreEnumSeries(index, team);
}
// Appends the team's values of one score type, one per time slice.
inline void CharCliScoreGetSamples(uint32_t team, uint32_t scoreType, TArray<uint32_t> *out) {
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
    ItemCliItemGetNameAndDesc(item, 0, 1, 0, name, description);
}
inline bool ItemCliPvpEquipIsReady(uint32_t inventory) {
    return ItemCliInventoryHasPvpSpec(inventory);
}
inline constexpr uint32_t CHAR_SCORES_TEAM = CHAR_SCORE_COLUMNS;
// Minutes and seconds, or hours, minutes and seconds from an hour on.
inline const CodedString *ConstTimeFormatSeconds(uint32_t seconds) {
    return ConstTimeFormatDuration(seconds);
}
inline const AccountBits &AcctCliPvpUnlocksGet() {
    return AccountCliUnlockGetDataBits();
}
inline bool AcctCliPvpUnlocksReady() {
    return AccountCliUnlockIsDataReady();
}
inline bool AcctCliPvpUnlockGetText(uint32_t unlock, uint32_t flags, const char16_t **name,
                                    const char16_t **description) {
    return AccountCliUnlockGetInfo(unlock, flags, name, description);
}
// Milliseconds of the score box's mission timer.
inline uint32_t MissionCliTimerGetMs(uint32_t box) {
    return MissionCliScoreGetTime(box);
}


// ---- Books, credits, feats ----

