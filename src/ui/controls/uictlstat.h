// Stat control: a name and a value box side by side, the value settable as
// a signed number; and two small skins used beside it: the titled panel and
// the plus button, plus the label skin of the placement options.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t UI_CTL_STAT_CHILD_NAME = 0;
inline constexpr int32_t UI_CTL_STAT_CHILD_VALUE = 1;

// 70 {coded name}, 71 {coded value text}, 72 {signed value, as the pointer}.
inline constexpr uint32_t UI_CTL_STAT_MSG_SET_NAME = 70;
inline constexpr uint32_t UI_CTL_STAT_MSG_SET_TEXT = 71;
inline constexpr uint32_t UI_CTL_STAT_MSG_SET_VALUE = 72;

// Value texts: %num1% for values of 0 or more, and for the absolute value of
// negative ones.
inline constexpr uint32_t UI_CTL_STAT_TEXT_POSITIVE = 4;
inline constexpr uint32_t UI_CTL_STAT_TEXT_NEGATIVE = 5;

inline constexpr uint32_t UI_CTL_STAT_NAME_COLOR = 0xffffeab8;
inline constexpr uint32_t UI_CTL_STAT_VALUE_COLOR = 0xfff0f0f0;
inline constexpr float UI_CTL_STAT_GAP = 5;
inline constexpr float UI_CTL_STAT_VALUE_MIN_WIDTH = 23;

int32_t UiCtlStatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void UiCtlStatSetValue(FrameId frameId, int32_t value);

// Panel with a title strip over its top (art 134732) and the title on it.
inline constexpr uint32_t UI_CTL_PANEL_TITLED_ART = 134732;
int32_t UiCtlPanelTitledProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Game button labelled "+", 16 wider than its label.
int32_t UiCtlBtnPlusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Text label in text style 3 (the placement options' labels).
int32_t UiCtlPlaceLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
