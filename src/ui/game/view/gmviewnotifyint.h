// What the game view's world notification files share.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct UiRecord0C;

// Texts, chat lines and notices; answers whether the code was one of them.
bool GmViewNotifyText(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewNotifyTextRegister(FrameId frame);
// Logs a notification dropped for its data.
void GmViewNotifyDrop(uint32_t code, const char *why);
// Whether a code of this area reads data (others may come without).
bool GmViewNotifyNeedsData(uint32_t code);
// Whether a code is one of this area's.
bool GmViewNotifyWorldOwns(uint32_t code);
bool GmViewNotifyTextOwns(uint32_t code);
// Posts a coded text on a chat channel.
void GmViewNotifyPost(uint32_t channel, const char16_t *coded);
// An NPC dialogue line whose window the player hid, as a speech floater.
void GmViewNotifySpeechAgain(const UiRecord0C *line);
