// Stand-ins for the guild window's pages built elsewhere: status, alliance,
// incoming-invitation lists and the invite editor. Each is an empty frame.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: the invitation kind.
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: the invite type.
int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
