#include "ui/store/storecheckout.h"

#include "engine/frame/frapi.h"

int32_t StoreCountryCompare(const char16_t *, const char *, const char16_t *, const char *) {
    return 0;
}
bool StoreCardStartBeforeExpiry(uint32_t, uint32_t, uint32_t, uint32_t) {
    return false;
}
int32_t StoreCheckoutProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreCardFormProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreBillingFormProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
