/*
 * Shows received guild invitations of one kind with accept and decline buttons, and provides the
 * editor that sends new ones. A list fills itself from the client's invitations, then follows
 * broadcasts for additions, removals, rank changes and transaction results; its rows are keyed by
 * invitation id. Accepting or declining starts a transaction and stores the request id in the
 * row's user data, which locks the row until a result clears it. Guest invitations are accepted by
 * a travel broadcast instead. The editor checks the gold, asks for confirmation where its table
 * entry has a text for it, and then starts the transaction.
 */
#include "ui/game/guild/guildinvite.h"

#include <algorithm>
#include <cstring>

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlstat.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/guild/guildtransact.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/gmcli.h"
#include "ui/uidefs.h"

namespace {

// Stands for no text: the editor skips a hint or a confirmation with this id, and the list falls
// back to it as header for an unknown kind.
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_INVITER = 522;     // 7 inviter, 11 date
constexpr uint32_t TEXT_HOURS_LEFT = 519;  // 1 hours
constexpr uint32_t TEXT_MINUTES_LEFT = 520;
constexpr uint32_t TEXT_ACCEPT_GUEST = 518, TEXT_ACCEPT = 528, TEXT_DECLINE = 529;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26;
// Indexed by the list's kind, so the order has to follow the GUILD_INVITE_ values.
constexpr uint32_t HEADER_TEXT[GUILD_INVITE_KINDS] = {517, 530, 27727};

// A guest invitation lasts 480 minutes, which is 8 hours.
constexpr uint32_t GUEST_MINUTES = 480;
constexpr uint32_t MS_PER_MINUTE = 60000;
// The time left is shown in whole minutes at the finest, so a tick every half minute keeps the
// text close to the real value.
constexpr float TIME_TICK_SECONDS = 30;
constexpr int32_t TIMER_TIME = 0;

constexpr uint32_t STYLE_HEADER = 0xa0000;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr uint32_t STYLE_ROWS = 0x18000;
constexpr uint32_t STYLE_BUTTON = UI_CTL_BTN_STYLE_SKINNED;
constexpr uint32_t STYLE_ROW_TEXT = CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STYLE_ROW_TIME = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT;
constexpr uint32_t STYLE_EDIT = 9625600;
constexpr uint32_t STYLE_GOLD = 0x21000;
constexpr uint32_t STYLE_CONFIRM = 0x254030;
constexpr int32_t TEXT_STYLE_SMALL = 2;
constexpr uint32_t FONT_FLAGS_NO_WRAP = 16;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr int32_t SELECT_LAYER = -1;
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;

// The invite type is used directly as the index and the first field is not compared, so the
// entries have to stay in the order of the GUILD_INVITE_ values.
constexpr GuildInviteDef s_inviteDef[] = {
    {GUILD_INVITE_ALLIANCE, 1000, 28231, 32, TEXT_NONE, TRANSACTION_ALLIANCE_INVITE, 523},
    {GUILD_INVITE_GUEST, 100, 28232, 20, TEXT_NONE, TRANSACTION_GUEST_INVITE, 524},
    {GUILD_INVITE_MEMBER, 100, 28233, 20, TEXT_NONE, TRANSACTION_MEMBER_INVITE, 525},
};

// A create message points to the create parameter, not to the object itself, hence the extra
// dereference. Without a message the parameter reads as 0.
uintptr_t CreateParam(const void *msg) {
    return msg ? *static_cast<const uintptr_t *>(msg) : 0;
}

uint32_t CreateValue(const void *msg) {
    return uint32_t(CreateParam(msg));
}

const CodedString *DateText(uint32_t packed) {
    return ConstTimeFormatDate(OsTimeFromPacked(packed));
}

// A press message clicks a disabled button too; keys and double presses
// must not.
void PressIfEnabled(FrameId button) {
    if (button && FrameIsShown(button) && FrameIsEnabled(button))
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
}

void SetColor(FrameId text, uint32_t color) {
    if (text)
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

// ------------------------------------------------------------------ row

class CGuildInvitation : public CUiCtlInstance {
public:
    // Builds the row from the invitation passed as create parameter. Without one the row stays
    // empty: no children, no timer and no form.
    void OnCreate(const void *msg) override {
        const auto *invite = reinterpret_cast<const GuildInvite *>(CreateParam(msg));
        const FrameId id = ThisFrame();
        if (!invite) {
            LogMsgA(2, "Guild invitation row without an invitation");
            return;
        }
        // Only the id is kept, not the pointer. UpdateTime looks the invitation up again on each
        // tick and copes with it being gone.
        m_index = invite->inviteId;
        if (const FrameId guild = FrameCreate(id, STYLE_ROW_TEXT, GUILD_INVITATION_GUILD, CtlTextProc, 0, u"TxtGuild")) {
            CtlTextSetCodedText(guild, GuildTextGuildLine(invite->guildName, invite->guildTag));
            FrameSendMsg(guild, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(FONT_FLAGS_NO_WRAP)), nullptr);
        }
        if (const FrameId inviter =
                FrameCreate(id, STYLE_ROW_TEXT, GUILD_INVITATION_INVITER, CtlTextProc, 0, u"TxtInviter")) {
            // The arguments are pairs of parameter id and value, closed by TEXT_PARAM_NONE. The
            // literal is a temporary whose c_str() stays valid until the end of this statement, so
            // the call must not be split to keep that pointer.
            CtlTextSetCodedText(inviter,
                                TextEncode(TEXT_INVITER, TEXT_PARAM_STR1, GuildTextLiteral(invite->inviterName).c_str(),
                                           uint32_t(TEXT_PARAM_CODED1 + 1), DateText(GuildCliInviteDate(*invite)),
                                           TEXT_PARAM_NONE));
            FrameSetTextStyle(inviter, TEXT_STYLE_SMALL);
        }
        // Only guest invitations run out. The other kinds get neither the time text nor the timer.
        if (invite->kind == GUILD_INVITE_GUEST) {
            if (const FrameId time = FrameCreate(id, STYLE_ROW_TIME, GUILD_INVITATION_TIME, CtlTextProc, 0, u"TxtTime"))
                FrameSetTextStyle(time, TEXT_STYLE_SMALL);
            // Forced, because the remembered value starts as 0 minutes: an invitation that has
            // already run out would compare equal and its text would never be set.
            UpdateTime(true);
            FrameSetTimer(id, TIMER_TIME, TIME_TICK_SECONDS);
        }
        const FrameId select = FrameCreate(id, 0, GUILD_INVITATION_SELECT, GmCtlSelectionProc, 0, u"Select");
        FrameSetLayer(select, SELECT_LAYER);
        FrameSetForm(id, u"GuildInvitation");
    }

    // Sets the timer again after every update, so the display keeps running for as long as the row
    // exists.
    void OnTimer(const FrameMsgTimer *) override {
        UpdateTime(false);
        FrameSetTimer(ThisFrame(), TIMER_TIME, TIME_TICK_SECONDS);
    }

    // Only button 0 counts. The list reads code 8 as a double press and accepts the invitation; 7
    // is the plain press.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), m->flag ? 8 : 7, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(Child(GUILD_INVITATION_SELECT), GM_CTL_SELECTION_MSG_HOVER,
                     FrameMsgFromValue(CtlMsgArg(msg) ? 1 : 0), nullptr);
    }

    // Called from GuildInvitationProc when the frame list changes its selection. Only the guild
    // name changes colour; the highlight itself belongs to the selection child.
    void Select(bool selected) {
        SetColor(Child(GUILD_INVITATION_GUILD), selected ? COLOR_SELECTED : COLOR_NORMAL);
        FrameSendMsg(Child(GUILD_INVITATION_SELECT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(selected ? 1 : 0), nullptr);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Rows that are not guest invitations have no time child and leave here, as does a row whose
    // invitation has been removed.
    void UpdateTime(bool force) {
        const GuildInvite *invite = GuildCliInviteGet(m_index);
        const FrameId text = Child(GUILD_INVITATION_TIME);
        if (!invite || !text)
            return;
        const GuildInviteTimeLeft left = GuildInviteGetTimeLeft(*invite, TimeGetMs());
        // Both parts have to match, since the count alone is ambiguous: 2 may be hours or minutes.
        if (!force && left.hours == m_hours && left.count == m_count)
            return;
        m_hours = left.hours;
        m_count = left.count;
        CtlTextSetCodedText(text, TextEncode(m_hours ? TEXT_HOURS_LEFT : TEXT_MINUTES_LEFT, TEXT_PARAM_NUM1, m_count,
                                             TEXT_PARAM_NONE));
    }

    // The invitation id, which is also the row's item code in the list.
    uint32_t m_index = 0;
    // Together with m_count the value last shown, kept so that an unchanged text is not encoded
    // and set again.
    bool m_hours = false;
    uint32_t m_count = 0;
};

// ------------------------------------------------------------------ list

class CGuildInvitationList : public CUiCtlInstance {
public:
    // Creates the children first, then registers the broadcasts, fills the rows and finally sets
    // the buttons. Add needs the view to exist, and UpdateButtons needs all of them.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_kind = CreateValue(msg);
        if (const FrameId header =
                FrameCreate(id, STYLE_HEADER, GUILD_INVITATION_LIST_HEADER, UiCtlTextProc, 0, u"TxtHeader"))
            CtlTextSetCodedText(header, TextEncodeId(m_kind < GUILD_INVITE_KINDS ? HEADER_TEXT[m_kind] : TEXT_NONE));
        FrameCreate(id, STYLE_BUTTON, GUILD_INVITATION_LIST_ACCEPT, UiCtlBtnProc,
                    TextEncodeIdParam(m_kind == GUILD_INVITE_GUEST ? TEXT_ACCEPT_GUEST : TEXT_ACCEPT), u"BtnAccept");
        FrameCreate(id, STYLE_BUTTON, GUILD_INVITATION_LIST_DECLINE, UiCtlBtnProc, TextEncodeIdParam(TEXT_DECLINE),
                    u"BtnDecline");
        // A local whose address becomes the view's create parameter, so it is valid only until
        // OnCreate returns.
        const CtlViewChild page{STYLE_ROWS, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, GUILD_INVITATION_LIST_INVITES, UiCtlViewProc,
                                             reinterpret_cast<uintptr_t>(&page), u"ListInvites"))
            FramePushClass(view, UiCtlPanelProc, 0);
        // These are the four messages OnBroadcast handles; a new case there needs its id here too.
        for (uint32_t msgId : {UI_MSG_GUILD_INVITE_ADD, UI_MSG_GUILD_INVITE_REMOVE, UI_MSG_GUILD_RANK,
                               UI_MSG_GUILD_TRANSACTION_RESULT})
            FrameRegisterMsg(id, msgId);
        // The walk covers invitations of every kind, and Add drops those that do not belong to
        // this list.
        uint32_t cursor = 0;
        while (const GuildInvite *invite = GuildCliInviteNext(&cursor))
            Add(invite);
        UpdateButtons();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GUILD_INVITATION_LIST_INVITES:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
                // The frame list wraps a row's notification in its own: param1 points to the
                // message the row sent, whose code 8 comes from CGuildInvitation::OnMouseDown.
                const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
                if (item && item->notifyCode == 8)
                    PressIfEnabled(Child(GUILD_INVITATION_LIST_ACCEPT));
            } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED ||
                       n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The buttons depend on the selected row, so they are worked out again whenever
                // the selection changes or is cleared.
                UpdateButtons();
            }
            return;
        case GUILD_INVITATION_LIST_ACCEPT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Accept();
            return;
        case GUILD_INVITATION_LIST_DECLINE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Decline();
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        // Fallback placement while no form is bound.
        if (m_formBound)
            return;
        const float w = size->width, h = size->height;
        const FrameId header = Child(GUILD_INVITATION_LIST_HEADER);
        // The y axis runs upward: with a height of 200 and a header of 20, the header starts at
        // 180 and the view fills 0 to 180. A frame lower than its header gives the view height 0,
        // not a negative one.
        const float headerH = header ? FrameGetPreferredSize(header, w, 0).h : 0;
        if (header)
            FrameSetRect(header, {0, h - headerH}, {w, headerH});
        if (const FrameId view = Child(GUILD_INVITATION_LIST_INVITES))
            FrameSetRect(view, {0, 0}, {w, std::max(0.0f, h - headerH)});
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_GUILD_INVITE_ADD:
            // An addition carries the address of the invitation, while a removal carries just its
            // id.
            if (msg)
                if (const auto *invite = reinterpret_cast<const GuildInvite *>(*static_cast<const uintptr_t *>(msg)))
                    Add(invite);
            return;
        case UI_MSG_GUILD_INVITE_REMOVE:
            if (msg && Rows())
                if (const FrameId row = CtlFrameListGetItemFrameId(Rows(), int32_t(*static_cast<const uint32_t *>(msg))))
                    FrameDestroy(row);
            // Runs even if no row was found: the destroyed row may have been the selected one, and
            // then both buttons have to be disabled.
            UpdateButtons();
            return;
        // The rank decides whether the alliance buttons are shown at all.
        case UI_MSG_GUILD_RANK:
            UpdateButtons();
            return;
        case UI_MSG_GUILD_TRANSACTION_RESULT:
            if (msg)
                Result(*static_cast<const GuildTransactionResult *>(msg));
            return;
        default:
            return;
        }
    }

    // The rows live in the view's page, not in the view itself. The result is 0 when the view was
    // not created.
    FrameId Rows() const {
        const FrameId view = Child(GUILD_INVITATION_LIST_INVITES);
        return view ? CtlViewGetPage(view) : 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void Add(const GuildInvite *invite) {
        const FrameId rows = Rows();
        if (invite->kind != m_kind || !rows)
            return;
        // The id is the only key for finding a row again, so a second row with the same id must
        // not be added.
        if (CtlFrameListGetItemFrameId(rows, int32_t(invite->inviteId))) {
            LogMsgA(2, "Guild invitation %u listed twice", invite->inviteId);
            return;
        }
        CtlFrameListAddItem(rows, 0, int32_t(invite->inviteId), GuildInvitationProc,
                            reinterpret_cast<uintptr_t>(invite));
    }

    // The selected row; invitation index 0 is a real invitation, so the
    // selection is told apart by the list, not by the index.
    FrameId Selected(uint32_t *index) const {
        // Returns 0 and leaves index untouched when nothing is selected. It can also return 0 for
        // a selected code without a row, so callers test the frame first.
        const FrameId rows = Rows();
        int32_t code = 0;
        if (!rows || !CtlFrameListGetSelection(rows, &code))
            return 0;
        *index = uint32_t(code);
        return CtlFrameListGetItemFrameId(rows, code);
    }

    // Two separate decisions: the kind and the player's rights say which buttons are shown, the
    // selected row and running requests say which can be pressed. Call it after any change to one
    // of these.
    void UpdateButtons() {
        const uint32_t rank = GuildCliGetPlayerRank();
        bool showAccept = false, showDecline = false;
        switch (m_kind) {
        // Only the highest rank may answer for the guild. Guest invitations cannot be declined,
        // and an unknown kind shows no button.
        case GUILD_INVITE_ALLIANCE: showAccept = showDecline = rank == GUILD_RANKS - 1; break;
        case GUILD_INVITE_GUEST: showAccept = GuildHallTravelAllowed(); break;
        case GUILD_INVITE_MEMBER: showAccept = showDecline = true; break;
        default: break;
        }
        uint32_t index = 0;
        const FrameId row = Selected(&index);
        // A row's user data holds the id of the request running for it; 0 means it is free.
        const bool free = row && FrameGetUserData(row) == 0;
        if (const FrameId accept = Child(GUILD_INVITATION_LIST_ACCEPT)) {
            FrameShow(accept, showAccept ? 1 : 0);
            // One accept may run at a time in the whole list, whereas a decline blocks only its
            // own row. While an accept runs for one invitation, another can be selected and
            // declined but not accepted.
            FrameEnable(accept, showAccept && free && !m_acceptTransactionId ? 1 : 0);
        }
        if (const FrameId decline = Child(GUILD_INVITATION_LIST_DECLINE)) {
            FrameShow(decline, showDecline ? 1 : 0);
            FrameEnable(decline, showDecline && free ? 1 : 0);
        }
        FrameSetForm(ThisFrame(), showDecline  ? u"GuildInvitationList-AcceptDecline"
                                  : showAccept ? u"GuildInvitationList-Accept"
                                               : u"GuildInvitationList");
        // From here on the form places the children and OnLayout leaves them alone.
        m_formBound = true;
    }

    void Accept() {
        // A click message reaches even a disabled button, so the disabled state alone would not
        // stop a second accept.
        if (m_acceptTransactionId) {
            LogMsgA(2, "Guild invitations: accept pressed while request %u runs", m_acceptTransactionId);
            return;
        }
        uint32_t index = 0;
        const FrameId row = Selected(&index);
        if (!row)
            return;
        const GuildInvite *invite = GuildCliInviteGet(index);
        if (!invite) {
            LogMsgA(2, "Guild invitations: selected invitation %u is gone", index);
            return;
        }
        // Accepting as a guest means travelling to the guild's hall: no transaction starts, so
        // neither the row nor the accept button is locked.
        if (invite->kind == GUILD_INVITE_GUEST) {
            if (const uint8_t *guid = GuildCliInviteGetGuildKey(index))
                FrameBroadcastMsg(UI_MSG_GUILD_HALL_TRAVEL, guid, nullptr);
            return;
        }
        const uint32_t type =
            invite->kind == GUILD_INVITE_MEMBER ? TRANSACTION_MEMBER_INVITE_ACCEPT : TRANSACTION_INVITE_ACCEPT;
        const uint32_t requestId = GuildTransactionStart(type, uintptr_t(index), invite->guildName);
        // An id of 0 would count as no request, both here and in the row's user data, and lock
        // nothing.
        m_acceptTransactionId = requestId;
        // The row was looked up before the transaction started, so it is checked again before
        // being marked.
        if (FrameIsValid(row))
            FrameSetUserData(row, int32_t(requestId));
        UpdateButtons();
    }

    // Works like Accept but marks only the row, so declines for several invitations can run side
    // by side.
    void Decline() {
        uint32_t index = 0;
        const FrameId row = Selected(&index);
        if (!row)
            return;
        const GuildInvite *invite = GuildCliInviteGet(index);
        if (!invite) {
            LogMsgA(2, "Guild invitations: selected invitation %u is gone", index);
            return;
        }
        const uint32_t type =
            invite->kind == GUILD_INVITE_MEMBER ? TRANSACTION_MEMBER_INVITE_DECLINE : TRANSACTION_INVITE_DECLINE;
        const uint32_t requestId = GuildTransactionStart(type, uintptr_t(index), invite->guildName);
        if (FrameIsValid(row))
            FrameSetUserData(row, int32_t(requestId));
        UpdateButtons();
    }

    // Releases whatever the finished request had locked. A result with code 0 or without a request
    // id changes nothing.
    void Result(const GuildTransactionResult &result) {
        if (result.code == 0 || result.requestId == 0)
            return;
        if (result.requestId == m_acceptTransactionId)
            m_acceptTransactionId = 0;
        const FrameId rows = Rows();
        // Goes through all rows, because the player may have selected another one since the
        // request started. A row destroyed meanwhile is simply not met.
        for (FrameId row = rows ? FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0) : 0; row;
             row = FrameGetRelation(rows, FRAME_RELATION_NEXT_CHILD, row))
            if (uint32_t(FrameGetUserData(row)) == result.requestId)
                FrameSetUserData(row, 0);
        UpdateButtons();
    }

    // The accept request still running, or 0. It is kept for the list as a whole because it blocks
    // accepting on every row.
    uint32_t m_acceptTransactionId = 0;
    uint32_t m_kind = 0;
    bool m_formBound = false;
};

