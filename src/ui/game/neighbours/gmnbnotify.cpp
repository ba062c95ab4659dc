#include "ui/game/neighbours/gmnbnotify.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {

uint32_t s_partyKind = 1;

}  // namespace

int32_t GmNbNotifyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("Notify create(0x%x)", unsigned(FrameGetChildCode(hdr->frameId)));
    else if ((hdr->msgId >= 70 && hdr->msgId <= 77) || hdr->msgId >= 0x10000000)
        NbRecord("Notify msg(0x%x, 0x%x)", unsigned(FrameGetChildCode(hdr->frameId)), hdr->msgId);
    return FrameDefProc(hdr, msg, out);
}

void GmNbSkinApply(FrameId frame, const char *kind, uint32_t classFlags) {
    NbRecord("SkinApply(0x%x, %s, 0x%x)", unsigned(FrameGetChildCode(frame)), kind, classFlags);
}
void GmNbErrorTextSet(FrameId, uint32_t textStyle, uint32_t colour, const char16_t *) {
    NbRecord("ErrorTextSet(%u, 0x%x)", textStyle, colour);
}
FrameId GmNbMsgBoxCreate(FrameId parent, int32_t code, const char16_t *, uint32_t style) {
    NbRecord("MsgBoxCreate(%d, 0x%x)", code, style);
    return FrameCreate(parent, 0, code, GmNbNotifyProc, 0, nullptr);
}
void GmNbHeroAttribNotice(uint32_t hero) {
    NbRecord("HeroAttribNotice(%u)", hero);
}
void GmNbUiTipClose(uint32_t tip) {
    NbRecord("UiTipClose(%u)", tip);
}
void GmNbFriendNoteRecent(uint32_t player, uint32_t kind) {
    NbRecord("FriendNoteRecent(%u, %u)", player, kind);
}
void GmNbAvSetOption(uint32_t option, uint32_t value) {
    NbRecord("AvSetOption(%u, %u)", option, value);
}
void GmNbDialogSavePlacement(FrameId, const void *) {
    NbRecord("DialogSavePlacement");
}

bool GmNbPlayerPartyKind(uint32_t, uint32_t *kind) {
    *kind = s_partyKind;
    return s_partyKind != 0;
}
void GmNbSetPlayerPartyKind(uint32_t kind) {
    s_partyKind = kind;
}

