#include "ui/game/templates/templateswindows.h"

#include "engine/frame/frapi.h"

int32_t TemplatesLoadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesSaveProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesManageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesRenameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

void TemplatesCodeMakeLink(uint32_t, const AccountTemplateDataSkill &, const AccountTemplateDataEquip &,
                           const char16_t *, TArray<char16_t> *link) {
    link->Clear();
}
