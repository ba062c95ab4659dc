// The floating-dialog registry: the game view's 57 floating dialogs, each a
// child of the view with code row + 18. Opening, closing, toggling,
// restoring at start, re-labelling and saving placement go through it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_DIALOG_ROWS = 57;
inline constexpr uint32_t GM_DIALOG_CHILD_FIRST = 18;

FrameId DialogShow(FrameId frame, uint32_t dialog, uint32_t show, uintptr_t param);
void DialogToggle(FrameId frame, uint32_t dialog, uintptr_t param);
FrameId DialogGetFrame(FrameId frame, uint32_t dialog);
void DialogCloseNpcInteract(FrameId frame);
void DialogCloseAll(FrameId frame);
// Opens the dialogs whose preferences say open (the view's creation).
void GmNbDialogRestore(FrameId frame);
// Re-labels the open dialogs after a key remap.
void GmNbDialogRelabel(FrameId frame);

// The view's notifications that open, close or feed dialogs; answers
// whether the code was one of them.
bool GmDialogNotify(FrameId frame, uint32_t code, const void *msg, void *out);
void GmDialogRegister(FrameId frame);
