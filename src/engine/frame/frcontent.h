// Content layers: each frame keeps its picture as retained models in ten
// layers, rebuilt on FRAME_MSG_PAINT only when marked invalid; the frame's
// opacity and fades, the blinking caret layer and the darkening overlay of
// modal frames. Models may be added only while their layer is rebuilt.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmodel.h"

inline constexpr uint32_t FRAME_CONTENT_LAYERS = 10;
inline constexpr uint32_t FRAME_CONTENT_ALL = (1u << FRAME_CONTENT_LAYERS) - 1;
inline constexpr uint32_t FRAME_CONTENT_CARET_LAYER = 7;
// Layers placed in the frame's rectangle; the others in the client's.
inline constexpr uint32_t FRAME_CONTENT_FRAME_LAYERS = 0x20F;
inline constexpr uint32_t FRAME_CONTENT_CLIENT_LAYERS = 0x1F0;

inline constexpr uint32_t FRAME_FADE_DESTROY = 0x1;
inline constexpr uint32_t FRAME_FADE_FOCUS = 0x2;
inline constexpr uint32_t FRAME_FADE_FROM_SOURCE = 0x4;

inline constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

struct FrameTextMsg;

// Content drawing, only inside FRAME_MSG_PAINT for the layer. With outModel
// null the layer takes the model over; otherwise the caller also keeps one
// reference, stored there.
void FrameContentAddMaterial(FrameId frameId, const FrameRect *rect, HGrMaterial material, FrameTexPoint texSize,
                             FrameTexPoint texPos, uint32_t layer, HGrModel *outModel);
// artDims: powers of two, width >= height. An empty rect adds nothing.
void FrameContentAddArt(FrameId frameId, const FrameRect *rect, const char16_t *artFilename, FramePixelSize artDims,
                        FramePixelSize srcPos, FramePixelSize srcSize, uint32_t texOp, uint32_t flags, uint32_t layer,
                        HGrModel *outModel);
void FrameContentAddNineGrid(FrameId frameId, const FrameRect *rect, const FrameBorders *borders,
                             const char16_t *artFilename, FramePixelSize artDims, uint32_t texOp, uint32_t flags,
                             uint32_t layer, HGrModel *outModel);
void FrameContentAddNineGridThirds(FrameId frameId, const FrameRect *rect, const char16_t *artFilename,
                                   FramePixelSize artDims, uint32_t texOp, uint32_t flags, uint32_t layer,
                                   HGrModel *outModel);
void FrameContentAddRectOutline(FrameId frameId, const FrameRect *rect, uint32_t argb, uint32_t pattern,
                                uint32_t layer, HGrModel *outModel);
// No snapping; the layer takes its own references.
void FrameContentAddModels(FrameId frameId, uint32_t count, const HGrModel *models, uint32_t layer);
// Lays the text out in the frame's text style, one model per line, into
// modelArray when given (the layer then takes its own references).
void FrameContentAddText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                         uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, void *params,
                         TArray<HGrModel> *modelArray, uint32_t layer);
// Draws a FrameSendTextMsg request into layer 6 in the default text style.
void FrameContentAddTextMsg(FrameId frameId, const FrameTextMsg *record);

void FrameInvalidate(FrameId frameId);
void FrameInvalidateLayers(FrameId frameId, uint32_t mask);
void FrameFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);
void FrameSetOpacity(FrameId frameId, float opacity);
float FrameGetOpacity(FrameId frameId);

// The models of a layer right now (tests and the render cache).
uint32_t FrameContentGetModels(FrameId frameId, uint32_t layer, const HGrModel **models);
// The per-render step: rebuilds, destroys faded frames, blinks the caret,
// runs fades and overlays.
void FrameContentUpdate(float seconds);
