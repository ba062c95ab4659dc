#include "ui/game/agenttext/atbase.h"

#include "engine/frame/frapi.h"

AtBase::AtBase(FrameId frame) : m_frame(frame) {}
AtBase::~AtBase() = default;
void AtBase::Layout() {}
bool AtBase::ProjectAnchor() {
    return false;
}
void AtBase::SetRect(float, float) {}
void AtBase::ApplyPosition() {}
void AtBase::Hide() {}
void AtBase::Show() {}

void AtBaseAttach(const FrameMsgHdr *hdr, AtBase *obj) {
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
}
AtBase *AtBaseFind(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<AtBase *>(*hdr->param) : nullptr;
}
void AtBaseDestroy(const FrameMsgHdr *hdr) {
    delete AtBaseFind(hdr);
    if (hdr->param)
        *hdr->param = 0;
}
int32_t AtBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
void AtBasePaintPlate(FrameId, uint32_t, float, float) {}
void AtBaseInitialize() {}
void AtBaseShutdown() {}
void AtInitialize() {}
void AtShutdown() {}
void AtGetViewSize(FrameId, float *w, float *h) {
    *w = *h = 0;
}
