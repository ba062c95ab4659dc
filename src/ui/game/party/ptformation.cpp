/*
 * Runs the party window's formation panel: the enter, search, remove and leave buttons, the join
 * panel, the mode group, and an invite area that holds the roster. CPtFormation creates the
 * children the map allows, turns clicks into travel, guide or list requests, and follows the party
 * client's messages to show, hide or disable them. CPtInviteArea tracks the current target, sends
 * invites, and passes roster selections up to the panel, which hands them to the remove button.
 * Two bits in m_state keep the enter button disabled between a request and its answer. The two
 * procedures at the end route messages to these instances.
 */
#include "ui/game/party/ptformation.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgap.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/hud/gmstartmenu.h"
#include "ui/game/party/ptcommands.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t ENTER_STYLES = 0x20300;
constexpr uint32_t ENTER_CLASS_FLAGS = 3;
constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t GAP_STYLES = 0x2300;
constexpr uint32_t VIEW_STYLES = 0x20300;
constexpr uint32_t ROSTER_PAGE_STYLES = 0x300;
constexpr uint32_t INVITE_BUTTON_STYLES = 0x20100;
constexpr uint32_t NAME_FIELD_STYLES = 0x92E100;
constexpr uint32_t DLG_STYLES = 0x94000;
// Used for both measuring and placing the panel's buttons, so that the measured height belongs to
// the width they really get.
constexpr float BUTTON_WIDTH = 120;
// Counted in both OnLayout and OnMeasure of the invite area; the two must stay in step.
constexpr float INVITE_ROW_GAP = 2;

constexpr uint32_t START_MENU_ITEM_SEARCH = 14;

// Set from the request for the option list until a mission is chosen or PT_FORMATION_MSG_HOLD
// clears it. A lock change does not clear it.
constexpr uint32_t STATE_HOLD = 0x1;
// Set when a travel or guide request goes out, and cleared by the guide, error, lock and travel
// result messages. Either bit disables the enter button.
constexpr uint32_t STATE_REQUEST = 0x2;


constexpr uint32_t UI_MSG_TOURNAMENT_SHOW_GUIDE = 0x100001A3;
constexpr uint32_t REFUSAL_KIND_SILENT = 8;

// Member changes the invite area follows (the other two carry no agent).
constexpr uint32_t MEMBER_CHANGES[] = {
    UI_MSG_PARTY_HENCHMAN_ADD, UI_MSG_PARTY_HENCHMAN_REMOVE, UI_MSG_PARTY_HERO_ADD,
    UI_MSG_PARTY_HERO_REMOVE,  UI_MSG_PARTY_PLAYER_ADD,      UI_MSG_PARTY_PLAYER_REMOVE,
};

// The party client's travel and lock notifications are machine words.
uintptr_t Word(const void *msg, uint32_t index) {
    return msg ? static_cast<const uintptr_t *>(msg)[index] : 0;
}
// Its member notifications: {u32 party, u32 id} for a departure, {party,
// entry pointer} (machine words) for an arrival; the party is the first
// u32 in both.
uint32_t U32(const void *msg, uint32_t index) {
    return msg ? static_cast<const uint32_t *>(msg)[index] : 0;
}

void RegisterAll(FrameId frame, std::initializer_list<uint32_t> codes) {
    for (const uint32_t code : codes)
        FrameRegisterMsg(frame, code);
}

// Returns null when the mission id is outside the table. MissionFlags and MissionType then report
// 0, so callers treat the map as one without special rules.
const ConstMission *CurrentMission() {
    const uint32_t id = MissionCliGetMissionId();
    return id < MISSIONS ? &ConstMissionGetClientData(id) : nullptr;
}
uint32_t MissionFlags() {
    const ConstMission *m = CurrentMission();
    return m ? m->flags : 0;
}
uint32_t MissionType() {
    const ConstMission *m = CurrentMission();
    return m ? m->type : 0;
}

// Party 0 stands for the own party, here and in the member notifications.
uint32_t OwnPartySize() {
    return PtPartyGetSize(0);
}
// Gates the invite row, the enter button, the mode group and the display of travel failures.
bool MayManage() {
    return PartyCliHasFlag80();
}
// The party client's outstanding requests hold its membership lock count.
bool Pending() {
    return PartyCliIsMembershipLocked();
}

bool PtIsInviteAllowed() {
    if (!MayManage() || Pending())
        return false;
    const ConstMission *m = CurrentMission();
    // Without mission data, or on type 4, no size limit applies. Otherwise both the member count
    // and the player count must be below their limits: with maxPartySize 8 and secondPartyLimit 4,
    // a party of seven with four players is refused because 4 < 4 fails.
    if (!m || m->type == 4)
        return true;
    return OwnPartySize() < m->maxPartySize && PartyCliPartyGetPlayerCount(0) < m->secondPartyLimit;
}

void ShowBattleGuide(uintptr_t show) {
    // The payload is the address of the parameter, so a receiver has to read it during the
    // broadcast.
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_SHOW_GUIDE, &show, nullptr);
}

