/*
 * Shows one guild member as a list row with name, status and a menu button, and adds a tooltip
 * with further details. The row works on its own copy of the member record, while the tooltip
 * keeps just the member's index and looks the record up at each refresh. A menu choice runs from
 * the opened menu through the entry builder, an optional confirmation box and a last check that
 * the member still exists, and ends in a guild transaction. Rank changes, ticks and record
 * messages update an existing row in place. The menu buttons share one image list that lives from
 * class init to class shutdown.
 */
#include "ui/game/guild/guildmember.h"

#include <algorithm>

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/guild/guildtransact.h"
#include "ui/game/guild/guildwindow.h"

namespace {

// Ranks are ordered by authority, and the menu rules compare them with < and >=, so the numeric
// order matters.
constexpr uint32_t RANK_INVITED = 1;
constexpr uint32_t RANK_GUEST = 2;
constexpr uint32_t RANK_MEMBER = 3;
constexpr uint32_t RANK_OFFICER = 4;
constexpr uint32_t RANK_LEADER = 5;
// Lies outside the real groups 0 to 3 and means that no entry has been added yet, so no separator
// precedes the first one.
constexpr uint32_t GROUP_NONE = 4;
constexpr uint32_t GROUP_CHAT = 0;
constexpr uint32_t GROUP_INVITE = 1;
constexpr uint32_t GROUP_MANAGE = 2;
constexpr uint32_t GROUP_OWN = 3;
constexpr uint32_t MENU_STYLES = 0x300;
constexpr uint32_t TEXT_STYLES = 0x80300;
constexpr uint32_t CONFIRM_STYLES = 0x294030;
constexpr uint32_t TEXT_FONT_FLAGS = 16;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_OFFLINE = 493;
constexpr uint32_t TEXT_NAME = 8;
constexpr uint32_t TEXT_TIP_MEMBER = 559;
constexpr uint32_t TEXT_TIP_INVITED = 553;
constexpr uint32_t TEXT_TIP_JOINED = 554;
constexpr uint32_t TEXT_TIP_SECOND = 555;
constexpr uint32_t TEXT_TIP_OFFLINE_FOR = 38395;
constexpr uint32_t TEXT_TIP_STATUS = 557;
constexpr float BUTTON_W = 32;
// Also the least height of a row and of a menu entry.
constexpr float BUTTON_H = 16;
constexpr float STATUS_W = 100;
constexpr float GAP_BUTTON = 2;
constexpr float GAP_STATUS = 8;
// Seconds until the open tooltip refreshes its texts; the timer is set anew after each refresh.
constexpr float TIP_TIMER_S = 30;
constexpr int32_t TIMER_TIP = 0;
constexpr uint32_t ART_FORMAT = 19, ART_OP = 7, ART_FLAGS = 18;

// Shared by all menu buttons: made once at class init, closed and cleared at class shutdown.
HFrameImageList s_backgroundImageList;

// Tells whether the frame has its instance. Messages handled ahead of UiCtlInstanceProc have to
// ask this before they use the instance pointer.
bool Live(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param;
}

// Packs a number into the message pointer itself. Colours, by contrast, are sent by address.
const void *Value(uint32_t v) {
    return FrameMsgFromValue(int32_t(v));
}

// Recognises the player's own row by the shown name, not by the index or the account-like `name`;
// without a player name no row counts as the own one.
bool IsPlayer(const GuildMember &m) {
    const char16_t *own = GuildCliGetPlayerName();
    return own && StrCmp(m.shownName, own) == 0;
}

const char16_t *Date(uint32_t packed) {
    return reinterpret_cast<const char16_t *>(ConstTimeFormatDate(OsTimeFromPacked(packed)));
}

// The server's minutes hold for the moment of receipt, so the time since then is added in seconds.
// With 90 minutes at receipt and 600000 ms since, 600 + 5400 gives 6000 s, or 100 minutes. Zero
// minutes means no known duration and gives a count of 0, which UpdateStatus shows as plain
// offline text.
SimpleElapsedDesc OfflinePair(const GuildMember &m, uint32_t nowMs) {
    if (!GuildCliMemberMinutesOffline(m))
        return {TIME_UNIT_MINUTES, 0};
    SimpleElapsedDesc desc{};
    TimeGetSimpleElapsedDesc((nowMs - GuildCliMemberReceiptTime(m)) / 1000 + GuildCliMemberMinutesOffline(m) * 60, &desc);
    return desc;
}

// ---------------------------------------------------------------- row

class CGuildMember : public CUiCtlInstance {
public:
    // The create parameter is a pointer to a member record, which is copied. A null one leaves the
    // record zeroed, and the row is still built.
    void OnCreate(const void *msg) override {
        const auto *member = reinterpret_cast<const GuildMember *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (member)
            m_member = *member;
        // Both names are cut at the last place of their arrays, so the text calls below find an
        // end even if the record filled them.
        m_member.shownName[GUILD_MEMBER_NAME_CHARS - 1] = 0;
        m_member.name[GUILD_MEMBER_NAME_CHARS - 1] = 0;
        m_memberIndex = m_member.memberId;
        const FrameId name = FrameCreate(id, TEXT_STYLES, GUILD_MEMBER_CHILD_NAME, CtlTextProc, 0, nullptr);
        // An invited player's name keeps the control's default colour. UpdateStatus leaves it
        // alone too, since it returns early when there is no status child.
        if (m_member.rank != RANK_INVITED)
            FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &GUILD_MEMBER_COLOR_NAME, nullptr);
        FrameSendMsg(name, CTLTEXT_MSG_SET_FONT_FLAGS, Value(TEXT_FONT_FLAGS), nullptr);
        if (m_member.rank != RANK_INVITED) {
            const FrameId status = FrameCreate(id, TEXT_STYLES, GUILD_MEMBER_CHILD_STATUS, CtlTextProc, 0, nullptr);
            FrameSendMsg(status, CTLTEXT_MSG_SET_COLOR, &GUILD_MEMBER_COLOR_NAME, nullptr);
            FrameSendMsg(status, CTLTEXT_MSG_SET_FONT_FLAGS, Value(TEXT_FONT_FLAGS), nullptr);
        }
        // Static because its address is passed as the create parameter.
        static const UiCtlDropMenuCreate s_button{GuildMemberMenuButtonProc, 0};
        FrameCreate(id, MENU_STYLES, GUILD_MEMBER_CHILD_MENU, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&s_button),
                    nullptr);
        // The tooltip is given the index and its size instead of the record, so it reads current
        // data when it opens.
        FrameSetTooltip(id, 0, GuildMemberTipProc, &m_memberIndex, sizeof m_memberIndex);
        CtlTextSetText(name, m_member.shownName);
        UpdateButton();
        // Forced, because a fresh row already holds status 0 and count 0: an offline member would
        // look unchanged and get no text.
        UpdateStatus(TimeGetMs(), true);
        // The button depends on the player's own rank, so a rank change has to reach each row;
        // GuildMemberProc handles the message.
        FrameRegisterMsg(id, UI_MSG_GUILD_RANK);
    }

    void OnGetInsets(FrameRect *insets) override { *insets = {0, 1, 0, 1}; }

    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button != 0)
            return;
        // Flag bit 0 turns the press into an activation, which also opens a whisper if the member
        // was online at the last status update. Without it the press just selects the row.
        if (m->flag & 1) {
            if (guildStatus)
                FrameBroadcastMsg(UI_MSG_CHAT_WHISPER_TO, m_member.shownName, nullptr);
            FrameNotifyParent(ThisFrame(), GUILD_MEMBER_NOTIFY_ACTIVATE, 0, 0);
        } else {
            FrameNotifyParent(ThisFrame(), GUILD_MEMBER_NOTIFY_SELECT, 0, 0);
        }
    }

    // Handles two children: the menu, which is filled each time it opens and reports the chosen
    // action, and the confirmation box, where button 6 is yes and button 4 is no.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GUILD_MEMBER_CHILD_MENU) {
            if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                FillMenu(n->childId);
            else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                Choose(uint32_t(n->param1));
        } else if (n->childCode == GUILD_MEMBER_CHILD_CONFIRM) {
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_4) {
                m_pendingAction = 0;
                FrameDestroy(n->childId);
            } else if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6) {
                // The box goes first; the action to carry out is kept in the row, not in the box.
                FrameDestroy(n->childId);
                CarryOut(m_pendingAction);
            }
        }
    }

    // The tooltip's placement depends on the half of the screen that holds the row's centre. On a
    // screen 1000 wide, a row from 700 to 900 has its centre at 800, beyond 500, and takes the
    // first pair; a row exactly in the middle takes the second.
    void OnPlacementChange(const FrameMsgMoved *) override {
        const FrameId id = ThisFrame();
        const FrameRect r = FrameGetFrameRect(id);
        const FrameRect screen = FrameGetFrameRect(FrameGetRoot());
        if ((r.x0 + r.x1) / 2 > (screen.x0 + screen.x1) / 2)
            FrameSetTooltipPlacement(id, 3, 12, {0, 0});
        else
            FrameSetTooltipPlacement(id, 5, 10, {0, 0});
    }

    // Button at the left, status at the right, and the name gets the rest. At width 300 the name
    // starts at 34 and the status at 200; after the gap of 8 the name is 158 wide. Without a
    // status child it would be 266.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        float x = 0, right = size->width;
        if (const FrameId menu = FrameGetChild(id, GUILD_MEMBER_CHILD_MENU)) {
            // In a row lower than 16 the button shrinks with it; in a higher one it is centred.
            const float h = std::min(size->height, BUTTON_H);
            FrameSetRect(menu, {0, (size->height - h) / 2}, {BUTTON_W, h});
            x = BUTTON_W + GAP_BUTTON;
        }
        if (const FrameId status = FrameGetChild(id, GUILD_MEMBER_CHILD_STATUS)) {
            right -= STATUS_W;
            FrameSetRect(status, {right, 0}, {STATUS_W, size->height});
            right -= GAP_STATUS;
        }
        // In a very narrow row the two sides overlap: at width 130 the name would get 22 - 34 =
        // -12, so its width is held at 0.
        if (const FrameId name = FrameGetChild(id, GUILD_MEMBER_CHILD_NAME))
            FrameSetRect(name, {x, 0}, {std::max(0.0f, right - x), size->height});
    }

    // Takes the full width offered and the name's height, but never less than the button needs.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId name = FrameGetChild(ThisFrame(), GUILD_MEMBER_CHILD_NAME);
        const float h = name ? FrameGetPreferredSize(name, m->maxWidth, m->maxHeight).h : 0;
        m->size[0] = m->maxWidth;
        m->size[1] = std::max(h, BUTTON_H);
    }

    int32_t OnClassMsg(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        // Answers with the status of the last update and does not ask the client again.
        case GUILD_MEMBER_MSG_GET_STATUS:
            if (out)
                *static_cast<uint32_t *>(out) = guildStatus;
            return 0;
        // Gives an existing row another record, or a newer one of the same member. Children are
        // reused, so the texts and the button have to be brought in line here.
        case GUILD_MEMBER_MSG_SET:
            if (const auto *member = static_cast<const GuildMember *>(msg)) {
                m_member = *member;
                m_member.shownName[GUILD_MEMBER_NAME_CHARS - 1] = 0;
                m_member.name[GUILD_MEMBER_NAME_CHARS - 1] = 0;
                // A list hands its rows from member to member: the tooltip
                // holds its own copy of the index.
                if (m_memberIndex != m_member.memberId) {
                    m_memberIndex = m_member.memberId;
                    FrameSetTooltip(ThisFrame(), 0, GuildMemberTipProc, &m_memberIndex, sizeof m_memberIndex);
                }
                if (const FrameId name = FrameGetChild(ThisFrame(), GUILD_MEMBER_CHILD_NAME))
                    CtlTextSetText(name, m_member.shownName);
                UpdateButton();
                UpdateStatus(TimeGetMs(), true);
            }
            return 0;
        // The message pointer is the current time itself. Not forced, so a tick that changes
        // nothing visible writes no text.
        case GUILD_MEMBER_MSG_TICK:
            UpdateStatus(uint32_t(FrameMsgValue(msg)), false);
            return 0;
        // Hands out a pointer to the row's own copy: it is valid while the row lives, and its
        // contents change with the next set message.
        case GUILD_MEMBER_MSG_GET_RECORD:
            if (out)
                *static_cast<const GuildMember **>(out) = &m_member;
            return 0;
        default:
            return 0;
        }
    }

    // The button works when the menu can have something to offer: the member is online, the player
    // is an officer or leader of higher rank, or the row is the player's own. An officer (4) can
    // open it for an offline member (3) but not for another offline officer.
    void UpdateButton() {
        if (const FrameId menu = FrameGetChild(ThisFrame(), GUILD_MEMBER_CHILD_MENU)) {
            const uint32_t rank = GuildCliGetPlayerRank();
            const bool enabled = GuildCliMemberStatus(m_member) != 0 ||
                                 (rank >= RANK_OFFICER && rank > m_member.rank) || IsPlayer(m_member);
            FrameEnable(menu, enabled);
        }
    }

