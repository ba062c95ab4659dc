#include "ui/store/storectl.h"

#include "engine/frame/frapi.h"

int32_t StoreShapedButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t StorePanelFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t StoreFlyingArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t StoreRequirementLineProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t StoreCharFilterProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
