// A bullet image beside a line of text: filled or hollow.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_BULLET_MSG_SET = 74;  // bool: filled (image 0) or hollow (1)

int32_t UiCtlBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
