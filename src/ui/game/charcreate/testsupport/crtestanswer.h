// The creation instance's answers to the context's requests, as the
// creation frame's tests give them.
#pragma once
#include <cstdint>

#include "base/rtl/rtltime.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"

// Confirms every profession or dye request the context has out (the pages ask
// for the chapter's profession on creation); true once `create` (the create
// button) is enabled.
inline bool CrTestAnswerRequests(FrameId create) {
    for (int i = 0; i < 20 && !FrameIsEnabled(create); ++i) {
        const uint32_t confirmed[2] = {CharCliAgentGetControlled(), 1};
        FrameBroadcastMsg(UI_MSG_PROFESSIONS, confirmed, nullptr);
        TimeAdvanceContext(600);
        const float elapsed = 0.6f;
        FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &elapsed, nullptr);
    }
    return FrameIsEnabled(create);
}
