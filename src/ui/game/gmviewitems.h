// The game view's salvage, upgrade and item notifications.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"

bool GmViewItemsNotify(FrameId frame, uint32_t code, const void *msg, void *out);
// The split dialogs' answers: drop gold, drop part of a stack, move part of
// a stack into the bag slot the dialog kept. True when it was one of them.
bool GmViewItemsChildNotify(const FrameMsgNotify &notify);
void GmViewItemsRegister(FrameId frame);
// The four remembered upgrade values {item, w1, w2, upgrade value} that
// the upgrade window opens with.
const uint32_t *GmViewItemsGetUpgrade();
// The item's coded name; empty until the server has sent its details.
std::u16string GmViewItemName(uint32_t item);
