// Stand-ins, recorded with NbRecord, of the game screen's 3-D doll frame and
// the control set's animated selection frame that the appearance pickers
// build on, until those subsystems land.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Doll frame messages.
inline constexpr uint32_t GM_DOLL_MSG_ANIMATE = 70;     // a value in [0, 2) as float bits
inline constexpr uint32_t GM_DOLL_MSG_APPEARANCE = 71;  // the appearance word to show
inline constexpr uint32_t GM_DOLL_MSG_ROTATION = 73;    // int32_t
inline constexpr uint32_t GM_DOLL_MSG_VIEW = 77;        // GmDollView
inline constexpr uint32_t GM_DOLL_MSG_OPACITY = 78;     // float 0..1 as bits
inline constexpr uint32_t GM_DOLL_MSG_PRESET = 82;      // GmDollPreset

struct GmDollView {
    uint32_t a;
    uint32_t b;
    uint32_t preset;
};
struct GmDollPreset {
    uint32_t preset;
    uint32_t flag;
};

// The doll frame: records each of its messages as
// "GmDoll <frame> <msg> <values>" and draws the composite of its
// appearance word as a flat swatch of the word's colour (GmDollColor) at
// the opacity of message 78; a word of 0 draws nothing.
int32_t GmDollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The doll's appearance word and opacity, for tests.
uint32_t GmDollGetAppearance(FrameId frameId);
float GmDollGetOpacity(FrameId frameId);
// The opaque colour a word's swatch takes: its face, hair and skin choices
// and its sex mixed into one RGB.
uint32_t GmDollColor(uint32_t appearance);

