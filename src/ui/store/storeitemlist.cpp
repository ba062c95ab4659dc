#include "ui/store/storeitemlist.h"

#include "engine/frame/frapi.h"

uint32_t StoreDisplayKey(uint32_t) {
    return 0;
}
int32_t StoreItemListSort(FrameId, FrameId) {
    return 0;
}
int32_t StoreItemListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreItemListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreItemTileProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreHoverHighlightProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
bool StoreItemListGetView(FrameId, StoreItemListView *) {
    return false;
}
