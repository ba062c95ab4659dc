// Image-list image: shows one image of a frame image list over the frame.
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTLIMAGELIST_MSG_GET_IMAGE = 70;  // out CtlImageListImage (duplicated list)
inline constexpr uint32_t CTLIMAGELIST_MSG_GET_INDEX = 71;
inline constexpr uint32_t CTLIMAGELIST_MSG_SET_INDEX = 72;
inline constexpr uint32_t CTLIMAGELIST_MSG_SET_IMAGE = 73;  // CtlImageListImage

inline constexpr uint32_t CTLIMAGELIST_NONE = 0xFFFFFFFF;

struct CtlImageListImage {
    HFrameImageList list;
    uint32_t index;
};

int32_t CtlImageListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Either output may be null; a list returned is the caller's to close.
void CtlImageListGetImage(FrameId frameId, HFrameImageList *list, uint32_t *index);
void CtlImageListSetImage(FrameId frameId, HFrameImageList list, uint32_t index);