int32_t NotifyParent(FrameId frame, int32_t code, intptr_t param = 0) {
    return FrameNotifyParent(frame, code, param, 0);
}

// -------------------------------------------------------------- invite area
class CPtInviteArea : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Passed to the view by address as its create parameter; it lives only until OnCreate
        // returns.
        const CtlViewChild page{ROSTER_PAGE_STYLES, PtRosterProc, 0};
        FrameCreate(id, VIEW_STYLES, PT_INVITE_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameCreate(id, INVITE_BUTTON_STYLES, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, 0, nullptr);
        if (const FrameId name = FrameCreate(id, NAME_FIELD_STYLES, PT_INVITE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
            FrameSendMsg(name, CTL_EDIT_MSG_SET_MAX_COUNT, FrameMsgFromValue(int32_t(PT_INVITE_NAME_MAX)), nullptr);
        RegisterAll(id, {AV_MSG_TARGET_CHANGE, UI_MSG_PARTY_LEADER, UI_MSG_PARTY_LOCK});
        for (const uint32_t code : MEMBER_CHANGES)
            FrameRegisterMsg(id, code);
        // Comes last because it refreshes the button and the name field, which must exist by now.
        // It also picks up a target chosen before the area was created.
        SetTarget(AvSelectGetTarget());
    }

    void OnUiMsg(uint32_t msgId, const void *msg) {
        // These three messages are handled first because their payloads are not member
        // notifications; the party check below would misread their first word.
        switch (msgId) {
        case AV_MSG_TARGET_CHANGE:
            SetTarget(msg ? static_cast<const AvTargetNotice *>(msg)->target : AvSelectGetTarget());
            return;
        case UI_MSG_PARTY_LEADER:
        case UI_MSG_PARTY_LOCK:
            RefreshRow();
            return;
        default:
            break;
        }
        if (U32(msg, 0) != 0)
            return;  // another party's member
        uint32_t agent = 0;
        switch (msgId) {
        case UI_MSG_PARTY_HENCHMAN_ADD:
        case UI_MSG_PARTY_HERO_ADD: {
            // Both entries start with the agent id.
            const auto *entry = reinterpret_cast<const uint32_t *>(Word(msg, 1));
            agent = entry ? entry[0] : 0;
            break;
        }
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
        case UI_MSG_PARTY_HERO_REMOVE:
            agent = U32(msg, 1);
            break;
        case UI_MSG_PARTY_PLAYER_ADD: {
            // A player entry holds a player id, not an agent, so it is translated before it can be
            // compared with the target.
            const auto *entry = reinterpret_cast<const PartyPlayer *>(Word(msg, 1));
            agent = entry ? PlayerAgent(entry->playerId) : 0;
            break;
        }
        case UI_MSG_PARTY_PLAYER_REMOVE:
            agent = PlayerAgent(U32(msg, 1));
            break;
        default:
            return;
        }
        // When the member who came or went is the current target, whether it can be invited may
        // have changed, so the target is judged anew. For anyone else only the party size matters,
        // and refreshing the row is enough.
        if (agent && agent == AvSelectGetTarget())
            SetTarget(agent);
        else
            RefreshRow();
        // The panel passes code 7 on to its own parent as PT_FORMATION_NOTIFY_RESIZED, since the
        // roster's height may have changed.
        NotifyParent(ThisFrame(), 7);
        FrameInvalidateLayout(ThisFrame());
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case PT_INVITE_CHILD_BUTTON:
            if (n->notifyCode == PT_BUTTON_NOTIFY_CLICKED)
                Invite();
            return;
        case PT_INVITE_CHILD_NAME:
            switch (n->notifyCode) {
            case CTL_EDIT_NOTIFY_TEXT:
                RefreshRow();
                return;
            case CTL_EDIT_NOTIFY_BLUR:
                // Leaving the field empties it, so the hint shows again and the button falls back
                // to the current target.
                CtlEditSetText(n->childId, u"");
                FrameSetUserData(n->childId, 0);
                RefreshRow();
                return;
            case CTL_EDIT_NOTIFY_ENTER:
                // The click must come before the focus is dropped: Invite reads the typed name,
                // and losing the focus empties the field.
                FrameSendMsg(FrameGetChild(id, PT_INVITE_CHILD_BUTTON), PT_BUTTON_MSG_CLICK, nullptr, nullptr);
                DropFocus(n->childId);
                return;
            case CTL_EDIT_NOTIFY_ESCAPE:
            // Escape and tab leave the field without inviting anyone.
            case CTL_EDIT_NOTIFY_TAB:
                DropFocus(n->childId);
                return;
            default:
                return;
            }
        case PT_INVITE_CHILD_VIEW:
            if (n->notifyCode == 7) {
                // The three words are copied into the member so that the pointer sent upward
                // refers to storage this area owns. A null selection becomes three zeros, which
                // clears the remove button's selection.
                const auto *selection = reinterpret_cast<const uint32_t *>(n->param1);
                for (uint32_t i = 0; i < 3; ++i)
                    m_selection[i] = selection ? selection[i] : 0;
                NotifyParent(id, 6, reinterpret_cast<intptr_t>(m_selection));
            } else if (n->notifyCode == 0x7FFFFFFF) {
                // Stays 0 if the view does not answer, so the parent is told only about a change
                // the view confirms.
                uint32_t changed = 0;
                FrameSendMsg(n->childId, 71, nullptr, &changed);
                if (changed)
                    NotifyParent(id, 7);
            }
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON);
        const FrameId name = FrameGetChild(id, PT_INVITE_CHILD_NAME);
        if (button && FrameIsShown(button)) {
            // RefreshRow shows and hides the button and the name field together, so a visible
            // button implies a visible field.
            ASSERTMSG(name && FrameIsShown(name), "inviteEditFrame && FrameIsShown(inviteEditFrame)");
            const float row = RowHeight(size->width);
            FrameRect r = m;
            // The strip starts at y0, the bottom edge here. With a height of 200 and a row of 24
            // it covers 0 to 24, and the view below gets 26 to 200 after the gap of 2.
            r.y1 = r.y0 + row;
            P params{};
            // CONSUME_H takes the button's width out of the strip, which leaves the rest of it for
            // the name field.
            FrameMarginsPlace(button, P::BOTTOM | P::LEFT | P::CONSUME_H, &r, &params);
            FrameMarginsPlaceSized(name, P::BOTTOM | P::FILL_H, &r, 0, row);
            FrameMarginsShrink(row + INVITE_ROW_GAP, P::BOTTOM, &m);
        }
        if (const FrameId view = FrameGetChild(id, PT_INVITE_CHILD_VIEW))
            FrameMarginsPlace(view, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    // Has to add up the same parts that OnLayout places: a view of 150 and a row of 24 give 150 +
    // 2 + 24 = 176, or just 150 while the row is hidden.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        float h = 0;
        if (const FrameId view = FrameGetChild(id, PT_INVITE_CHILD_VIEW))
            h += FrameGetPreferredSize(view, measure->maxWidth, measure->maxHeight).h;
        const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON);
        if (button && FrameIsShown(button))
            h += INVITE_ROW_GAP + RowHeight(measure->maxWidth);
        measure->size[0] = measure->maxWidth;
        measure->size[1] = h;
    }

    // The invite button's click: at most one invite a second.
    void Invite() {
        const uint32_t now = TimeGetMs();
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0
        // to 0x10 it gives 32. m_invited keeps the initial 0 in m_lastInvite from counting as a
        // real invite, and SetTarget clears it so that a new target can be invited at once.
        if (m_invited && now - m_lastInvite < PT_INVITE_THROTTLE_MS)
            return;
        m_invited = true;
        m_lastInvite = now;
        // Zero-filled and one longer than the maximum for the terminator, so a missing field reads
        // as an empty name.
        char16_t name[PT_INVITE_NAME_MAX + 1] = {};
        if (const FrameId field = FrameGetChild(ThisFrame(), PT_INVITE_CHILD_NAME))
            CtlEditGetText(field, name, PT_INVITE_NAME_MAX + 1);
        // A typed name takes precedence over the target. Without one, m_kind tells whether
        // m_target is an agent or a player id; with kind 0 nothing is sent.
        if (name[0]) {
            PartyCliInviteName(name);
        } else if (m_kind == 1) {
            ASSERTMSG(m_target, "m_inviteAgentId");
            PartyCliInviteAgent(m_target);
        } else if (m_kind == 2) {
            ASSERTMSG(m_target, "m_invitePlayerId");
            PartyCliInvitePlayer(m_target);
        }
    }

private:
    // Returns 0 after logging when the player has no agent. OnUiMsg then treats the change as one
    // that does not concern the target.
    static uint32_t PlayerAgent(uint32_t playerId) {
        const uint32_t agent = CharCliPlayerGetAgent(playerId);
        if (!agent)
            LogMsgA(2, "Formation: no character for party player %u", playerId);
        return agent;
    }

    static void DropFocus(FrameId field) {
        // Checked first so that the focus is not taken away from some other control.
        if (FrameHasFocus(field))
            FrameSetFocus(0);
    }

    // The taller of the two controls sets the row, so heights of 22 and 24 give 24. Layout and
    // measuring both use this value.
    float RowHeight(float width) const {
        const FrameId id = ThisFrame();
        float row = 0;
        for (const int32_t code : {PT_INVITE_CHILD_BUTTON, PT_INVITE_CHILD_NAME})
            if (const FrameId child = FrameGetChild(id, code))
                row = std::max(row, FrameGetPreferredSize(child, width, 0).h);
        return row;
    }

    void SetTarget(uint32_t agent) {
        // A new target lifts the one-second limit left by the previous one.
        m_invited = false;
        uint32_t player = 0;
        // PtCanInviteAgent also reports the player behind the agent, if there is one, and that id
        // is preferred. Agent 57 of player 12 gives kind 2 with target 12; an agent without a
        // player gives kind 1 with target 57. Kind and target are set together, which the asserts
        // in Invite rely on.
        if (agent && PtCanInviteAgent(agent, &player)) {
            m_kind = player ? 2 : 1;
            m_target = player ? player : agent;
        } else {
            m_kind = 0;
            m_target = 0;
        }
        RefreshRow();
    }

    // Brings the row in line with permission, typed text and target. It runs after a change to any
    // of them, and asks for a new layout only when something was shown or hidden.
    void RefreshRow() {
        const FrameId id = ThisFrame();
        const bool allowed = PtIsInviteAllowed();
        bool relayout = false;
        const FrameId name = FrameGetChild(id, PT_INVITE_CHILD_NAME);
        if (const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON)) {
            const bool typed = name && CtlEditGetTextLength(name) > 0;
            // Enabled only when there is somebody to invite, either a typed name or a valid
            // target.
            FrameEnable(button, allowed && (typed || m_kind != 0));
            if (bool(FrameIsShown(button)) != allowed) {
                FrameShow(button, allowed);
                relayout = true;
            }
        }
        if (name) {
            if (bool(FrameIsShown(name)) != allowed) {
                FrameShow(name, allowed);
                relayout = true;
            }
            // The hint is left alone while the field is hidden; the refresh that shows the field
            // again also sets the hint.
            if (allowed)
                FrameSendMsg(name, CTL_EDIT_MSG_SET_HINT, Placeholder(), nullptr);
        }
        if (relayout)
            FrameInvalidateLayout(id);
    }

    // The target's name, or none; literal names go in as coded literals.
    const char16_t *Placeholder() {
        const char16_t *name = nullptr;
        if (m_kind == 1)
            name = CharCliAgentGetName(m_target);
        else if (m_kind == 2)
            name = CharCliPlayerGetName(m_target);
        else
            return nullptr;
        // A target without a name still gets a hint, from text 704, so the field does not look as
        // if no target were set.
        if (!name || !name[0])
            return TextEncodeId(704);
        return name;
    }

    bool m_invited = false;  // an invite went out since the target was set
    // Meaningful only while m_invited is set.
    uint32_t m_lastInvite = 0;
    // Last roster selection, which the parent is handed by address in notification 6.
    uint32_t m_selection[3] = {};
    // 0 for no target, 1 when m_target is an agent id, 2 when it is a player id.
    uint32_t m_kind = 0;
    uint32_t m_target = 0;
};

