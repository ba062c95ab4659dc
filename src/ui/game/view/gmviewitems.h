// The game view's salvage, upgrade and item notifications.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"

bool GmViewItemsNotify(FrameId frame, uint32_t code, const void *msg, void *out);
// The split dialogs' answers: drop gold, drop part of a stack, move part of
// a stack into the bag slot the dialog kept. True when it was one of them.
// The questions' answers too: the drop question (91) and the salvage
// questions (98, 99).
bool GmViewItemsChildNotify(const FrameMsgNotify &notify);
// A yes/no message dialog, child `code` of `parent` (any old one closed),
// with the coded question and user data; yes notifies 11, no 9.
FrameId GmViewMsgDialog(FrameId parent, int32_t code, uint32_t style, const char16_t *codedText, int32_t userData);
void GmViewItemsRegister(FrameId frame);
// The four remembered upgrade values {item, w1, w2, upgrade value} that
// the upgrade window opens with.
const uint32_t *GmViewItemsGetUpgrade();
// The item's coded name; empty until the server has sent its details.
std::u16string GmViewItemName(uint32_t item);
