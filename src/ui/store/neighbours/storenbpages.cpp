/*
 * Five page procedures differ only in the name they hand to RecordedPage, which writes the records
 * and answers the page messages. The name starts each record and so tells the pages apart.
 */
#include "ui/store/neighbours/storenbpages.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {

int32_t RecordedPage(const char *name, const FrameMsgHdr *hdr, const void *msg, void *out) {
    // There is no return after this record, so creation goes on to FrameDefProc as well.
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("%s create(%d)", name, FrameGetChildCode(hdr->frameId));
    if (hdr->msgId >= 70 && hdr->msgId <= 73) {
        // 73 carries a value; the others a record pointer (not read here).
        if (hdr->msgId == 73)
            NbRecord("%s msg(73, %d)", name, int(reinterpret_cast<intptr_t>(msg)));
        else
            NbRecord("%s msg(%u)", name, hdr->msgId);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t StoreCreateLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RecordedPage("CreateLogin", hdr, msg, out);
}
int32_t StoreCreateNewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RecordedPage("CreateNew", hdr, msg, out);
}
int32_t StorePhonePaymentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RecordedPage("PhonePayment", hdr, msg, out);
}
int32_t StorePromoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RecordedPage("Promo", hdr, msg, out);
}
int32_t StoreStartPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RecordedPage("StartPage", hdr, msg, out);
}
