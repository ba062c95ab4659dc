// The game screen's panels name some game-client calls differently from the
// client libraries that provide them; these forward each name to its call.
// One section per panel group keeps additions apart.
#pragma once
#include <cstdint>

// ---- Guild window ----


// ---- Attributes window ----
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "char/cli/charclititle.h"

// The attribute client's header and the character rules' header define
// the same limits, so this section names the one call it needs by itself.
struct CharCliAttribEntry;
const CharCliAttribEntry *CharCliAttribEnum(uint32_t agent, uint32_t *cursor);
// The agent's next attribute entry (the client keeps them by index).
inline const CharCliAttribEntry *CharCliAttribIterate(uint32_t agent, uint32_t *cursor) {
    return CharCliAttribEnum(agent, cursor);
}
using CharCliAccountNameData = CharCliAcctName;
inline uint32_t CharCliFactionMaxGet0() { return CharCliFactionMax1(); }
inline uint32_t CharCliFactionMaxGet1() { return CharCliFactionMax3(); }
inline uint32_t CharCliFactionMaxGet2() { return CharCliFactionMax11(); }
inline uint32_t CharCliFactionMaxGet3() { return CharCliFactionMax5(); }
inline int32_t CharCliTitleIterate(uint32_t *index) { return CharCliTitleEnum(index); }
inline const char16_t *CharCliTitleGetBarTemplate(uint32_t title) { return CharCliTitleGetName(title); }
inline const char16_t *CharCliTitleGetTipTemplate(uint32_t title) { return CharCliTitleGetName2(title); }
inline const char16_t *CharCliTierGetNameText(uint32_t tier, uint32_t sex, bool withPoints) {
    return CharCliTitleTierText(tier, sex, withPoints);
}
inline const char16_t *CharCliTitlePointsText(uint32_t flags, uint32_t value) {
    return CharCliTitleRankText(flags, value);
}
inline uint32_t CharCliPlayerGetDisplayTier(uint32_t player) { return CharCliPlayerGetTitleTier(player); }
inline CharCmdResult CharCliTitleDisplay(uint32_t title) { return CharCliTitleSend95(title); }
inline CharCmdResult CharCliTitleDisplayClear() { return CharCliTitleSend96(); }


// ---- Observer, tournaments ----


// ---- PvP items, score chart ----


// ---- Books, credits, feats ----