// ----------------------------------------------------------- invite editor

class CGuildInviteEdit : public CUiCtlInstance {
public:
    // Sets the editor up from the table entry for its invite type. With an unknown type m_def
    // stays null and OnNotify ignores everything, which lets the private methods use m_def
    // unchecked.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_def = GuildInviteGetDef(CreateValue(msg));
        if (!m_def) {
            LogMsgA(2, "Guild invite editor: unknown invite type %u", CreateValue(msg));
            return;
        }
        // Starts disabled because the name field is empty; OnNotify enables it once text is typed.
        FrameCreate(id, FRAME_STYLE_DISABLED, GUILD_INVITE_EDIT_BUTTON, UiCtlBtnPlusProc, 0, u"BtnInvite");
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, GUILD_INVITE_EDIT_NAME, GmCtlEditProc, 0, u"EditInvite")) {
            // The extra one matches the buffer size TypedName passes when it reads the text back.
            CtlEditSetMaxCount(edit, m_def->maxChars + 1);
            if (m_def->hintText != TEXT_NONE)
                CtlEditSetHint(edit, TextEncodeId(m_def->hintText));
        }
        // Types without a cost get no gold display, and so a form without a place for it.
        if (m_def->goldCost) {
            if (const FrameId gold = FrameCreate(id, STYLE_GOLD, GUILD_INVITE_EDIT_GOLD, GmGoldProc, 0, u"Gold"))
                FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(int32_t(m_def->goldCost)), nullptr);
            FrameSetForm(id, u"GuildInviteEdit");
        } else {
            FrameSetForm(id, u"GuildInviteEdit-NoGold");
        }
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (!m_def)
            return;
        switch (n->childCode) {
        case GUILD_INVITE_EDIT_NAME:
            // Any text of at least one character enables the button. The name itself is not
            // checked here.
            if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
                FrameEnable(Child(GUILD_INVITE_EDIT_BUTTON), CtlEditGetTextLength(Child(GUILD_INVITE_EDIT_NAME)) ? 1 : 0);
            else if (n->notifyCode == CTL_EDIT_NOTIFY_ENTER)
                PressIfEnabled(Child(GUILD_INVITE_EDIT_BUTTON));
            return;
        case GUILD_INVITE_EDIT_BUTTON:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Invite();
            return;
        case GUILD_INVITE_EDIT_CONFIRM:
            // Button 6 is the one Invite labels as yes. Other notifications from the box send
            // nothing.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                Send();
            return;
        default:
            return;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Frees both child codes, so a new attempt never stands beside the box of an earlier one.
    void CloseBoxes() {
        for (int32_t code : {GUILD_INVITE_EDIT_MSGBOX, GUILD_INVITE_EDIT_CONFIRM})
            if (const FrameId box = Child(code))
                FrameDestroy(box);
    }

    // The buffer must hold maxChars + 1 characters. Callers provide GUILD_NAME_CHARS + 1, so no
    // table entry may allow more than GUILD_NAME_CHARS. Without an edit field the name is empty.
    void TypedName(char16_t *name) const {
        name[0] = 0;
        if (const FrameId edit = Child(GUILD_INVITE_EDIT_NAME))
            CtlEditGetText(edit, name, m_def->maxChars + 1);
    }

    // Ends in one of three ways: a message about missing gold, an immediate Send, or a
    // confirmation whose button 6 leads to Send through OnNotify.
    void Invite() {
        CloseBoxes();
        char16_t name[GUILD_NAME_CHARS + 1];
        TypedName(name);
        const uint32_t gold = ItemCliGetGold();
        // The message names the shortfall: with a cost of 100 and 40 in hand it says 60. The
        // comparison also keeps the unsigned subtraction below from wrapping.
        if (gold < m_def->goldCost) {
            CloseBoxes();
            UiMsgBoxCreate(ThisFrame(), GUILD_INVITE_EDIT_MSGBOX,
                           TextEncode(m_def->noGoldText, uint32_t(TEXT_PARAM_CODED1),
                                      ItemCliFormatGold(m_def->goldCost - gold, true), uint32_t(TEXT_PARAM_STR1 + 1),
                                      GuildTextLiteral(name).c_str(), TEXT_PARAM_NONE),
                           0, 0);
            return;
        }
        // Asking makes sense only if there is a cost to confirm and a text to ask with; otherwise
        // the invitation goes out at once.
        if (!m_def->goldCost || !m_def->confirmText || m_def->confirmText == TEXT_NONE) {
            Send();
            return;
        }
        const DlgMsgCreate create{TextEncode(m_def->confirmText, uint32_t(TEXT_PARAM_CODED1),
                                             ItemCliFormatGold(m_def->goldCost, true), uint32_t(TEXT_PARAM_STR1 + 1),
                                             GuildTextLiteral(name).c_str(), TEXT_PARAM_NONE)};
        const FrameId box = FrameCreate(ThisFrame(), STYLE_CONFIRM, GUILD_INVITE_EDIT_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_NO), nullptr);
    }

    // Reads the name from the edit field at the moment of sending, then empties the field for the
    // next invitation.
    void Send() {
        char16_t name[GUILD_NAME_CHARS + 1];
        TypedName(name);
        // The name serves both as the transaction's parameter and as its name argument, where
        // accept and decline pass an invitation id and the guild name.
        GuildTransactionStart(m_def->transaction, name, name);
        if (const FrameId edit = Child(GUILD_INVITE_EDIT_NAME))
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, u"", nullptr);
        // Disables the button directly, matching the field that was just emptied, without relying
        // on a text notification.
        FrameEnable(Child(GUILD_INVITE_EDIT_BUTTON), 0);
    }

    const GuildInviteDef *m_def = nullptr;
};

}  // namespace

