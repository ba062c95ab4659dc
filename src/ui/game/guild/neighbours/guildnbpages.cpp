/*
 * Passes every message of these four page procedures on to FrameDefProc, so the frames create no
 * children and make no use of their create parameter.
 */
#include "ui/game/guild/neighbours/guildnbpages.h"

#include "engine/frame/frapi.h"

int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
