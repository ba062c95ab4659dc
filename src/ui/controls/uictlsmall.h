// Small controls the game's windows combine that have no file of their
// own: the divider bar.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Divider bar: horizontal, or vertical with this style (drawn turned).
inline constexpr uint32_t UI_CTL_BAR_STYLE_VERTICAL = 0x4000;
inline constexpr uint32_t UI_CTL_BAR_STYLE_WIDE = 0x2000;  // nine-grid reaching past the frame
inline constexpr uint32_t UI_CTL_BAR_STYLE_ALT = 0x1000;   // the other art cut
int32_t UiCtlBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Framed button: a button inside a tooltip frame. Class messages from 70 go
// to the button, its notifications from 6 on to the parent.
inline constexpr int32_t UI_CTL_FRAMED_BTN_CHILD_BUTTON = 0;
int32_t UiCtlFramedBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Labelled edit: a label at the left of an edit box. Create param: a
// UiCtlLabelledEditCreate. Messages 70-81 go to the edit; 82 answers the
// label's preferred size (out float[2]); 83 sets the label's colour
// (const uint32_t *). The edit's notifications 6-11 go on to the parent.
struct UiCtlLabelledEditCreate {
    uint32_t editStyles;
    const char16_t *label;  // coded
};
inline constexpr int32_t UI_CTL_LABELLED_EDIT_CHILD_EDIT = 0;
inline constexpr int32_t UI_CTL_LABELLED_EDIT_CHILD_LABEL = 1;
inline constexpr uint32_t UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE = 82;
inline constexpr uint32_t UI_CTL_LABELLED_EDIT_MSG_LABEL_COLOR = 83;
int32_t UiCtlLabelledEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Hover-fade panel: at 0.7 opacity, fully opaque while the mouse is inside.
inline constexpr float UI_CTL_FADE_PANEL_REST = 0.7f;
int32_t UiCtlFadePanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
