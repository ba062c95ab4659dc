/*
 * Opens, closes, restores and labels the game view's floating dialogs from one table, in which a
 * dialog's id is its row. A dialog is a child of the view frame with the code
 * GM_DIALOG_CHILD_FIRST plus its row, so being open means that child exists. DialogShow is the way
 * in for creation: it updates the shown preference, makes the frame, dresses it and restores its
 * placement. What dialogs report comes back through GmDialogChildNotify, which keeps the
 * preferences in step and passes news between dialogs, the party window, the compass and the trade
 * button.
 */
#include "ui/game/dialogs/gmdialog.h"

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "const/programmer/constkey.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/feat/featboard.h"
#include "ui/game/chat/gmannounce.h"
#include "ui/game/agents/gmcommander.h"
#include "ui/game/agents/gmcoreaction.h"
#include "ui/game/skills/gmdeck.h"
#include "ui/game/items/gmdye.h"
#include "ui/game/dialogs/gmfriends.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/dialogs/gmnpcdlg.h"
#include "ui/game/agents/gmpetcmd.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/missions/gmselmission.h"
#include "ui/game/skills/gmskcapture.h"
#include "ui/game/skills/gmskplace.h"
#include "ui/game/hud/gmstartmenu.h"
#include "ui/game/skills/gmsktome.h"
#include "ui/game/dialogs/gmstylist.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/dialogs/gmvote.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/inventory/invaux.h"
#include "ui/game/inventory/invsalvage.h"
#include "ui/game/inventory/invstorage.h"
#include "ui/game/pvpitem/pvpitemcreate.h"
#include "ui/game/score/scorecharttop.h"
#include "ui/game/inventory/invwindow.h"
#include "ui/game/map/mapwindow.h"
#include "ui/game/party/ptbattle.h"
#include "ui/game/party/ptminion.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/quest/questlog.h"
#include "ui/game/templates/templateswindows.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/game/autotourn/atnmain.h"
#include "ui/game/observe/obgameselect.h"

