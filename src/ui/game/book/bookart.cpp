#include "ui/game/book/bookart.h"

#include "engine/frame/frapi.h"

int32_t BkLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkCaptionProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkSmallLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkBodyProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkScrollBarSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkBigButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkSmallButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkPageArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
const BkArtFile &BkArtGetFile(uint32_t) { static const BkArtFile none{}; return none; }
void BkArtLoad(uint32_t) {}
void BkArtFree() {}
HGrMaterial BkArtGetMaterial(uint32_t) { return nullptr; }
FrameSize BkArtGetDims(uint32_t) { return {}; }
void BkArtAddCorner(FrameId, bool, const FrameRect &) {}
int32_t BkSmallButtonGetImage(FrameId) { return -1; }
