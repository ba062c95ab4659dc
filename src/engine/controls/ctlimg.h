// Image: one material over the frame, stretched, fitted inside or covering
// it, with optional texture-transform animations.
#pragma once
#include <cstdint>

#include "engine/frame/frmodel.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTLIMG_STYLE_COVER_CENTER = 0x2000;
inline constexpr uint32_t CTLIMG_STYLE_COVER_ORIGIN = 0x4000;
inline constexpr uint32_t CTLIMG_STYLE_FIT_INSIDE = 0x8000;

inline constexpr int32_t CTLIMG_NOTIFY_MOUSE_OVER = 6;
inline constexpr int32_t CTLIMG_NOTIFY_MOUSE_DOWN = 7;
inline constexpr int32_t CTLIMG_NOTIFY_DRAG_END = 8;

// 70 image point {u, v} to client point, 71 the inverse, 72 image record,
// 73 texture transforms.
inline constexpr uint32_t CTLIMG_MSG_TO_CLIENT = 70;
inline constexpr uint32_t CTLIMG_MSG_TO_IMAGE = 71;
inline constexpr uint32_t CTLIMG_MSG_SET_IMAGE = 72;
inline constexpr uint32_t CTLIMG_MSG_SET_TRANSFORMS = 73;

struct CtlImgRecord {
    HGrMaterial material;
    FrameTexPoint texExtent;
    FrameTexPoint texOrigin;
    FrameSize naturalSize;
};

struct CtlImgTexTransform {
    uint32_t slot;
    float rows[3][4];
};

struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTexTransform *records;
};

int32_t CtlImgProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Both image kinds pass presses, hovering and drag ends on to their parent;
// true when the message was one of those.
bool CtlImgNotifyMouse(FrameId frameId, uint32_t msgId, const void *msg);
void CtlImgSetImage(FrameId frameId, HGrMaterial material, FrameSize naturalSize, FrameTexPoint texExtent,
                    FrameTexPoint texOrigin);
