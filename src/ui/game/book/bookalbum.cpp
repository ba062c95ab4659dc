#include "ui/game/book/bookalbum.h"

#include "engine/frame/frapi.h"

int32_t BkAlbumBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkAlbumGridProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkAlbumSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkScrollBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkScrollPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
