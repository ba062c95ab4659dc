// Image lists (the FrameImageList calls): many equal-size images packed in
// a grid on shared texture pages, up to two layers of pages, one material per
// page combining them.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/img/imgfmt.h"

HANDLE_DECLARE(HFrameImageList);
inline constexpr uint32_t FRAME_IMAGE_LIST_LAYERS = 2;

// Starts from an art file that already holds imageCount images on page 0.
HFrameImageList FrameImageListCreate(GrFormat format, uint32_t op, uint32_t flags, Coord2u imgDims, Coord2u artDims,
                                     const char16_t *artFilename, uint32_t imageCount);
// Empty; one image per page of the image size rounded up to a power of two.
HFrameImageList FrameImageListCreateEmpty(GrFormat format, uint32_t op, uint32_t flags, Coord2u imgDims);
void FrameImageListAddLayer(HFrameImageList list, GrFormat format, uint32_t op, uint32_t flags);
uint32_t FrameImageListAllocIndex(HFrameImageList list);
void FrameImageListFreeIndex(HFrameImageList list, uint32_t index);
FrameTexPoint FrameImageListGetImageDims(HFrameImageList list);
// A new reference to the page material, and the image's texture rectangle.
HGrMaterial FrameImageListGetMaterial(HFrameImageList list, uint32_t index, FrameTexPoint *texDims,
                                      FrameTexPoint *texPos);
HGrTexture FrameImageListCreateTexture(HFrameImageList list, uint32_t index, FrameTexPoint *texDims,
                                       FrameTexPoint *texPos);
// flags bit 0: blit flags; bit 1: layer 1.
void FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u srcPos, uint32_t arg,
                            uint32_t flags);
void FrameImageListBlt(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source, Rect2u srcRect,
                       uint32_t arg, uint32_t flags);
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList, uint32_t srcIndex,
                             uint32_t flags);
void FrameImageListSetMaterialFlags(HFrameImageList list, uint32_t flags, uint32_t sortValue);
void FrameImageListClose(HFrameImageList list);
// The page texture of a layer, null when not made yet (tests).
HGrTexture FrameImageListGetPage(HFrameImageList list, uint32_t layer, uint32_t page);

// Draws image index of the list over rect into the layer.
void FrameContentAddImage(FrameId frameId, const FrameRect *rect, HFrameImageList list, uint32_t index,
                          uint32_t layer, HGrModel *outModel);
