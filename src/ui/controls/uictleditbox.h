// The game's text field: pushed onto every skinned edit, it draws the field,
// caret, selection and the input method's language indicator, colours the
// text and names the input-method windows' procedures for the engine edit.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_EDIT_ART_FIELD = 134716;
inline constexpr uint32_t UI_CTL_EDIT_ART_FIELD_FOCUS = 134717;
inline constexpr uint32_t UI_CTL_EDIT_ART_INDICATOR = 8959;
inline constexpr uint32_t UI_CTL_EDIT_INDICATOR_IMAGES = 24;
inline constexpr uint32_t UI_CTL_EDIT_CARET_COLOR = 0xfff0f0f0;
inline constexpr uint32_t UI_CTL_EDIT_SELECTION_COLOR = 0x60a096dc;
// The edit's tooltip text (shown for its warning).
inline constexpr uint32_t UI_CTL_EDIT_TEXT_WARNING = 42;

int32_t UiCtlEditBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The indicator image for an input-method language and conversion state,
// or -1 for none (no language, a language without indicator, or an image
// the list does not hold).
int32_t UiCtlEditIndicatorImage(uint32_t language, uint32_t conversionState);
