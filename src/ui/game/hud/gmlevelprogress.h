// The experience bar of the game screen: how far the controlled character
// has come from its last experience step to the next, labelled with its
// level, and after a level-up a hint button next to it until the player
// follows it or has no attribute points left. Clicking the bar targets the
// player's own character. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_LEVEL_PROGRESS_CHILD_HINT = 0;
inline constexpr int32_t GM_LEVEL_PROGRESS_CHILD_BAR = 1;
// Whether the hint is to be shown, kept with the other preferences.
inline constexpr uint32_t GM_LEVEL_PROGRESS_PREF_HINT = 49;
// To the parent when the hint's button is clicked.
inline constexpr int32_t GM_LEVEL_PROGRESS_NOTIFY_HINT = 6;
inline constexpr uint32_t GM_LEVEL_PROGRESS_TEXT_HINT = 822;
inline constexpr uint32_t GM_LEVEL_PROGRESS_TEXT_LABEL = 821;
inline constexpr uint32_t GM_LEVEL_PROGRESS_SKIN = 4;
// The bar's thickness per unit of its length, and its least thickness.
inline constexpr float GM_LEVEL_PROGRESS_THICKNESS = 0.08f;
inline constexpr float GM_LEVEL_PROGRESS_MIN_THICKNESS = 4;

int32_t GmLevelProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The hint: a framed panel holding one push button (child 0).
int32_t GmLevelProgressHintProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Sets the bar (child 1 of the experience bar) from the character's
// experience, with the level as label when asked.
void GmLevelProgressUpdate(FrameId frame, bool withLabel);
// The one-time set-up when the game screen's HUD first shows: the bar of
// the view's child 79 is set again with its label, as the character's
// statistics may have arrived after the bar was made.
void GmLevelProgressSetup(FrameId view);
// The bar's size offered maxW x maxH: 8 percent of its length thick.
FrameSize GmLevelProgressMeasure(float maxW, float maxH);
