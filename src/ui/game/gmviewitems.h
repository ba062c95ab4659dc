// The game view's salvage, upgrade and item notifications.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

bool GmViewItemsNotify(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewItemsRegister(FrameId frame);
// The four remembered upgrade values {item, w1, w2, upgrade value} that
// the upgrade window opens with.
const uint32_t *GmViewItemsGetUpgrade();
