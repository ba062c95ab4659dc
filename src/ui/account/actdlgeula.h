// The licence agreement dialog: the agreement of the account's territory in
// the player's text language, one line item per laid-out line, with accept
// and decline. ActDlgEulaProc is declared in actdefs.h.
#pragma once
#include <cstdint>

#include "engine/frame/frtext.h"
#include "ui/account/actdefs.h"

inline constexpr int32_t ACT_EULA_CODE_TITLE = 0;
inline constexpr int32_t ACT_EULA_CODE_TEXT = 1;
inline constexpr int32_t ACT_EULA_CODE_ACCEPT = 2;
inline constexpr int32_t ACT_EULA_CODE_DECLINE = 3;
inline constexpr uint32_t TERRITORIES = 7;
// Line items draw on this layer.
inline constexpr uint32_t ACT_EULA_LINE_LAYER = 6;

// One laid-out line of the agreement (the list's items).
int32_t ActEulaLineProc(const FrameMsgHdr *hdr, const void *msg, void *out);
