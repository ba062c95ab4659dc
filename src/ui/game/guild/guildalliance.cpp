#include "ui/game/guild/guildalliance.h"

#include "engine/frame/frapi.h"

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildAllianceListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
FrameId GuildAllianceListGetCategory(FrameId, uint32_t) {
    return 0;
}
int32_t GuildAllianceCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildAllianceMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