namespace {

// Short names for the table's columns; NT, NK, NI and NP mark a row without a title, hot key,
// start menu item or stored placement.
constexpr uint32_t S = 0x20;  // popup
constexpr uint32_t NT = DLG_TITLE_NONE;
constexpr uint32_t NK = CONST_KEY_TERM;
constexpr uint32_t NI = DLG_START_ITEM_NONE;
constexpr uint32_t NP = DLG_PREF_NONE;

// Indexed by dialog id, so a row's place is part of its meaning: inserting or moving one shifts
// child codes and the ROW_ constants below. The columns are procedure, name, skin flags, frame
// style, flags, title, hot key, start item and preference. Rows may share a preference, as the two
// TempltLoad rows share 85 and with it their stored placement.
constexpr FloatingDialogInfo FLOATING_DIALOGS[GM_DIALOG_ROWS] = {
    {GmAgentCommanderProc, u"AgentCommander0", 0x63, S, 0x1, NT, 220, NI, 51},
    {GmAgentCommanderProc, u"AgentCommander1", 0x63, S, 0x1, NT, 221, NI, 52},
    {GmAgentCommanderProc, u"AgentCommander2", 0x63, S, 0x1, NT, 222, NI, 53},
    {GmAgentCommanderProc, u"AgentCommander3", 0x63, S, 0x1, NT, 294, NI, 94},
    {GmAgentCommanderProc, u"AgentCommander4", 0x63, S, 0x1, NT, 295, NI, 95},
    {GmAgentCommanderProc, u"AgentCommander5", 0x63, S, 0x1, NT, 296, NI, 96},
    {GmAgentCommanderProc, u"AgentCommander6", 0x63, S, 0x1, NT, 297, NI, 97},
    {GmAnnouncementProc, u"Announcement", 0x59, S, 0, 823, NK, NI, NP},
    {AttribFrameProc, u"Attributes", 0x59, S, 0x1, 706, 138, 1, 54},
    {AtnMainProc, u"AutoTourn", 0x59, S, 0, NT, NK, NI, 55},
    {GmDeckBuilderProc, u"DeckBuilder", 0x59, S, 0x1, NT, 143, 2, 56},
    {GmDyeProc, u"Dye", 0x59, S, 0, 56399, NK, NI, 57},
    {FeatBoardProc, u"FeatBoard", 0x59, S, 0, NT, NK, NI, NP},
    {GmFriendsProc, u"Friends", 0x59, S, 0x1, 1343, 185, 4, 58},
    {GuildWndProc, u"Guild", 0x59, S, 0x1, 1344, 186, 5, 59},
    {GmStylistProc, u"HairStyle", 0x41, S, 0, 84433, NK, NI, 60},
    {GmHelpGuideProc, u"HelpGuide", 0x59, S, 0x1, 69097, 228, 6, 61},
    {InventoryProc, u"Inventory", 0x41, S, 0x1, NT, 139, 7, 62},
    {InvAccountProc, u"InvAccount", 0x41, S, 0, 795, NK, NI, 63},
    {InvAggregateProc, u"InvAggregate", 0x59, S, 0x1, 843, 184, 0, 64},
    {InvAuxiliaryProc, u"InvAuxiliary", 0x41, 0x00, 0x20, 802, NK, NI, 65},
    {InvEquipSetProc, u"InvEquipSet", 0x41, S, 0, 1161, NK, NI, NP},
    {InvUpgradeProc, u"InvUpgrade", 0x41, 0x30, 0, 39909, NK, NI, 91},
    {MapWindowProc, u"MapWindow", 0x59, S, 0x1, NT, 182, 9, 66},
    {GmMercenaryRosterProc, u"MercenaryRoster", 0x41, S, 0, 93655, NK, NI, NP},
    {GmNpcDialogProc, u"NPCInteract", 0x01, S, 0, NT, NK, NI, NP},
    {ObGameSelectProc, u"ObserveSelect", 0x59, S, 0x1, 827, 194, 10, 68},
    {PartyBattleProc, u"PartyBattle", 0x59, S, 0, NT, NK, NI, 71},
    {PartyMinionsProc, u"PartyMinions", 0x59, S, 0x3, 88052, 253, NI, 93},
    {PtSearchProc, u"PartySearch", 0x59, S, 0x1, 52266, 191, 14, 73},
    {GmPetCommanderProc, u"PetCommanderPlayer", 0x63, S, 0, NT, 223, NI, 74},
    {GmPetCommanderProc, u"PetCommanderHero0", 0x63, S, 0, NT, 224, NI, 75},
    {GmPetCommanderProc, u"PetCommanderHero1", 0x63, S, 0, NT, 225, NI, 76},
    {GmPetCommanderProc, u"PetCommanderHero2", 0x63, S, 0, NT, 226, NI, 77},
    {GmPetCommanderProc, u"PetCommanderHero3", 0x63, S, 0, NT, 254, NI, 98},
    {GmPetCommanderProc, u"PetCommanderHero4", 0x63, S, 0, NT, 255, NI, 99},
    {GmPetCommanderProc, u"PetCommanderHero5", 0x63, S, 0, NT, 256, NI, 100},
    {GmPetCommanderProc, u"PetCommanderHero6", 0x63, S, 0, NT, 257, NI, 101},
    {PvpItemCreateProc, u"PvpItemCreate", 0x59, S, 0, 50515, 218, NI, 78},
    {QuestLogProc, u"Quest", 0x59, S, 0x1, 1116, 142, 15, 79},
    {SalvageProc, u"Salvage", 0x41, 0x30, 0, 38526, NK, NI, 80},
    {ScoreChart, u"ScoreChart", 0x59, S, 0x1, 1151, 189, 16, 81},
    {GmSelMissionProc, u"SelectMission", 0x59, S, 0, 836, NK, NI, 83},
    {GmSkillCaptureProc, u"DlgSkillCapture", 0x59, S, 0, 860, NK, NI, NP},
    {GmSkillPlaceProc, u"DlgSkillPlace", 0x01, S, 0, NT, NK, NI, NP},
    {GmSkillTomeProc, u"SkillTome", 0x59, S, 0, NT, NK, NI, 84},
    {TemplatesCodeProc, u"TempltCodeEquip", 0x41, S, 0, 50525, 209, NI, NP},
    {TemplatesCodeProc, u"TempltCodeSkill", 0x41, S, 0, 50526, 210, NI, NP},
    {TemplatesLoadProc, u"TempltLoadEquip", 0x59, S, 0, 50525, 209, NI, 85},
    {TemplatesLoadProc, u"TempltLoadSkill", 0x59, S, 0, 50526, 210, NI, 85},
    {TemplatesManageProc, u"TempltManage", 0x59, S, 0, 54203, 211, NI, 87},
    {TemplatesSaveProc, u"TempltSaveEquip", 0x59, S, 0, 50530, 212, NI, 88},
    {TemplatesSaveProc, u"TempltSaveSkill", 0x59, S, 0, 50531, 213, NI, 89},
    {GmTradeProc, u"DlgTrade", 0x41, S, 0, NT, NK, NI, 90},
    {VnFrameProc, u"Vendor", 0x59, S, 0, NT, NK, NI, NP},
    {VnFrameProc, u"NPCInteract", 0x41, S, 0, NT, NK, NI, NP},
    {GmVoteProc, u"Vote", 0x00, 0x30, 0, NT, NK, NI, NP},
};

constexpr uint32_t NPC_DIALOG_ROWS[] = {DLG_NPC_INTERACT, DLG_VENDOR_SERVICE};

constexpr int32_t CHILD_TRADE_BUTTON = 112;
constexpr uint32_t ALLEGIANCE_FOE = 3;
constexpr uint32_t MSG_CHAT_CLOSE_INPUT = 70;

// Child notifications of the dialogs (2 and 3 are the frame system's
// "created" and "destroying").
constexpr int32_t NOTIFY_CLOSE = FRAME_NOTIFY_CLOSE;
constexpr int32_t NOTIFY_CREATED = FRAME_NOTIFY_CREATED;
constexpr int32_t NOTIFY_DESTROYING = FRAME_NOTIFY_DESTROYING;
// Codes 6 to 10 depend on the sender: 7 is a spawn request from a party window, a request to drop
// the aggregate window from the inventory, and from the trade dialog the cue to open the inventory
// beside it.
constexpr int32_t NOTIFY_6 = 6;
constexpr int32_t NOTIFY_7 = 7;
constexpr int32_t NOTIFY_8 = 8;
constexpr int32_t NOTIFY_9 = 9;
constexpr int32_t NOTIFY_10 = 10;

// Positions in FLOATING_DIALOGS counted from 0: seven commanders at 0 to 6 and twelve more rows
// put InvAggregate at 19. These constants have to move with the table.
constexpr uint32_t ROW_INV_AGGREGATE = 19;
constexpr uint32_t ROW_INV_EQUIP_SET = 21;
constexpr uint32_t ROW_MAP_WINDOW = 23;
constexpr uint32_t ROW_PVP_ITEM = 38;
constexpr uint32_t ROW_SELECT_MISSION = 42;
// Has to equal the preference column of the InvAggregate row, since it is used without a table
// lookup.
constexpr uint32_t PREF_INV_AGGREGATE = 64;

int32_t ChildCode(uint32_t dialog) {
    return int32_t(GM_DIALOG_CHILD_FIRST + dialog);
}

// Title ids from DLG_TITLE_NONE up count as no title and leave the frame's title as it is.
void SetTitle(FrameId dialogFrame, const FloatingDialogInfo &info) {
    if (info.title < DLG_TITLE_NONE)
        FrameSetTitle(dialogFrame, TextEncodeId(info.title));
}

// An unmapped hot key leaves the label as it was.
void SetHotKeyLabel(FrameId dialogFrame, const FloatingDialogInfo &info) {
    if (info.hotKey == CONST_KEY_TERM)
        return;
    uint32_t enumIndex = 0, osKey = 0;
    if (FrameKeyFindOsKey(info.hotKey, &enumIndex, &osKey))
        FrameSetTitleHotkey(dialogFrame, ConstKeyGetName(osKey));
}

}  // namespace

