// The input method's candidate and reading windows in the game's look.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_FLAT_BTN_ART_PUSHED = 134698;
inline constexpr uint32_t UI_CTL_FLAT_BTN_ART_HOVER = 134696;
inline constexpr uint32_t UI_CTL_FLAT_BTN_ART_CHECK = 157942;

int32_t UiCtlImeCandProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlImeReadingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlImeNextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlImePrevProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlImeItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlImeIndexProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// A button drawn only while hovered or pushed.
int32_t UiCtlFlatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
