// The skill capture dialog: after bosses fall, the player picks one of their
// skills to capture, or declines. Capturing answers the server with the
// skill; every other way out (the cancel button, closing the window)
// declines, once.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/frame/frrect.h"

inline constexpr int32_t GM_SK_CAPTURE_CHILD_CAPTURE = 0;
inline constexpr int32_t GM_SK_CAPTURE_CHILD_CANCEL = 1;
inline constexpr int32_t GM_SK_CAPTURE_CHILD_BOSSES = 2;
inline constexpr int32_t GM_SK_CAPTURE_CHILD_SKILLS = 3;
inline constexpr int32_t GM_SK_CAPTURE_CHILD_HEADING = 4;
inline constexpr int32_t GM_SK_CAPTURE_CHILD_PROMPT = 5;

inline constexpr uint32_t GM_SK_CAPTURE_BUTTON_STYLE = 0x220000;
inline constexpr uint32_t GM_SK_CAPTURE_BOSS_STYLE = 0x80000;
inline constexpr float GM_SK_CAPTURE_BUTTON_MIN_WIDTH = 120.0f;
inline constexpr float GM_SK_CAPTURE_BOSS_INDENT = 20.0f;
inline constexpr int32_t GM_SK_CAPTURE_TEXT_STYLE_HEADING = 8;

inline constexpr uint32_t GM_SK_CAPTURE_TEXT_HEADING = 861;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_CAPTURE = 863;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_CANCEL = 864;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_CHOOSE = 865;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_ALL_OWNED = 866;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_NONE_OFFERED = 867;
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_CAPTION_TWO = 868;  // {primary, secondary profession}
inline constexpr uint32_t GM_SK_CAPTURE_TEXT_CAPTION_ONE = 869;  // {primary profession}

// An offered skill the player already owns is listed with these entry
// flags; bit 0 keeps it from being captured.
inline constexpr uint32_t GM_SK_CAPTURE_OWNED_FLAGS = 3;

// Notifications the dialog hears.
inline constexpr uint32_t GM_SK_CAPTURE_MSG_SKILL_ADDED = 0x10000051;  // {skill, ...}
inline constexpr uint32_t GM_SK_CAPTURE_MSG_OFFER = 0x10000052;        // GmSkCaptureCreate
inline constexpr uint32_t GM_SK_CAPTURE_MSG_WITHDRAWN = 0x10000053;

// The offer as the character client hands it on (the create parameter is
// a pointer to it).
struct GmSkCaptureCreate {
    uintptr_t bossCount;
    const uint32_t *bosses;  // agent ids
    uintptr_t skillCount;
    const uint32_t *skills;
};

// Whether an offer makes a dialog: one with no bosses (or none at all, or a
// count without its list) is logged and opens nothing.
bool GmSkCaptureOfferValid(const GmSkCaptureCreate *offer);

// The skill dialogs' button row: the cancel button at the bottom right and
// the action button left of it, each at least minWidth wide; the margins'
// bottom then rises by the taller one.
void GmSkDialogPlaceButtons(FrameId dialog, int32_t cancel, int32_t action, float minWidth, FrameRect *margins);

int32_t GmSkillCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out);
