// The wizard buttons Cancel, Next and Back shared by the store, the account
// screens and character creation: skins of the game's button that give it a
// caption and the key registrations of its role. A click notifies the parent
// 6 like any button.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t WIZARD_TEXT_CANCEL = 24;
inline constexpr uint32_t WIZARD_TEXT_BACK = 27;
inline constexpr uint32_t WIZARD_TEXT_NEXT = 28;

// Cancel: Escape closes it (key 9); Back: likewise; Next: the default button
// (keys 20, 105, 21) drawn with the second background set.
int32_t WizardBtnCancelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t WizardBtnNextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t WizardBtnBackProc(const FrameMsgHdr *hdr, const void *msg, void *out);
