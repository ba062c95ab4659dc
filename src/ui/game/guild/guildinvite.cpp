#include "ui/game/guild/guildinvite.h"

#include "engine/frame/frapi.h"
#include "guild/cli/gucliapi.h"

const GuildInviteDef *GuildInviteGetDef(uint32_t) {
    return nullptr;
}
int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
FrameId GuildInvitationListGetRows(FrameId) {
    return 0;
}
int32_t GuildInvitationProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
GuildInviteTimeLeft GuildInviteGetTimeLeft(const GuildInvite &, uint32_t) {
    return {false, 0};
}
