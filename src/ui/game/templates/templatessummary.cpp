#include "ui/game/templates/templatessummary.h"

#include "engine/frame/frapi.h"

uint32_t TemplatesSkillAttribOrder(const AccountTemplateDataSkill &, uint32_t[ACCOUNT_TEMPLATE_ATTRIBS]) {
    return 0;
}
void TemplatesSkillAttribText(const AccountTemplateDataSkill &, TArray<char16_t> *coded) {
    coded->Clear();
}
int32_t TemplatesSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t TemplatesSkillSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t TemplatesEquipSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t TemplatesTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
