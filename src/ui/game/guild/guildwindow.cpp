#include "ui/game/guild/guildwindow.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "ui/game/guild/guildroster.h"
#include "ui/game/guild/neighbours/guildnbpages.h"

namespace {
GuildContext *s_context;
constexpr GuildPageDef GUILD_PAGES_TABLE[GUILD_PAGES] = {
    {535, GuildRosterProc}, {536, GuildStatusPageProc}, {534, GuildInvitePageProc}, {533, GuildAlliancePageProc}};
}  // namespace

void GuildContextCreate() {
    if (s_context) {
        LogMsgA(2, "Guild context already exists");
        return;
    }
    s_context = new GuildContext{};
}
void GuildContextDestroy() {
    delete s_context;
    s_context = nullptr;
}
void GuildContextReset() {
    if (s_context)
        *s_context = GuildContext{};
}
GuildContext *GuildContextGet() {
    return s_context;
}
const GuildPageDef *GuildNavGetPages() {
    return GUILD_PAGES_TABLE;
}
int32_t GuildWndProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildNavProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t GuildInvitePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
bool GuildHallTravelAllowed() {
    return true;
}
bool GuildHallReturnShown() {
    return false;
}