// ----------------------------------------------------------- formation panel
class CPtFormation : public CUiCtlInstance {
public:
    // Which children exist depends on the map, so the other methods look each one up by its code
    // and accept that it may be missing.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        if (PtMapHasEnterButton()) {
            if (const FrameId enter = FrameCreate(id, ENTER_STYLES, PT_FORMATION_CHILD_ENTER, UiCtlBtnProc,
                                                  reinterpret_cast<uintptr_t>(TextEncodeId(PtFormationEnterTextId())),
                                                  nullptr))
                FrameSetClassFlags(enter, UiCtlBtnProc, ENTER_CLASS_FLAGS, 0);
            // These messages drive the enter button, hence their registration only where the map
            // has one.
            RegisterAll(id, {UI_MSG_PARTY_GUIDE, UI_MSG_PARTY_ERROR, UI_MSG_PARTY_LOCK, UI_MSG_PARTY_TRAVEL_RESULT,
                             UI_MSG_PARTY_OPTION_LIST, PT_UI_MSG_TOURNAMENT_PICKED});
            RefreshEnter();
        }
        if (GmStartMenuItemIsAvailable(START_MENU_ITEM_SEARCH)) {
            FrameCreate(id, CHILD_STYLES, PT_FORMATION_CHILD_SEARCH, PtButtonProc, PARTY_BUTTON_SEARCH, nullptr);
            RefreshSearch();
        }
        // Where no formation is allowed, the panel ends here with at most the enter and search
        // buttons.
        if (!PtIsFormationAllowed())
            return;
        if (const FrameId area = FrameCreate(id, CHILD_STYLES, PT_FORMATION_CHILD_INVITE_AREA, PtInviteAreaProc, 0,
                                             nullptr))
            FramePushClass(area, UiCtlPanelProc, 0);
        FrameCreate(id, CHILD_STYLES, PT_FORMATION_CHILD_REMOVE, PtButtonProc, PARTY_BUTTON_REMOVE, nullptr);
        FrameCreate(id, CHILD_STYLES, PT_FORMATION_CHILD_LEAVE, PtButtonProc, PARTY_BUTTON_LEAVE, nullptr);
        // The join panel and the separator start hidden and are shown together by ShowJoin once
        // the join panel reports invitations.
        if (const FrameId join = FrameCreate(id, CHILD_STYLES | FRAME_STYLE_HIDDEN, PT_FORMATION_CHILD_JOIN,
                                             PtJoinPanelProc, 0, nullptr))
            FramePushClass(join, UiCtlPanelProc, 0);
        FrameCreate(id, GAP_STYLES | FRAME_STYLE_HIDDEN, PT_FORMATION_CHILD_SEPARATOR, UiCtlGapProc, 0, nullptr);
        UpdateModeGroup();
        RegisterAll(id, {UI_MSG_CONTROLLED_VALUE_A, UI_MSG_PARTY_MODE, UI_MSG_PARTY_LEADER});
        PtRegisterPartyNotifications(id);
    }

    void OnUiMsg(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_PARTY_GUIDE: {
            // The remembered tournament is taken and cleared before anything is called, so it is
            // joined once only. If 3 was picked while the guide was closed, EnterClicked asks for
            // the guide, and this message then joins tournament 3.
            const uint32_t tournament = m_tournament;
            m_tournament = 0;
            m_state &= ~STATE_REQUEST;
            if (tournament)
                PartyCliBattleJoinTournament(tournament);
            else if (Word(msg, 0))
                ShowBattleGuide(1);
            RefreshEnter();
            return;
        }
        case UI_MSG_PARTY_ERROR:
            m_state &= ~STATE_REQUEST;
            // A failed request also drops the remembered pick; otherwise the next guide message
            // would join it unasked.
            m_tournament = 0;
            RefreshEnter();
            return;
        case UI_MSG_PARTY_MODE:
            RefreshModeGroup();
            return;
        case UI_MSG_PARTY_LEADER:
            RefreshEnter();
            UpdateModeGroup();
            return;
        case UI_MSG_PARTY_LOCK:
            // Cleared on locking as well as on unlocking. While the lock is held, RefreshEnter
            // hides the button anyway, so the bit is not needed then.
            m_state &= ~STATE_REQUEST;
            RefreshEnter();
            RefreshSearch();
            UpdateModeGroup();
            return;
        case UI_MSG_PARTY_OPTION_LIST:
            // The list has arrived, but the choice is still open, so the button stays held until
            // PT_FORMATION_MSG_START_MISSION or a HOLD message with 0.
            m_state |= STATE_HOLD;
            RefreshEnter();
            NotifyParent(ThisFrame(), PT_FORMATION_NOTIFY_MISSION_LIST, reinterpret_cast<intptr_t>(msg));
            return;
        case UI_MSG_PARTY_TRAVEL_RESULT:
            TravelFailed(msg);
            return;
        case PT_UI_MSG_TOURNAMENT_PICKED: {
            const uint32_t tournament = uint32_t(Word(msg, 0));
            // With flag 40 set the guide is already open, and the tournament can be joined at
            // once. Otherwise the pick is stored first, and the normal enter path opens the guide.
            if (PartyCliHasFlag40()) {
                PartyCliBattleJoinTournament(tournament);
                ShowBattleGuide(0);
            } else {
                m_tournament = tournament;
                EnterClicked();
            }
            return;
        }
        case UI_MSG_CONTROLLED_VALUE_A:
            UpdateModeGroup();
            return;
        default:
            break;
        }
        // The party changes reach the children on their own registrations.
    }

    // Returns 1 for a message it handled and 0 for an unknown one.
    int32_t ClassMsg(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case PT_FORMATION_MSG_PLACEMENT:
            ASSERTMSG(out, "placement");
            *static_cast<uint32_t *>(out) = Placement();
            return 1;
        case PT_FORMATION_MSG_LIST_HEIGHT: {
            const FrameId area = FrameGetChild(ThisFrame(), PT_FORMATION_CHILD_INVITE_AREA);
            const float h = area ? FrameGetPreferredSize(area, 0, 0).h : 0;
            // Rounded up so that no row is cut: 150.2 becomes 151. Negative heights are raised to
            // 0 first, since converting a negative float to an unsigned integer is undefined.
            if (out)
                *static_cast<uint32_t *>(out) = uint32_t(std::ceil(std::max(0.0f, h)));
            return 1;
        }
        case PT_FORMATION_MSG_START_MISSION: {
            const auto *choice = static_cast<const PtMissionChoice *>(msg);
            ASSERTMSG(choice && choice->missionId < MISSIONS, "msg.mission < MISSIONS");
            // The choice ends the hold and starts a request in one step, turning state 1 into 2,
            // so the button stays disabled throughout.
            m_state = (m_state & ~STATE_HOLD) | STATE_REQUEST;
            PartyCliTravelEnterMission(choice->missionId, choice->value, 0);
            RefreshEnter();
            return 1;
        }
        case PT_FORMATION_MSG_HOLD:
            if (FrameMsgValue(msg))
                m_state |= STATE_HOLD;
            else
                m_state &= ~STATE_HOLD;
            RefreshEnter();
            return 1;
        default:
            return 0;
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case PT_FORMATION_CHILD_ENTER:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                EnterClicked();
            return;
        case PT_FORMATION_CHILD_REMOVE:
        case PT_FORMATION_CHILD_LEAVE:
            // A button that appears or disappears changes the panel's measured height, so the
            // parent has to hear of it.
            if (n->notifyCode == PT_BUTTON_NOTIFY_SHOWN)
                NotifyParent(id, PT_FORMATION_NOTIFY_RESIZED);
            return;
        case PT_FORMATION_CHILD_INVITE_AREA:
            // The pointer is the invite area's own copy of the selection and goes on to the remove
            // button unchanged.
            if (n->notifyCode == 6)
                FrameSendMsg(FrameGetChild(id, PT_FORMATION_CHILD_REMOVE), PT_BUTTON_MSG_SELECTION,
                             reinterpret_cast<const void *>(n->param1), nullptr);
            else if (n->notifyCode == 7)
                NotifyParent(id, PT_FORMATION_NOTIFY_RESIZED);
            return;
        case PT_FORMATION_CHILD_JOIN:
            if (n->notifyCode == PT_JOIN_NOTIFY_INVITATIONS)
                ShowJoin(n->param1 != 0);
            return;
        case PT_FORMATION_CHILD_DLG_FAILED:
        case PT_FORMATION_CHILD_DLG_CONFIRM:
            // Button 6 is the one PtFormationMessage labels yes. After the size prompt it enters
            // with confirm 1, and after a failure message it tries again with 0. Other answers do
            // nothing here.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                EnterAction(n->childCode == PT_FORMATION_CHILD_DLG_CONFIRM ? 1 : 0);
            return;
        default:
            return;
        }
    }

    // Each placement takes its space out of the remaining rectangle, so the order of the steps is
    // the order on screen: mode group from the top, join panel and buttons from the bottom, and
    // the invite area in whatever is left.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float h = Half();
        FrameRect m{0, 0, size->width, size->height};
        const FrameId mode = Shown(PT_FORMATION_CHILD_MODE);
        if (mode) {
            FrameMarginsShrink(h, P::TOP, &m);
            FrameMarginsPlace(mode, P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
        }
        if (const FrameId join = Shown(PT_FORMATION_CHILD_JOIN)) {
            FrameMarginsShrink(h, P::BOTTOM, &m);
            FrameMarginsPlace(join, P::BOTTOM | P::LEFT | P::FILL_H | P::CONSUME_V, &m, nullptr);
            // Half a line separates the join panel from the part above it, in addition to the half
            // line below it.
            FrameMarginsShrink(h, P::BOTTOM, &m);
            if (const FrameId gap = Shown(PT_FORMATION_CHILD_SEPARATOR))
                FrameMarginsPlace(gap, P::BOTTOM | P::FILL_H | P::CONSUME_V, &m, nullptr);
        }
        // Stacked upward from the bottom, so the search button ends up lowest and the remove
        // button highest.
        for (const int32_t code : {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_LEAVE,
                                   PT_FORMATION_CHILD_REMOVE})
            if (const FrameId button = Shown(code)) {
                P params{P::INPUT_WIDTH, BUTTON_WIDTH, 0, 0, 0, 0, 0};
                FrameMarginsPlace(button, P::BOTTOM | P::CENTER | P::CONSUME_V, &m, &params);
            }
        if (const FrameId area = FrameGetChild(id, PT_FORMATION_CHILD_INVITE_AREA))
            FrameMarginsPlace(area, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    // Mirrors OnLayout. With a half line of 8, a separator of 4 and a join panel of 40, the last
    // loop adds 8 + 4 + 8 + 40 = 60.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const float h = Half(), w = measure->maxWidth;
        float height = 0;
        for (const int32_t code : {PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_REMOVE,
                                   PT_FORMATION_CHILD_LEAVE})
            if (const FrameId button = Shown(code))
                height += FrameGetPreferredSize(button, BUTTON_WIDTH, measure->maxHeight).h;
        if (const FrameId area = FrameGetChild(ThisFrame(), PT_FORMATION_CHILD_INVITE_AREA))
            height += FrameGetPreferredSize(area, w, measure->maxHeight).h;
        if (const FrameId mode = Shown(PT_FORMATION_CHILD_MODE))
            height += h + FrameGetPreferredSize(mode, w, measure->maxHeight).h;
        for (const int32_t code : {PT_FORMATION_CHILD_SEPARATOR, PT_FORMATION_CHILD_JOIN})
            if (const FrameId child = Shown(code))
                height += h + FrameGetPreferredSize(child, w, measure->maxHeight).h;
        measure->size[0] = w;
        measure->size[1] = height;
    }

private:
    // Returns 0 for a hidden child as well as for a missing one, so neither takes up space in
    // layout or measuring.
    FrameId Shown(int32_t code) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        return child && FrameIsShown(child) ? child : 0;
    }

    // Half a line of text, rounded up to a whole number: a font height of 15 gives 8.
    float Half() const { return std::ceil(FrameGetFontHeight(ThisFrame()) / 2); }

    uint32_t Placement() const {
        if (!PtIsFormationAllowed())
            return PT_PLACEMENT_SMALL;
        return Shown(PT_FORMATION_CHILD_JOIN) ? PT_PLACEMENT_FORMATION_JOIN : PT_PLACEMENT_FORMATION;
    }

    void RefreshEnter() {
        const FrameId id = ThisFrame();
        const FrameId enter = FrameGetChild(id, PT_FORMATION_CHILD_ENTER);
        if (!enter)
            return;
        // Hiding and disabling have different causes: the button is hidden from those who may not
        // manage the party and while requests are pending, and disabled while m_state holds a bit.
        const bool show = MayManage() && !Pending();
        if (bool(FrameIsShown(enter)) != show) {
            FrameShow(enter, show);
            FrameInvalidateLayout(id);
            NotifyParent(id, PT_FORMATION_NOTIFY_RESIZED);
        }
        FrameEnable(enter, !(m_state & (STATE_HOLD | STATE_REQUEST)));
        if (show) {
            const uint32_t text = PtFormationEnterTextId();
            // The label is sent only when its text id changes. m_enterText starts at 0, so the
            // first refresh with a visible button and a non-zero id sends it.
            if (text != m_enterText) {
                m_enterText = text;
                FrameSendMsg(enter, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(text), nullptr);
            }
        }
    }

    void RefreshSearch() {
        if (const FrameId search = FrameGetChild(ThisFrame(), PT_FORMATION_CHILD_SEARCH))
            FrameShow(search, !Pending());
    }

    void EnterClicked() {
        const ConstMission *m = CurrentMission();
        // Asks first only when the mission has a size rule, the prompt is not suppressed, and the
        // party is too small: with requiredPartySize 4, three members get the question and four go
        // straight on. Answering yes returns through OnNotify to EnterAction(1).
        if (m && (m->flags & MISSION_FLAG_PARTY_SIZE) && !(m->flags & MISSION_FLAG_NO_PARTY_PROMPT) &&
            OwnPartySize() < m->requiredPartySize) {
            TArray<char16_t> name(16), text(64);
            TextEncodeIdTo(&name, m->nameId);
            TextEncodeTo(&text, PT_FORMATION_TEXT_BELOW_MINIMUM, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1,
                         m->maxPartySize, uint32_t(TEXT_PARAM_NUM1 + 1), OwnPartySize(), TEXT_PARAM_NONE);
            PtFormationMessage(ThisFrame(), PT_FORMATION_CHILD_DLG_CONFIRM, text.Ptr());
            return;
        }
        EnterAction(1);
    }

    // The button works as a toggle: with a guide open or travel under way it closes or cancels,
    // otherwise it starts. In each branch the state bit is set before the call, so an answer
    // raised during that call can clear it.
    void EnterAction(uint32_t confirm) {
        if (PtIsLockingOutpost()) {
            m_state |= STATE_REQUEST;
            if (PartyCliHasFlag40())
                PartyCliBattleGuideClose();
            else
                PartyCliBattleGuideOpen();
        } else if (!(MissionFlags() & MISSION_FLAG_OPTION_LIST)) {
            m_state |= STATE_REQUEST;
            if (PartyCliHasTravelState())
                PartyCliTravelCancel();
            else
                PartyCliTravelEnterMission(MISSIONS, 0, confirm);
        } else if (PartyCliHasTravelState()) {
            m_state |= STATE_REQUEST;
            PartyCliTravelCancel();
        } else {
            // Uses the hold bit, not the request bit, because the wait covers the player's choice
            // too and must outlast a lock change.
            m_state |= STATE_HOLD;
            PartyCliRequestOptionList();
        }
        RefreshEnter();
    }

    // {code, kind, coded text}: the refusal reaches the player unless it is
    // one the party client already posted (kind 8).
    void TravelFailed(const void *msg) {
        // Cleared before the checks below, so the enter button works again even when no message is
        // shown.
        m_state &= ~STATE_REQUEST;
        RefreshEnter();
        if (!MayManage() || Word(msg, 1) == REFUSAL_KIND_SILENT)
            return;
        const auto *text = reinterpret_cast<const char16_t *>(Word(msg, 2));
        if (!text || !text[0]) {
            LogMsgA(2, "Formation: request failure %u without a text", uint32_t(Word(msg, 0)));
            return;
        }
        PtFormationMessage(ThisFrame(), PT_FORMATION_CHILD_DLG_FAILED, text);
    }

    void ShowJoin(bool show) {
        const FrameId id = ThisFrame();
        const FrameId join = FrameGetChild(id, PT_FORMATION_CHILD_JOIN);
        // Nothing happens unless the visibility really changes, so the parent is notified once per
        // change.
        if (!join || bool(FrameIsShown(join)) == show)
            return;
        FrameShow(join, show);
        const FrameId gap = FrameGetChild(id, PT_FORMATION_CHILD_SEPARATOR);
        if (gap)
            FrameShow(gap, show);
        FrameInvalidateLayout(id);
        const float w = FrameGetClientRect(id).x1 - FrameGetClientRect(id).x0;
        float height = FrameGetPreferredSize(join, w, 0).h;
        if (gap)
            height += FrameGetPreferredSize(gap, w, 0).h;
        // The height is handed over by address and is valid only during this call. It is sent on
        // hiding as well as on showing.
        NotifyParent(id, PT_FORMATION_NOTIFY_JOIN_SHOWN, reinterpret_cast<intptr_t>(&height));
    }

    // The mode group exists only while formation is allowed and the controlled value is non-zero.
    // It is created and destroyed as these change, and the parent is told each time because the
    // panel's height changes with it.
    void UpdateModeGroup() {
        const FrameId id = ThisFrame();
        FrameId group = FrameGetChild(id, PT_FORMATION_CHILD_MODE);
        if (!PtIsFormationAllowed() || !CharCliGetControlledValueA()) {
            if (group) {
                FrameDestroy(group);
                FrameInvalidateLayout(id);
                NotifyParent(id, PT_FORMATION_NOTIFY_RESIZED);
            }
            return;
        }
        if (!group) {
            group = FrameCreate(id, CHILD_STYLES, PT_FORMATION_CHILD_MODE, PtModeGroupProc, 0, nullptr);
            FrameInvalidateLayout(id);
            NotifyParent(id, PT_FORMATION_NOTIFY_RESIZED);
        }
        // Also reached when the group already exists, so a change of leader or lock updates its
        // enabled state.
        FrameEnable(group, MayManage() && !Pending());
        RefreshModeGroup();
    }

    void RefreshModeGroup() {
        if (const FrameId group = FrameGetChild(ThisFrame(), PT_FORMATION_CHILD_MODE))
            FrameSendMsg(group, PT_MODE_GROUP_MSG_REFRESH, nullptr, nullptr);
    }

    // Tournament picked while the guide was closed, or 0; it waits for UI_MSG_PARTY_GUIDE.
    uint32_t m_tournament = 0;
    // Combination of STATE_HOLD and STATE_REQUEST.
    uint32_t m_state = 0;
    // Text id the enter button was last given by RefreshEnter.
    uint32_t m_enterText = 0;
};

}  // namespace