const FloatingDialogInfo &DialogGetInfo(uint32_t dialog) {
    ASSERTMSG(dialog < GM_DIALOG_ROWS, "dialog < DIALOGS");
    return FLOATING_DIALOGS[dialog];
}

// Answers 0 when the dialog is not open, which callers here use as the test for open.
FrameId DialogGetFrame(FrameId frame, uint32_t dialog) {
    ASSERTMSG(dialog < GM_DIALOG_ROWS, "dialog < DIALOGS");
    return FrameGetChild(frame, ChildCode(dialog));
}

// With show 0 it destroys an open dialog; otherwise it activates an open one, or replaces it when
// a param is given, since the parameter reaches a dialog at creation. The answer is the dialog's
// frame, or 0 when it was closed or could not be created.
FrameId DialogShow(FrameId frame, uint32_t dialog, uint32_t show, uintptr_t param) {
    const FloatingDialogInfo &info = DialogGetInfo(dialog);
    const bool mirrored = (info.flags & DLG_FLAG_PREF_OPEN) != 0;
    // The preference follows the request before the frame is looked at, so asking to close a
    // dialog that is not open still clears it.
    if (mirrored)
        PrefSetWindowShown(info.pref, show != 0);
    const int32_t code = ChildCode(dialog);
    if (const FrameId open = FrameGetChild(frame, code)) {
        if (!show) {
            FrameDestroy(open);
            return 0;
        }
        if (!param) {
            FrameActivate(open);
            return open;
        }
        FrameDestroy(open);
        // Its loss cleared the bit; the new window keeps it.
        if (mirrored)
            PrefSetWindowShown(info.pref, true);
    } else if (!show) {
        return 0;
    }
    const FrameId created = FrameCreate(frame, info.style, code, info.proc, param, info.name);
    if (!created)
        return 0;
    // The view may be hiding this child code at the moment; a dialog opened meanwhile starts
    // hidden too.
    if (GmViewGetState()->hidden[code])
        FrameShow(created, 0);
    FramePushClass(created, UiCtlDlgProc, info.skinFlags);
    SetTitle(created, info);
    SetHotKeyLabel(created, info);
    FrameSetForm(frame, u"GmView-Dialog");
    if (info.pref < DLG_PREF_NONE)
        DialogRestorePlacement(created, (info.skinFlags & DLG_SKIN_KEEP_WIDTH) != 0,
                               (info.skinFlags & DLG_SKIN_KEEP_HEIGHT) != 0, info.pref);
    return created;
}

