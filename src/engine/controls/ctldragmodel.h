// Drag model: shows one graphics model handed to it as the frame's content.
// It never takes the mouse.
#pragma once
#include <cstdint>

#include "engine/frame/frmodel.h"
#include "engine/frame/frmsg.h"

// Model handle or null; the control keeps its own duplicate.
inline constexpr uint32_t CTL_DRAG_MODEL_MSG_SET_MODEL = 70;

int32_t CtlDragModelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
