// The background band behind the pages of the account creation wizard and
// the account edit screen: a colour-adjusted art strip along the page's top.
// Pushed as a class; its push flags choose the art and the colours.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t ACT_BAND_STYLE_ALT_ART = 0x1;
inline constexpr uint32_t ACT_BAND_STYLE_WARM = 0x4;
inline constexpr uint32_t ACT_BAND_STYLE_MUTED = 0x8;
inline constexpr uint32_t ACT_BAND_ART = 191398;
inline constexpr uint32_t ACT_BAND_ART_ALT = 191400;
inline constexpr float ACT_BAND_HEIGHT = 380;
inline constexpr float ACT_BAND_RIGHT_MARGIN = 8;
inline constexpr uint32_t ACT_BAND_LAYER = 1;

struct ActBandAdjust {
    float hueAngle;
    float saturation;
};

// Row of the colour table for the style bits: bit 2 wins over bit 3.
uint32_t AcctPanelBackgroundRow(uint32_t styles);
const ActBandAdjust &AcctPanelBackgroundAdjust(uint32_t styles);
uint32_t AcctPanelBackgroundArt(uint32_t styles);

int32_t AcctPanelBackgroundProc(const FrameMsgHdr *hdr, const void *msg, void *out);
