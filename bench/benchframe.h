// One drawn frame of the interface on the OpenGL test device, after the
// caller has sent its per-frame message (update or tick): timers, layout,
// the render messages, content and the frame cache; returns the pixel at
// (1, 1) so the draw cannot be skipped.
#pragma once
#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgldev.h"

inline uint32_t BenchFrameDraw(HGrDevice device, float dt) {
    FrameTimersAdvance(dt);
    FrameLayoutUpdate();
    const FrameMsgRenderBegin begin{dt};
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    FrameContentUpdate(dt);
    FrCacheRender(dt);
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_END, nullptr, nullptr);
    return GrTestGlReadBack(device, 1, 1)[0];
}
