// The floating-dialog registry: the game view's 57 floating dialogs, each a
// child of the view with code row + 18. Opening, closing, toggling,
// restoring at start, re-labelling and saving placement go through it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_DIALOG_ROWS = 57;
inline constexpr uint32_t GM_DIALOG_CHILD_FIRST = 18;

// Rows other code names.
inline constexpr uint32_t DLG_AGENT_COMMANDERS = 7;  // rows 0-6: the commander slots
inline constexpr uint32_t DLG_HELP_GUIDE = 16;
inline constexpr uint32_t DLG_INVENTORY = 17;
inline constexpr uint32_t DLG_NPC_INTERACT = 25;
inline constexpr uint32_t DLG_PET_COMMANDER_PLAYER = 30;
inline constexpr uint32_t DLG_PET_COMMANDER_HERO = 31;  // 31-37
inline constexpr uint32_t DLG_TEMPLATES_FIRST = 46;     // template kind k is row 46 + k
inline constexpr uint32_t DLG_TEMPLATE_KINDS = 7;
inline constexpr uint32_t DLG_TEMPLATES_MANAGE = 50;
inline constexpr uint32_t DLG_TRADE = 53;
inline constexpr uint32_t DLG_VENDOR = 54;
inline constexpr uint32_t DLG_VENDOR_SERVICE = 55;

// Row flags.
inline constexpr uint32_t DLG_FLAG_PREF_OPEN = 0x1;      // the open state lives in the window preference
inline constexpr uint32_t DLG_FLAG_RESTORE_ALWAYS = 0x2;  // restored at start without a start-menu item

inline constexpr uint32_t DLG_TITLE_NONE = 100298;
inline constexpr uint32_t DLG_START_ITEM_NONE = 17;
inline constexpr uint32_t DLG_PREF_NONE = 102;
// Skin flags: keep the saved width, the saved height.
inline constexpr uint32_t DLG_SKIN_KEEP_WIDTH = 0x8;
inline constexpr uint32_t DLG_SKIN_KEEP_HEIGHT = 0x10;

// One row of the registry's table.
struct FloatingDialogInfo {
    FrameProc proc;
    const char16_t *name;  // frame name; "GmView-Dialog" places the window by it
    uint32_t skinFlags;
    uint32_t style;
    uint32_t flags;
    uint32_t title;      // DLG_TITLE_NONE: none
    uint32_t hotKey;     // CONST_KEY_TERM: none
    uint32_t startItem;  // DLG_START_ITEM_NONE: none
    uint32_t pref;       // DLG_PREF_NONE: none
};

const FloatingDialogInfo &DialogGetInfo(uint32_t dialog);

FrameId DialogShow(FrameId frame, uint32_t dialog, uint32_t show, uintptr_t param);
void DialogToggle(FrameId frame, uint32_t dialog, uintptr_t param);
FrameId DialogGetFrame(FrameId frame, uint32_t dialog);
void DialogCloseNpcInteract(FrameId frame);
void DialogCloseAll(FrameId frame);
void DialogSavePlacement(FrameId dialogFrame, uint32_t pref);
void DialogRestorePlacement(FrameId dialogFrame, bool keepWidth, bool keepHeight, uint32_t pref);
// Opens the dialogs whose preferences say open (the view's creation).
void GmDialogRestoreAtStart(FrameId frame);
// Re-labels the open dialogs after a key remap.
void GmDialogRelabel(FrameId frame);
// A child notification reaching the game view; answers whether it came
// from a dialog.
bool GmDialogChildNotify(FrameId frame, const FrameMsgNotify &notify);
// The open trade window's answer to whether a trade is under way (its
// message 71); 0 when none is open.
uint32_t GmDialogTradeBusy(FrameId frame);
// Shows the trade button only when `target` is another player's character
// of allegiance other than 3 and an open trade window is not busy.
void GmDialogUpdateTradeButton(FrameId frame, uint32_t target);

// The view's notifications that open, close or feed dialogs; answers
// whether the code was one of them.
bool GmDialogNotify(FrameId frame, uint32_t code, const void *msg, void *out);
void GmDialogRegister(FrameId frame);
// Creates the party window (child 89) at the place of its form, or where
// the player saved it; 0 when it cannot be made.
FrameId GmDialogPartyWindowCreate(FrameId frame);
// Destroys the party window (child 89) and opens it anew, shown, for the
// party the player joined: the content follows the map and party.
void GmDialogPartyWindowRecreate(FrameId frame);

// 0x100001b5's record: is the template window of `kind` open.
struct GmDialogTemplateQuery {
    uint32_t kind;
    uint32_t *open;
};