private:
    // Rewrites the texts and colours only if something visible changed, since it runs on each
    // tick. The cached status and offline pair are what the row last showed, and a forced call
    // ignores them.
    void UpdateStatus(uint32_t nowMs, bool forced) {
        const FrameId status = FrameGetChild(ThisFrame(), GUILD_MEMBER_CHILD_STATUS);
        if (!status)
            return;
        const uint32_t now = GuildCliMemberStatus(m_member);
        bool changed = forced || now != guildStatus;
        guildStatus = now;
        const SimpleElapsedDesc pair = OfflinePair(m_member, nowMs);
        if (forced || pair.timeUnit != m_offlineUnit || pair.count != m_offlineCount) {
            m_offlineUnit = pair.timeUnit;
            m_offlineCount = pair.count;
            // A changed duration matters only for an offline member; an online one does not show
            // it.
            changed |= now == 0;
        }
        if (!changed)
            return;
        uint32_t color;
        if (now) {
            CtlTextSetCodedText(status, TextEncodeId(GuildMemberStatusText(now)));
            color = GUILD_MEMBER_COLOR_NAME;
        } else {
            // A count of 0 means there is no duration to print, so the plain offline text stands
            // in.
            if (!m_offlineCount)
                CtlTextSetCodedText(status, TextEncodeId(TEXT_OFFLINE));
            else
                CtlTextSetCodedText(status, reinterpret_cast<const char16_t *>(ConstTimeFormatElapsedDesc(
                                                {m_offlineUnit, m_offlineCount})));
            color = GUILD_MEMBER_COLOR_OFFLINE;
        }
        // Name and status share one colour, so the whole row dims when the member goes offline.
        FrameSendMsg(status, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        if (const FrameId name = FrameGetChild(ThisFrame(), GUILD_MEMBER_CHILD_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    // Eight places are more than enough: GuildMemberMenuBuild yields at most four entries, as for
    // a leader looking at an online officer.
    void FillMenu(FrameId menu) {
        GuildMemberMenuEntry entries[8];
        const uint32_t count = GuildMemberMenuBuild(m_member, entries, 8);
        uint32_t group = GROUP_NONE;
        for (uint32_t i = 0; i < count; ++i) {
            // A separator goes wherever the group changes, which relies on the builder keeping the
            // entries of a group together.
            if (group != GROUP_NONE && entries[i].group != group)
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
            group = entries[i].group;
            // The leader's leave entry names the guild; the others are given the member's name.
            const bool own = entries[i].action == TRANSACTION_LEADER_LEAVE;
            // Held in a named string because its c_str() is used in the encoding below.
            const std::u16string name =
                GuildTextLiteral(own ? GuildCliGuildGetName(GuildCliGetPlayerGuildId()) : m_member.shownName);
            const char16_t *label = TextEncode(entries[i].text, TEXT_PARAM_STR1, name.c_str(), 0u);
            const UiCtlDropMenuEntryCreate create{entries[i].action, nullptr, 0, label};
            FrameSendMsg(menu, entries[i].enabled ? UI_CTL_DROP_MENU_MSG_ADD : UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &create,
                         nullptr);
            // The entry just added is the list's last child, so its class has to be pushed now,
            // before another entry or separator follows.
            const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES);
            if (const FrameId entry = list ? FrameGetRelation(list, FRAME_RELATION_LAST_CHILD, 0) : 0)
                FramePushClass(entry, GuildMemberMenuEntryProc, 0);
        }
    }

    // Sends a whisper at once, starts an action without a confirmation text directly, and
    // otherwise stores the action and asks first.
    void Choose(uint32_t action) {
        if (action == GUILD_MEMBER_ACTION_WHISPER) {
            // Asked again because the member may have gone offline while the menu was open.
            if (GuildCliMemberStatus(m_member))
                FrameBroadcastMsg(UI_MSG_CHAT_WHISPER_TO, m_member.shownName, nullptr);
            return;
        }
        const uint32_t text = GuildMemberConfirmText(action);
        if (!text) {
            CarryOut(action);
            return;
        }
        // Kept until the box answers, since its notification does not say which action it was for.
        m_pendingAction = action;
        const FrameId id = ThisFrame();
        // A box still open from an earlier choice is replaced, so there is one box for the one
        // pending action.
        if (const FrameId old = FrameGetChild(id, GUILD_MEMBER_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = FrameCreate(id, CONFIRM_STYLES, GUILD_MEMBER_CHILD_CONFIRM, UiCtlMsgDlgProc, 0, nullptr);
        FramePushClass(box, UiCtlDlgProc, 0);
        // The two leave questions take no name, so their text is encoded without a parameter.
        const bool bare = action == TRANSACTION_LEADER_LEAVE || action == TRANSACTION_LEAVE;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     bare ? TextEncodeId(text)
                          : TextEncode(text, TEXT_PARAM_STR1, GuildTextLiteral(m_member.shownName).c_str(), 0u),
                     nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_NO), nullptr);
    }

    void CarryOut(uint32_t action) {
        // Zero stands for no action, and values from TRANSACTIONS up are not transactions; neither
        // may reach the transaction manager.
        if (!action || action >= TRANSACTIONS)
            return;
        // The member may have left the guild while the box was open, so the client's list is
        // asked, not the row's copy.
        if (!GuildCliMemberGet(m_memberIndex)) {
            LogMsgA(2, "Guild member %u: gone before the action %u", m_memberIndex, action);
            return;
        }
        // Leaving has no target member, so it passes 0 and the guild's name. The other actions use
        // the member's `name`, not the shown name, both as target and as text.
        if (action == TRANSACTION_LEADER_LEAVE || action == TRANSACTION_LEAVE)
            GuildTransactionStart(action, uintptr_t(0), GuildCliGuildGetName(GuildCliGetPlayerGuildId()));
        else
            GuildTransactionStart(action, m_member.name, m_member.name);
    }

    // A copy, so the row can still draw after the client has dropped the record.
    GuildMember m_member{};
    // Unit and count of the offline time last shown, kept to notice when the text has to change.
    uint32_t m_offlineUnit = 0;
    uint32_t m_offlineCount = 0;
    uint32_t m_memberIndex = 0;
    uint32_t guildStatus = 0;
    // The action waiting for the confirmation box; 0 means none.
    uint32_t m_pendingAction = 0;
};

// ------------------------------------------------------------- tooltip

class CGuildMemberTip : public CUiCtlInstance {
public:
    // Builds the lines and lets Update fill in the changing texts. If the member is already gone,
    // the tooltip stays without lines, timer and registration.
    void OnCreate(const void *msg) override {
        const auto *index = reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg));
        m_memberIndex = index ? *index : 0;
        const FrameId id = ThisFrame();
        const GuildMember *member = GuildCliMemberGet(m_memberIndex);
        if (!member) {
            LogMsgA(2, "Guild member tip: member %u is gone", m_memberIndex);
            return;
        }
        FrameCreate(id, 0x300, GUILD_MEMBER_TIP_CHILD_NAME, UiCtlTextProcForTip(), 0, nullptr);
        Line(GUILD_MEMBER_TIP_CHILD_MEMBER,
             TextEncode(TEXT_TIP_MEMBER, TEXT_PARAM_STR1, GuildTextLiteral(member->name).c_str(), 0u));
        // Invited players and guests get the same date in another sentence and no note or status
        // line. Update and ForShown both cope with the absent children.
        const bool invitedOrGuest = member->rank == RANK_INVITED || member->rank == RANK_GUEST;
        Line(GUILD_MEMBER_TIP_CHILD_JOINED, TextEncode(invitedOrGuest ? TEXT_TIP_INVITED : TEXT_TIP_JOINED,
                                                       TEXT_PARAM_CODED1, Date(GuildCliMemberJoinDate(*member)), 0u));
        Line(GUILD_MEMBER_TIP_CHILD_SECOND,
             TextEncode(TEXT_TIP_SECOND, TEXT_PARAM_STR1, GuildTextLiteral(member->thirdName).c_str(), 0u));
        if (!invitedOrGuest) {
            Line(GUILD_MEMBER_TIP_CHILD_NOTE, nullptr);
            Line(GUILD_MEMBER_TIP_CHILD_STATUS, nullptr);
        }
        FrameSetMouseFlags(id, 0, ~0u);
        FrameSetTimer(id, TIMER_TIP, TIP_TIMER_S);
        FrameRegisterMsg(id, UI_MSG_GUILD_MEMBER_UPDATE);
        // Comes last because it fills and hides lines that have to exist by then.
        Update(TimeGetMs());
    }

    void OnTimer(const FrameMsgTimer *t) override {
        if (t->code != TIMER_TIP)
            return;
        Update(TimeGetMs());
        FrameSetTimer(ThisFrame(), TIMER_TIP, TIP_TIMER_S);
    }

    // The message holds the address of a pointer to the changed member. Updates of other members
    // are ignored, as is a null record; a matching one also restarts the 30 seconds.
    void OnBroadcast(const void *msg) {
        const auto *member = msg ? *static_cast<const GuildMember *const *>(msg) : nullptr;
        if (!member || member->memberId != m_memberIndex)
            return;
        Update(TimeGetMs());
        FrameSetTimer(ThisFrame(), TIMER_TIP, TIP_TIMER_S);
    }

    void OnLayout(const FrameMsgSize *size) override {
        float y = size->height;
        ForShown([&](FrameId c, int32_t code) {
            const float h = FrameGetPreferredSize(c, size->width, 1e6f).h;
            y -= h;
            FrameSetRect(c, {0, y}, {size->width, h});
            // Leaves a blank line below the member line; OnMeasure counts that line twice, and the
            // two have to agree.
            if (code == GUILD_MEMBER_TIP_CHILD_MEMBER)
                y -= h;
        });
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        float w = 0, h = 0;
        ForShown([&](FrameId c, int32_t code) {
            const FrameSize s = FrameGetPreferredSize(c, m->maxWidth, 1e6f);
            w = std::max(w, s.w);
            h += code == GUILD_MEMBER_TIP_CHILD_MEMBER ? 2 * s.h : s.h;
        });
        // A size already set by the caller is kept if it is larger.
        m->size[0] = std::max(m->size[0], w);
        m->size[1] = std::max(m->size[1], h);
    }

private:
    static FrameProc UiCtlTextProcForTip() { return CtlTextProc; }

    // Visits the lines from top to bottom in the order of their child codes, so the codes from
    // name to status have to stay consecutive. Absent and hidden lines take no space.
    template <class F>
    void ForShown(F f) const {
        for (int32_t code = GUILD_MEMBER_TIP_CHILD_NAME; code <= GUILD_MEMBER_TIP_CHILD_STATUS; ++code)
            if (const FrameId c = FrameGetChild(ThisFrame(), code); c && FrameIsShown(c))
                f(c, code);
    }

    // Null text makes an empty line that Update fills later.
    void Line(int32_t code, const char16_t *coded) {
        const FrameId line = FrameCreate(ThisFrame(), 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), nullptr);
        FrameSetMouseFlags(line, 0, ~0u);
    }

    // Looks the member up anew each time; if it has gone, the tooltip keeps its last texts.
    void Update(uint32_t nowMs) {
        const FrameId id = ThisFrame();
        const GuildMember *member = GuildCliMemberGet(m_memberIndex);
        if (!member)
            return;
        if (const FrameId c = FrameGetChild(id, GUILD_MEMBER_TIP_CHILD_NAME))
            CtlTextSetCodedText(c, TextEncode(TEXT_NAME, TEXT_PARAM_STR1, GuildTextLiteral(member->shownName).c_str(), 0u));
        // This line would repeat the name line when both names are the same, so it is hidden then.
        if (const FrameId c = FrameGetChild(id, GUILD_MEMBER_TIP_CHILD_MEMBER))
            FrameShow(c, StrCmp(member->name, member->shownName) != 0);
        if (const FrameId c = FrameGetChild(id, GUILD_MEMBER_TIP_CHILD_NOTE)) {
            // The note goes to the text control as coded text, so it is shown only when it is not
            // empty and passes the check of its coding.
            const bool has = member->note[0] && TextValidateCoded(member->note);
            FrameShow(c, has);
            if (has)
                CtlTextSetCodedText(c, member->note);
        }
        if (const FrameId c = FrameGetChild(id, GUILD_MEMBER_TIP_CHILD_STATUS)) {
            const char16_t *statusText = TextEncodeId(GuildMemberStatusText(GuildCliMemberStatus(*member)));
            // The same sum as in OfflinePair: 45 minutes at receipt and 120000 ms since give 120 +
            // 2700 = 2820 s, or 47 minutes.
            if (GuildCliMemberMinutesOffline(*member)) {
                const auto *elapsed = reinterpret_cast<const char16_t *>(
                    ConstTimeFormatElapsed((nowMs - GuildCliMemberReceiptTime(*member)) / 1000 +
                                           GuildCliMemberMinutesOffline(*member) * 60));
                CtlTextSetCodedText(c, TextEncode(TEXT_TIP_OFFLINE_FOR, TEXT_PARAM_CODED1, statusText,
                                                  TEXT_PARAM_CODED1 + 1, elapsed, 0u));
            } else {
                CtlTextSetCodedText(c, TextEncode(TEXT_TIP_STATUS, TEXT_PARAM_CODED1, statusText, 0u));
            }
        }
        // Lines may have appeared, vanished or changed height, so they have to be placed again.
        FrameInvalidateLayout(id);
    }

    uint32_t m_memberIndex = 0;
};

}  // namespace

