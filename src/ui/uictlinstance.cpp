#include "ui/uictlinstance.h"

#include "ui/neighbours/uinbctl.h"

void UiCtlInstanceDefault(const void *) {}

CUiCtlInstance *UiCtlInstancePtr(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    auto *ptr = reinterpret_cast<CUiCtlInstance *>(*hdr->param);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

int32_t UiCtlInstanceDefProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_SIZE: {
        FrameRect rect = static_cast<const FrameMsgSize *>(msg)->rect;
        Ptr(hdr)->m_layout.Apply(&rect);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize size = Ptr(hdr)->m_layout.Measure({m->maxWidth, m->maxHeight});
        if (size.w != 0 || size.h != 0) {
            m->size[0] = size.w;
            m->size[1] = size.h;
        }
        return result;
    }
    default:
        ASSERTMSG(hdr->param == nullptr || *hdr->param != 0, "hdr.param == NULL || *hdr.param != NULL");
        return FrameDefProc(hdr, msg, out);
    }
}
