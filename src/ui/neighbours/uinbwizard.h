// Stand-ins of the account screens' shared wizard buttons until those
// screens land: standard buttons captioned Next and Back that notify their
// parent 6 when pressed. Their create parameter is the parent's and is not
// read.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_WIZARD_TEXT_BACK = 27;
inline constexpr uint32_t UI_WIZARD_TEXT_NEXT = 28;

int32_t UiWizardBtnNextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiWizardBtnPrevProc(const FrameMsgHdr *hdr, const void *msg, void *out);
