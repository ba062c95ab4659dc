#include "ui/game/neighbours/gmnbptroster.h"

#include <map>

#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/game/party/ptroster.h"

namespace {

std::map<uint32_t, uint32_t> s_classFlags;

int32_t RowProc(const char *kind, const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NbRecord("%s create(%d)", kind, FrameGetChildCode(hdr->frameId));
        break;
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            m->size[0] = m->maxWidth;
            m->size[1] = 20;
        }
        return 0;
    case PT_ROW_MSG_SELECT:
        if (msg) {
            const auto *s = static_cast<const PtSelection *>(msg);
            NbRecord("%s select(%u,%u,%u)", kind, s->memberType, s->selected, s->id);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t GmNbPtPlayerRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc("PlayerRow", hdr, msg, out);
}

int32_t GmNbPtPartyEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc("PartyEntry", hdr, msg, out);
}

int32_t GmNbPtAgentPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr->frameId, msg ? int32_t(*static_cast<const uintptr_t *>(msg)) : 0);
        break;
    case FRAME_MSG_ENABLE:
        NbRecord("Panel enable(%d,%d)", FrameGetUserData(hdr->frameId), FrameMsgValue(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            m->size[0] = m->maxWidth;
            m->size[1] = 20;
        }
        return 0;
    case 73:
        NbRecord("Panel highlight(%d,%d)", FrameGetUserData(hdr->frameId), FrameMsgValue(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmNbPtAgentPanelStyles(FrameId row) {
    uint32_t styles = FrameTestStyles(row, 0x1000) ? 0x469000 : 0x468000;
    if (FrameTestStyles(row, 0x2000))
        styles |= 0x100000;
    if (FrameTestStyles(row, 0x4000))
        styles |= 0x200000;
    return styles;
}

const char16_t *GmNbPtPartyGetName(uint32_t partyId) {
    NbRecord("PartyGetName(%u)", partyId);
    return TextEncodeId(1207);
}

uint32_t GmNbPtAgentClassFlags(uint32_t agentId) {
    const auto found = s_classFlags.find(agentId);
    return found == s_classFlags.end() ? 0 : found->second;
}

void GmNbPtSetAgentClassFlags(uint32_t agentId, uint32_t flags) {
    s_classFlags[agentId] = flags;
}

void GmNbPtRosterReset() {
    s_classFlags.clear();
}