void DialogToggle(FrameId frame, uint32_t dialog, uintptr_t param) {
    DialogShow(frame, dialog, DialogGetFrame(frame, dialog) ? 0 : 1, param);
}

// Clears the preference of a flagged row even when its window is not open, then destroys whichever
// of the two windows exist.
void DialogCloseNpcInteract(FrameId frame) {
    for (uint32_t row : NPC_DIALOG_ROWS) {
        const FloatingDialogInfo &info = DialogGetInfo(row);
        if (info.flags & DLG_FLAG_PREF_OPEN)
            PrefSetWindowShown(info.pref, false);
        if (const FrameId open = DialogGetFrame(frame, row))
            FrameDestroy(open);
    }
}

// Leaves an open trade standing. The other dialogs go through FrameClose, whereas
// DialogCloseNpcInteract destroys outright; a close notification coming back ends in DialogShow
// with show 0.
void DialogCloseAll(FrameId frame) {
    for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row) {
        if (row == DLG_TRADE)
            continue;
        if (const FrameId open = DialogGetFrame(frame, row))
            FrameClose(open);
    }
    if (const FrameId chat = FrameGetChild(frame, GM_CHILD_CHAT))
        FrameSendMsg(chat, MSG_CHAT_CLOSE_INPUT, nullptr, nullptr);
}

// The stored record is built from the frame's current position and written under the given
// preference id; DialogRestorePlacement reads it back.
void DialogSavePlacement(FrameId dialogFrame, uint32_t pref) {
    FramePosition position;
    FrameGetPosition(dialogFrame, &position);
    PrefWindow window;
    PrefWindowFromPlacement(pref, position, &window);
    PrefSetWindow(pref, window);
}

void DialogRestorePlacement(FrameId dialogFrame, bool keepWidth, bool keepHeight, uint32_t pref) {
    PrefWindow window;
    PrefGetWindow(pref, &window);
    FramePosition position;
    PrefWindowToPlacement(window, &position);
    FrameSetPosition(dialogFrame, &position);
    // Dimensions not kept are set to 0 after the stored placement is applied, so the reset has the
    // last word.
    if (!keepWidth)
        FrameSetWidth(dialogFrame, 0);
    if (!keepHeight)
        FrameSetHeight(dialogFrame, 0);
}