// The first match wins. An option list decides the text on any map, and a map of type 9 that does
// not lock keeps its own text even when its skills are restricted. On a locking map type 15 has
// its own text and the others share one.
uint32_t PtFormationEnterTextId() {
    const uint32_t flags = MissionFlags(), type = MissionType();
    if (flags & MISSION_FLAG_OPTION_LIST)
        return PT_FORMATION_TEXT_CHOOSE;
    if (!PtIsLockingOutpost()) {
        if (type == 9)
            return PT_FORMATION_TEXT_ENTER_9;
        return flags & MISSION_FLAG_RESTRICTED_SKILLS ? PT_FORMATION_TEXT_ENTER_RESTRICTED : PT_FORMATION_TEXT_ENTER;
    }
    return type == 15 ? PT_FORMATION_TEXT_LOCK_15 : PT_FORMATION_TEXT_LOCK_4;
}

FrameId PtFormationMessage(FrameId formation, int32_t code, const char16_t *codedText) {
    // At most one box per code stays open: a new message replaces the one before it.
    if (const FrameId old = FrameGetChild(formation, code))
        FrameDestroy(old);
    // Lives on the stack, so the dialog is given its address for the duration of the creation
    // only.
    const DlgMsgCreate create{codedText};
    const FrameId box =
        FrameCreate(formation, DLG_STYLES, code, UiCtlMsgDlgProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    if (!box)
        return 0;
    FramePushClass(box, UiCtlDlgProc, 0);
    // This button's click comes back as DLG_MSG_NOTIFY_BTN_6, which the panel's OnNotify takes as
    // consent.
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(PT_FORMATION_TEXT_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(PT_FORMATION_TEXT_NO), nullptr);
    return box;
}

int32_t PtFormationProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Without an instance behind param, messages go to the general procedure, as do those below
    // FRAME_MSG_EX. From there up to 0x10000000 they are the panel's own and return a result; at
    // or above it they are notifications such as 0x100001A3 and return 0.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto *self = UiCtlInstancePtr<CPtFormation>(hdr);
        if (hdr->msgId < 0x10000000)
            return self->ClassMsg(hdr->msgId, msg, out);
        self->OnUiMsg(hdr->msgId, msg);
        return 0;
    }
    return UiCtlInstanceProc<CPtFormation>(hdr, msg, out);
}

int32_t PtInviteAreaProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The invite area has no class messages of its own, so only the notification range is taken
    // out here and the rest goes to the general procedure.
    if (hdr->msgId >= 0x10000000 && hdr->param && *hdr->param) {
        UiCtlInstancePtr<CPtInviteArea>(hdr)->OnUiMsg(hdr->msgId, msg);
        return 0;
    }
    return UiCtlInstanceProc<CPtInviteArea>(hdr, msg, out);
}
