#include "ui/game/guild/guildstatus.h"

#include "engine/frame/frapi.h"

int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildHistoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
FrameId GuildHistoryGetEvents(FrameId) {
    return 0;
}