// Reopens what was left open: a row has to be mirrored in the preferences, be marked shown there
// and either have an available start menu item or, lacking an item, carry DLG_FLAG_RESTORE_ALWAYS.
void GmDialogRestoreAtStart(FrameId frame) {
    for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row) {
        const FloatingDialogInfo &info = FLOATING_DIALOGS[row];
        if (!(info.flags & DLG_FLAG_PREF_OPEN))
            continue;
        const bool hasItem = info.startItem != DLG_START_ITEM_NONE;
        if (!hasItem && !(info.flags & DLG_FLAG_RESTORE_ALWAYS))
            continue;
        if (!PrefGetWindowShown(info.pref))
            continue;
        // An unavailable item skips the dialog without clearing its preference, so a later start
        // can still open it. Inventory, for one, waits on item 7.
        if (!hasItem || GmStartMenuItemIsAvailable(info.startItem))
            DialogShow(frame, row, 1, 0);
    }
}

// Fetches titles and key names afresh for open dialogs; closed ones get theirs when DialogShow
// creates them.
void GmDialogRelabel(FrameId frame) {
    for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row) {
        const FrameId open = DialogGetFrame(frame, row);
        if (!open)
            continue;
        SetTitle(open, FLOATING_DIALOGS[row]);
        SetHotKeyLabel(open, FLOATING_DIALOGS[row]);
    }
}

// A trade being destroyed counts as not busy, so the button can return while the dialog is still
// going away. busy starts at 0, which stands if the trade dialog writes nothing.
uint32_t GmDialogTradeBusy(FrameId frame) {
    const FrameId trade = DialogGetFrame(frame, DLG_TRADE);
    if (!trade || FrameIsDestroying(trade))
        return 0;
    uint32_t busy = 0;
    FrameSendMsg(trade, GM_TRADE_MSG_BUSY, nullptr, &busy);
    return busy;
}

void GmDialogUpdateTradeButton(FrameId frame, uint32_t target) {
    if (!FrameGetChild(frame, CHILD_TRADE_BUTTON))
        return;
    // The order matters: the agent has to be known as a character before the AvChar calls read it.
    // The player's own agent and foes get no button.
    bool shown = target && AvGetAgentDef(target) == GM_AGENT_CHARACTER && AvCharIsPlayer(target) &&
                 target != CharCliAgentGetControlled() && AvCharGetAllegiance(target) != ALLEGIANCE_FOE;
    if (shown)
        shown = GmDialogTradeBusy(frame) == 0;
    GmViewHudSetShown(frame, CHILD_TRADE_BUTTON, shown, GM_SHOW_TYPE_VIEW);
}

