// The game view's notification handlers, by area. Each answers whether it
// handled the code; each registration registers the codes its area handles.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Selection and interaction (clicks, targets, focus, trade requests).
bool GmViewSelectNotify(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewSelectRegister(FrameId frame);

// Floaters, camera, interface modes, effect presets, salvage and items,
// texts, chat lines and notices.
bool GmViewNotifyWorld(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewNotifyWorldRegister(FrameId frame);
