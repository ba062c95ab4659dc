// Invitations of the guild window: the incoming-invitation list of one kind
// (alliance, guest or membership), its rows, and the invite editor, the name
// field with a "+" button that sends an invitation of one kind for its gold.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct GuildInvite;

// Invitation kinds (GUILD_INVITE_ALLIANCE, _GUEST, _MEMBER) are those of the
// transaction manager.

// One invite kind of the editor.
struct GuildInviteDef {
    uint32_t inviteType;
    uint32_t goldCost;
    uint32_t noGoldText;
    uint32_t maxChars;
    uint32_t hintText;  // 100298: none
    uint32_t transaction;
    uint32_t confirmText;
};
const GuildInviteDef *GuildInviteGetDef(uint32_t inviteType);  // null past the table

// Invite editor. Create param: the invite type (an unknown one is logged and
// builds nothing).
int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_INVITE_EDIT_BUTTON = 0;   // "BtnInvite"
inline constexpr int32_t GUILD_INVITE_EDIT_NAME = 1;     // "EditInvite"
inline constexpr int32_t GUILD_INVITE_EDIT_GOLD = 2;     // "Gold"
inline constexpr int32_t GUILD_INVITE_EDIT_MSGBOX = 3;   // not-enough-gold box
inline constexpr int32_t GUILD_INVITE_EDIT_CONFIRM = 4;  // confirmation dialog

// Incoming-invitation list. Create param: the invitation kind.
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_INVITATION_LIST_HEADER = 0;   // "TxtHeader"
inline constexpr int32_t GUILD_INVITATION_LIST_INVITES = 1;  // "ListInvites"
inline constexpr int32_t GUILD_INVITATION_LIST_ACCEPT = 2;   // "BtnAccept"
inline constexpr int32_t GUILD_INVITATION_LIST_DECLINE = 3;  // "BtnDecline"

// The list's frame list (inside its scroll view), whose items are the rows
// with child code = invitation index.
FrameId GuildInvitationListGetRows(FrameId list);

// Invitation row. Create param: const GuildInvite *. Class messages 70
// (deselected) and 71 (selected); notifies its parent 7 on a press, 8 on a
// double press.
int32_t GuildInvitationProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t GUILD_INVITATION_MSG_DESELECTED = 70;
inline constexpr uint32_t GUILD_INVITATION_MSG_SELECTED = 71;
inline constexpr int32_t GUILD_INVITATION_GUILD = 0;    // "TxtGuild"
inline constexpr int32_t GUILD_INVITATION_INVITER = 1;  // "TxtInviter"
inline constexpr int32_t GUILD_INVITATION_TIME = 2;     // "TxtTime", guest invitations only
inline constexpr int32_t GUILD_INVITATION_SELECT = 3;   // "Select"

// Time left of a guest invitation at `nowMs` (TimeGetMs): whole hours
// rounded up from 60 minutes on (*hours true), else minutes.
struct GuildInviteTimeLeft {
    bool hours;
    uint32_t count;
};
GuildInviteTimeLeft GuildInviteGetTimeLeft(const GuildInvite &invite, uint32_t nowMs);
