/*
 * Supplies placeholder versions of the book's page, shade and contents functions: the procedures
 * hand each message straight to FrameDefProc, and the queries answer fixed values. It defines
 * functions that bookspread.cpp and booktoc.cpp define too, so a program can link either this or
 * those, not both.
 */
#include "engine/frame/frapi.h"
#include "ui/game/book/booksheet.h"
#include "ui/game/book/bookspread.h"
#include "ui/game/book/booktoc.h"

int32_t BkSheetProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkPageHolderProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkPageBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkShadeAProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkShadeBProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
// Answers -1 for every frame, whatever it shows.
int32_t BkPageBaseGetArt(FrameId) { return -1; }
FrameRect BkPageBaseGetInsets(uint32_t, uint32_t) { return {}; }
BkTurnGeometry BkSheetGetTurnGeometry(float, uint32_t, uint32_t) { return {}; }
float BkShadeGetAlpha(float) { return 0; }
int32_t BkTocPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
// Zero is also what booktoc.cpp answers when a half has no list.
FrameId BkTocPageGetList(FrameId) { return 0; }
int32_t BkTocEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkPageLeftProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
int32_t BkPageRightProc(const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }
