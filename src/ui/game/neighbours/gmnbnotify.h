// Stand-ins, recorded with NbRecord, of the windows and services the game
// view's world notifications reach that are not built yet: the overlays,
// credits, quest-complete, book, score summary,
// message box, hint pop-up and queue items, UI tips, the
// skill list, party window, recent-friend list and the person
// notices.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Message 75 of the queue windows (notify text, hint queue, unlock blurbs,
// dialogue lines): one item with its procedure and data.
struct GmNbQueueItem {
    uint32_t flags;
    uint32_t key;
    FrameProc proc;
    const void *data;
};

// One procedure for every window of this area not built yet: records
// "Notify create(0x<code>)" and "Notify msg(0x<code>, 0x<msg>)" for
// messages 70..77 and notifications.
int32_t GmNbNotifyProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// A window skin of a kind ("dialog", "tip", "hint") with class flags.
void GmNbSkinApply(FrameId frame, const char *kind, uint32_t classFlags);
// The error line's text control: text style, colour and text.
void GmNbErrorTextSet(FrameId frame, uint32_t textStyle, uint32_t colour, const char16_t *codedText);
FrameId GmNbMsgBoxCreate(FrameId parent, int32_t code, const char16_t *codedText, uint32_t style);

void GmNbHeroAttribNotice(uint32_t hero);
void GmNbUiTipClose(uint32_t tip);
void GmNbFriendNoteRecent(uint32_t player, uint32_t kind);
// Agent-view and targeting options of the options window (17, 57-59).
void GmNbAvSetOption(uint32_t option, uint32_t value);
void GmNbDialogSavePlacement(FrameId frame, const void *data);

// A player's party record: whether it belongs to the player, and its kind.
bool GmNbPlayerPartyKind(uint32_t player, uint32_t *kind);
// Stand-in control: the kind every player's record reports (0: no record).
void GmNbSetPlayerPartyKind(uint32_t kind);

// The person notices of friends and guild members going on- and offline.
// They move to the person notices at integration.
