// A class pushed on link-like text buttons: a bullet image left of the
// button's text.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The bullet's child code on the button (the text buttons have no children).
inline constexpr int32_t UI_CTL_LINK_BULLET_CHILD = 1;
inline constexpr float UI_CTL_LINK_BULLET_SIZE = 16.0f;

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