// Returns null for a type beyond the table, which the editor relies on to reject it.
const GuildInviteDef *GuildInviteGetDef(uint32_t inviteType) {
    return inviteType < std::size(s_inviteDef) ? &s_inviteDef[inviteType] : nullptr;
}

// Adds the minutes already used at receipt to those passed since. With 100 used and 5.5 minutes
// since arrival, 105 are gone and 375 remain, shown as 7 hours. The unsigned difference stays
// right when the millisecond counter wraps once between arrival and now.
GuildInviteTimeLeft GuildInviteGetTimeLeft(const GuildInvite &invite, uint32_t nowMs) {
    const uint32_t elapsed = GuildCliInviteMinutesAtReceipt(invite) + (nowMs - invite.arrivalTime) / MS_PER_MINUTE;
    // Stops at 0 once the time is used up; a plain subtraction would wrap to a huge number.
    const uint32_t remaining = elapsed < GUEST_MINUTES ? GUEST_MINUTES - elapsed : 0;
    // Hours are rounded up: 480 minutes give 8 hours, 61 give 2 and 60 give 1. From 59 down the
    // minutes are shown themselves.
    if (remaining >= 60)
        return {true, (remaining + 59) / 60};
    return {false, remaining};
}

int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGuildInviteEdit>(hdr, msg, out);
}

// Needs the broadcast variant of the instance proc, since OnBroadcast is where the list learns of
// changes.
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGuildInvitationList>(hdr, msg, out);
}

// Gives code outside the class the same frame that Rows returns inside it.
FrameId GuildInvitationListGetRows(FrameId list) {
    const FrameId view = FrameGetChild(list, GUILD_INVITATION_LIST_INVITES);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t GuildInvitationProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The selection messages are handled here before the general instance proc. They are taken
    // only when the frame's instance slot is filled, because Select works on that object;
    // otherwise they fall through.
    if ((hdr->msgId == GUILD_INVITATION_MSG_DESELECTED || hdr->msgId == GUILD_INVITATION_MSG_SELECTED) &&
        hdr->param && *hdr->param) {
        UiCtlInstancePtr<CGuildInvitation>(hdr)->Select(hdr->msgId == GUILD_INVITATION_MSG_SELECTED);
        return 0;
    }
    return UiCtlInstanceProc<CGuildInvitation>(hdr, msg, out);
}
