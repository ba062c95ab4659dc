#include "ui/game/guild/guildmember.h"

#include "engine/frame/frapi.h"

int32_t GuildMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
