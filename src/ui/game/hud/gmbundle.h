// The "Bundle" HUD button (game-view child 11): shown while the player's
// character carries a bundle in its hands; a click drops the bundle.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_BUNDLE_CHILD_BUTTON = 0;
inline constexpr float GM_BUNDLE_FADE_SECONDS = 0.15f;

int32_t GmBundleProc(const FrameMsgHdr *hdr, const void *msg, void *out);