// Answers true when the notification was for the dialogs, even if nothing had to be done, and
// false for child codes outside the table that are not the party cases below.
bool GmDialogChildNotify(FrameId frame, const FrameMsgNotify &notify) {
    const int32_t code = notify.childCode;
    // The party window's notification 8 carries the server's mission lists.
    if (code == CONTROL_PARTY_MAIN && notify.notifyCode == NOTIFY_8) {
        // Nothing is opened under a view that is ending, but the notification still counts as
        // taken.
        if (FrameIsDestroying(frame))
            return true;
        // param1 carries an address. It goes on as the create param, and a non-zero param makes
        // DialogShow replace an open mission dialog instead of just activating it, so newer lists
        // are shown.
        const auto *lists = reinterpret_cast<const GmSelMissionCreate *>(notify.param1);
        if (GmSelMissionListValid(lists))
            DialogShow(frame, ROW_SELECT_MISSION, 1, uintptr_t(notify.param1));
        return true;
    }
    // A party window's spawn button opens another on the same party, placed
    // over the button.
    if ((code == CONTROL_PARTY_MAIN || code == CONTROL_PARTY_SPAWNED) && notify.notifyCode == NOTIFY_7) {
        if (FrameIsDestroying(frame))
            return true;
        const auto *spawn = reinterpret_cast<const PtShowParty *>(notify.param1);
        if (!spawn || !spawn->partyId) {
            LogMsgA(2, "Party window spawn without a party");
            return true;
        }
        // This window is not a table row: no preference is written and no placement restored for
        // it.
        if (const FrameId party = FrameCreate(frame, FRAME_STYLE_POPUP, CONTROL_PARTY_SPAWNED, PtFrameProc, 0, u"Party")) {
            // The rectangle's first two values give the origin and the party frame's own preferred
            // size the extent; which party to show follows by message.
            FrameSetRect(party, {spawn->rect[0], spawn->rect[1]}, FrameGetPreferredSize(party, 0, 0));
            FrameSendMsg(party, PT_MSG_SHOW_PARTY, spawn, nullptr);
        }
        return true;
    }
    if (code < ChildCode(0) || code >= ChildCode(GM_DIALOG_ROWS))
        return false;
    // The view's own end takes its dialogs with it: their preferences keep
    // what the player left open.
    if (FrameIsDestroying(frame))
        return true;
    const uint32_t row = uint32_t(code) - GM_DIALOG_CHILD_FIRST;
    const FloatingDialogInfo &info = FLOATING_DIALOGS[row];
    if (notify.notifyCode == NOTIFY_CLOSE) {
        DialogShow(frame, row, 0, 0);
        return true;
    }
    // While the view lives this is reached by whatever path a dialog is destroyed, so the
    // preference does not stay set for a window that is gone.
    if (notify.notifyCode == NOTIFY_DESTROYING && (info.flags & DLG_FLAG_PREF_OPEN))
        PrefSetWindowShown(info.pref, false);
    const auto data = reinterpret_cast<const void *>(notify.param1);
    switch (row) {
    case DLG_INVENTORY:
        if (notify.notifyCode == NOTIFY_7) {
            PrefSetWindowShown(PREF_INV_AGGREGATE, false);
            if (const FrameId aggregate = DialogGetFrame(frame, ROW_INV_AGGREGATE))
                FrameDestroy(aggregate);
        } else if (notify.notifyCode == NOTIFY_8) {
            // Here param1 is an address to write the answer to, 1 if the aggregate window is open;
            // null is skipped.
            if (uint32_t *out = reinterpret_cast<uint32_t *>(notify.param1))
                *out = DialogGetFrame(frame, ROW_INV_AGGREGATE) ? 1 : 0;
        } else if (notify.notifyCode == NOTIFY_9) {
            DialogToggle(frame, ROW_INV_EQUIP_SET, 0);
        } else if (notify.notifyCode == NOTIFY_10) {
            if (CharCliControlledHasPlayerFlag11() && GmViewGetState()->map == MISSION_MAP_OUTPOST)
                DialogToggle(frame, ROW_PVP_ITEM, 0);
        }
        break;
    case ROW_INV_AGGREGATE:
        // Lets the inventory follow the aggregate window: 70 when it appears, 71 when it goes.
        if (notify.notifyCode == NOTIFY_CREATED || notify.notifyCode == NOTIFY_DESTROYING)
            if (const FrameId inventory = DialogGetFrame(frame, DLG_INVENTORY))
                FrameSendMsg(inventory, notify.notifyCode == NOTIFY_CREATED ? 70 : 71, nullptr, nullptr);
        break;
    case ROW_MAP_WINDOW:
        if (notify.notifyCode == NOTIFY_6)
            if (const FrameId compass = FrameGetChild(frame, GM_CHILD_COMPASS))
                FrameSendMsg(compass, 71, data, nullptr);
        break;
    case ROW_SELECT_MISSION:
        if (const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN)) {
            if (notify.notifyCode == NOTIFY_DESTROYING) {
                FrameSendMsg(party, 73, nullptr, nullptr);
            } else if (notify.notifyCode == NOTIFY_6) {
                // A local array, so the party window has to read both words during the send.
                const uint32_t words[2] = {uint32_t(notify.param1), uint32_t(notify.param2)};
                FrameSendMsg(party, 71, words, nullptr);
            }
        }
        break;
    case DLG_TRADE:
        if (notify.notifyCode == NOTIFY_DESTROYING) {
            GmDialogUpdateTradeButton(frame, AvSelectGetTarget());
        } else if (notify.notifyCode == NOTIFY_6) {
            GmViewGetState()->lastTradeMs = TimeGetMs();
        } else if (notify.notifyCode == NOTIFY_7) {
            DialogShow(frame, DLG_INVENTORY, 1, 0);
            // Has to follow DialogShow, which sets the form to GmView-Dialog when it creates the
            // inventory.
            FrameSetForm(frame, u"GmView-Trade");
            GmViewHudSetShown(frame, CHILD_TRADE_BUTTON, false, GM_SHOW_TYPE_VIEW);
        }
        break;
    default:
        break;
    }
    return true;
}