// Shared by row and tooltip. Status 0 and unknown values both read as offline.
uint32_t GuildMemberStatusText(uint32_t status) {
    switch (status) {
    case 1: return 494;
    case 2: return 492;
    case 3: return 491;
    default: return TEXT_OFFLINE;
    }
}

// A result of 0 tells Choose that the action needs no question and can start at once.
uint32_t GuildMemberConfirmText(uint32_t action) {
    switch (action) {
    case TRANSACTION_MEMBER_DEMOTE: return 608;
    case TRANSACTION_LEADER_TRANSFER: return 609;
    case TRANSACTION_LEADER_LEAVE: return 640;
    case TRANSACTION_GUEST_REMOVE: return 611;
    case TRANSACTION_MEMBER_REMOVE: return 613;
    case TRANSACTION_LEAVE: return 614;
    case TRANSACTION_MEMBER_PROMOTE: return 615;
    case TRANSACTION_MEMBER_INVITE_CANCEL: return 616;
    default: return 0;
    }
}

// Lists what the player may do with a member, in group order, and returns the number of entries.
// An officer looking at an online member gets whisper, promote and remove; a leader gets the
// transfer as well.
uint32_t GuildMemberMenuBuild(const GuildMember &member, GuildMemberMenuEntry *entries, uint32_t room) {
    uint32_t count = 0;
    const auto add = [&](uint32_t group, uint32_t action, uint32_t text, bool enabled = true) {
        // Entries beyond the given room are dropped, so the count never exceeds it.
        if (count < room)
            entries[count++] = {action, text, group, enabled};
    };
    const uint32_t r = GuildCliGetPlayerRank();
    const uint32_t t = member.rank;
    if (IsPlayer(member)) {
        if (r == RANK_LEADER) {
            bool otherGuild = false;
            // For the leader of an alliance, one entry with a foreign guild id is enough to block
            // leaving.
            if (GuildCliPlayerLeadsAlliance())
                for (const GuildAllianceEntry *e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
                    otherGuild |= e->guildId != GuildCliGetPlayerGuildId();
            // A leader's leave entry is still listed when it is blocked, but disabled and with the
            // reason as its text: first another guild in the alliance, then more than one senior
            // member.
            if (otherGuild)
                add(GROUP_OWN, TRANSACTION_LEADER_LEAVE, 1852, false);
            else if (GuildCliCountSeniorMembers() > 1)
                add(GROUP_OWN, TRANSACTION_LEADER_LEAVE, 641, false);
            else
                add(GROUP_OWN, TRANSACTION_LEADER_LEAVE, 567);
        } else if (r == RANK_MEMBER || r == RANK_OFFICER) {
            add(GROUP_OWN, TRANSACTION_LEAVE, 564);
        }
        return count;
    }
    // Whispering depends on the member being online and not on rank, so it comes before the rank
    // checks.
    if (GuildCliMemberStatus(member))
        add(GROUP_CHAT, GUILD_MEMBER_ACTION_WHISPER, 443);
    if (r <= RANK_MEMBER)
        return count;
    // An invited player is not in the guild yet, so cancelling the invitation is the one thing to
    // manage.
    if (t == RANK_INVITED) {
        add(GROUP_INVITE, TRANSACTION_MEMBER_INVITE_CANCEL, 548);
        return count;
    }
    if (t == RANK_MEMBER)
        add(GROUP_MANAGE, TRANSACTION_MEMBER_PROMOTE, 568);
    // Removal needs a strictly higher rank: an officer can remove a member or guest but not
    // another officer.
    if (t < r) {
        if (t == RANK_GUEST)
            add(GROUP_MANAGE, TRANSACTION_GUEST_REMOVE, 563);
        else if (t == RANK_MEMBER || t == RANK_OFFICER)
            add(GROUP_MANAGE, TRANSACTION_MEMBER_REMOVE, 562);
    }
    // Only the leader can hand over the guild, to a member or officer, and demote an officer.
    if (r == RANK_LEADER && t >= RANK_MEMBER) {
        add(GROUP_MANAGE, TRANSACTION_LEADER_TRANSFER, 561);
        if (t == RANK_OFFICER)
            add(GROUP_MANAGE, TRANSACTION_MEMBER_DEMOTE, 560);
    }
    return count;
}

int32_t GuildMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Answered before the instance procedure, and harmless while the row has no instance.
    if (hdr->msgId == UI_MSG_GUILD_RANK) {
        if (Live(hdr))
            UiCtlInstancePtr<CGuildMember>(hdr)->UpdateButton();
        return 1;
    }
    // Relies on the row's class messages having consecutive numbers, with the status query lowest
    // and the record query highest.
    if (hdr->msgId >= GUILD_MEMBER_MSG_GET_STATUS && hdr->msgId <= GUILD_MEMBER_MSG_GET_RECORD)
        return Live(hdr) ? UiCtlInstancePtr<CGuildMember>(hdr)->OnClassMsg(hdr->msgId, msg, out) : 0;
    return UiCtlInstanceProc<CGuildMember>(hdr, msg, out);
}

