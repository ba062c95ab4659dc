#include "ui/store/storeprice.h"

#include "engine/frame/frapi.h"

const CodedString *StoreAmountText(TArray<char16_t> *buffer, float, uint32_t) {
    buffer->Clear();
    buffer->Add(0);
    return buffer->Ptr();
}
const CodedString *StorePriceFormat(TArray<char16_t> *buffer, const StorePriceRecord &) {
    buffer->Clear();
    buffer->Add(0);
    return buffer->Ptr();
}
int32_t StorePriceLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t StoreOrderTotalsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
