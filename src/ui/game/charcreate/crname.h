// The name page of character creation: a label over a character-name
// creator; tells the creation context whether the name is valid. Create
// parameter: the CrContext. Message 70 {UiNameCreatorText} reads the name.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t CR_NAME_CHILD_LABEL = 0;
inline constexpr int32_t CR_NAME_CHILD_CREATOR = 1;
inline constexpr uint32_t CR_NAME_SOUND = 175334;

int32_t CharCreateNameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
