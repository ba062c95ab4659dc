// The appearance group of character creation: the four appearance pickers
// (hair style and hair colour on the left, face and skin colour on the
// right); the picker under the mouse opens, the others fold. Create
// parameter: the CrContext.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t CR_APPEARANCE_CHILD_HAIR_STYLE = 0;
inline constexpr int32_t CR_APPEARANCE_CHILD_HAIR_COLOR = 1;
inline constexpr int32_t CR_APPEARANCE_CHILD_FACE = 2;
inline constexpr int32_t CR_APPEARANCE_CHILD_SKIN_COLOR = 3;
inline constexpr uint32_t CR_APPEARANCE_PICKERS = 4;
inline constexpr float CR_APPEARANCE_SIDE = 20;
inline constexpr float CR_APPEARANCE_TOP = 36;
inline constexpr float CR_APPEARANCE_GAP = 40;

int32_t CrAppearanceGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