int32_t GuildMemberMenuButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlToggleProc;
        return 0;
    case FRAME_MSG_CLASS_INIT:
        // Class init may find the list already made, so it is created just once.
        if (!s_backgroundImageList) {
            const char16_t path[3] = {char16_t(GUILD_MEMBER_MENU_ART_0), char16_t(GUILD_MEMBER_MENU_ART_1), 0};
            s_backgroundImageList = FrameImageListCreate(ART_FORMAT, ART_OP, ART_FLAGS, {32, 16}, {64, 32}, path, 3);
        }
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_backgroundImageList)
            FrameImageListClose(s_backgroundImageList);
        // Cleared so that a later class init creates the list again.
        s_backgroundImageList = nullptr;
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // Other kinds of drawing are swallowed here and do not reach the toggle base class.
        if (req->kind != 1 && req->kind != 2)
            return 0;
        // Image 0 is for an enabled button and image 2 for a disabled one; without an image list
        // nothing is drawn.
        if (s_backgroundImageList)
            FrameContentAddImage(hdr->frameId, &req->rect, s_backgroundImageList,
                                 FrameIsEnabled(hdr->frameId) ? 0 : 2, uint32_t(req->layer),
                                 reinterpret_cast<HGrModel *>(req->model));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = BUTTON_W;
        m->size[1] = BUTTON_H;
        return 0;
    }
    // The image depends on the enabled state, so the button has to be redrawn; the message then
    // goes on to the base class.
    case FRAME_MSG_ENABLE:
        FrameInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GuildMemberMenuEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The base class has to measure first, because its height is then raised to at least 16.
    const int32_t result = FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[1] = std::max(m->size[1], BUTTON_H);
    }
    return result;
}

int32_t GuildMemberTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    }
    if (hdr->msgId == UI_MSG_GUILD_MEMBER_UPDATE) {
        // Passed on only if the tooltip has an instance; the message counts as handled either way.
        if (Live(hdr))
            UiCtlInstancePtr<CGuildMemberTip>(hdr)->OnBroadcast(msg);
        return 1;
    }
    return UiCtlInstanceProc<CGuildMemberTip>(hdr, msg, out);
}
