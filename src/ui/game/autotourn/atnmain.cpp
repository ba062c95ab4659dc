/*
 * Runs a window that switches between two child panels: a tournament list and the parties of one
 * tournament instance. Child notifications and registered UI messages both end in a few methods of
 * CAtnMain, which set m_mode, m_tournId and m_instanceId, pass them down to the panels as frame
 * messages and re-arm the poll timer. m_mode decides which panel is refreshed and whether a poll
 * sends a request. AtnContextCreate() must have run before a tournament is shown, because choosing
 * an instance reads and writes that memory.
 */
#include "ui/game/autotourn/atnmain.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/autotourn/atntournament.h"
#include "ui/game/autotourn/atnviewparties.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_TITLE = 63120;
constexpr uint32_t TEXT_VIEW = 59774;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_HEADING = 59773;
constexpr float BUTTON_WIDTH = 120.0f;

// ---------------------------------------------------------------- window
class CAtnMain : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnDestroy() override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnTimer(const FrameMsgTimer *msg) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    // Both panels are made in OnCreate() and switching only changes their visibility, so either
    // can be messaged in any mode.
    FrameId Parties() const { return FrameGetChild(ThisFrame(), ATN_MAIN_CHILD_PARTIES); }
    FrameId List() const { return FrameGetChild(ThisFrame(), ATN_MAIN_CHILD_LIST); }
    // Timer 0 drives the polling: OnTimer() calls AtnMainRequestParties(), which ends by arming it
    // again.
    void Arm() { FrameSetTimer(ThisFrame(), 0, ATN_POLL_SECONDS); }
    void ShowList();
    void AtnMainShowTournament(uint32_t tournament, uint32_t instance);
    void AtnMainSelectInstance(uint32_t instance);
    void AtnMainRequestParties();
    void AtnMainRefreshLists();
    int32_t OnUi(uint32_t msgId, const void *msg, void *out);
    void AtnMainOnPartiesChanged() {
        if (m_mode == ATN_MODE_PARTIES)
            FrameSendMsg(Parties(), ATN_VIEW_MSG_REFRESH, nullptr, nullptr);
    }

    uint32_t m_instanceId = 0;
    uint32_t m_tournId = 0;
    // Belongs to neither panel until OnCreate() calls ShowList(). A zeroed field would mean
    // ATN_MODE_PARTIES.
    uint32_t m_mode = ATN_MODE_NEW;
};

void CAtnMain::OnCreate(const void *msg) {
    const FrameId id = ThisFrame();
    // Both children must exist before ShowList() at the end of this method, which shows, hides and
    // messages them.
    FrameCreate(id, 0, ATN_MAIN_CHILD_LIST, AtnListPanelProc, 0, u"List");
    FrameCreate(id, 0, ATN_MAIN_CHILD_PARTIES, AtnViewPartiesProc, 0, u"Parties");
    // Opened for an agent (a tournament host), the window bears its name.
    const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
    // The creation parameter is itself a pointer to the agent id, so it is followed twice: msg
    // gives the pointer, the pointer gives the id. A null at either level leaves agent 0 and with
    // it the title from TEXT_TITLE.
    const uint32_t agent = param ? *reinterpret_cast<const uint32_t *>(param) : 0;
    const char16_t *name = agent && AgentIsValid(agent) ? CharCliAgentGetName(agent) : nullptr;
    FrameSetTitle(id, name && name[0] ? name : TextEncodeId(TEXT_TITLE));
    // AtnMainProc passes these four ids to OnUi(); an id added here needs a case in both places.
    for (const uint32_t msg : {UI_MSG_TOURNAMENT_REGISTRATIONS, UI_MSG_TOURNAMENT_TABLE, UI_MSG_TOURNAMENT_ROUND,
                               UI_MSG_TOURNAMENT_WINDOW_ASK})
        FrameRegisterMsg(id, msg);
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_SHOWN, FrameMsgFromValue(1), nullptr);
    ShowList();
}

void CAtnMain::OnDestroy() {
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_SHOWN, FrameMsgFromValue(0), nullptr);
}

void CAtnMain::ShowList() {
    // The mode goes first because the request and the refresh below choose by it: in list mode the
    // request only re-arms the timer and the refresh goes to the list.
    m_mode = ATN_MODE_LIST;
    FrameShow(Parties(), 0);
    FrameShow(List(), 1);
    AtnMainRequestParties();
    AtnMainRefreshLists();
    Arm();
}

void CAtnMain::AtnMainShowTournament(uint32_t tournament, uint32_t instance) {
    // The parties view closes the window when its tournament is gone, which
    // frees this object: every step checks the frame is still there.
    const FrameId id = ThisFrame();
    if (tournament) {
        // The id is stored first because AtnMainSelectInstance() works on m_tournId. The mode
        // changes after the view has its tournament and instance, but before
        // AtnMainRequestParties(), which asks for nothing outside parties mode.
        m_tournId = tournament;
        FrameSendMsg(Parties(), ATN_VIEW_MSG_TOURNAMENT, FrameMsgFromValue(int32_t(tournament)), nullptr);
        AtnMainSelectInstance(instance);
        m_mode = ATN_MODE_PARTIES;
        FrameShow(Parties(), 1);
        FrameShow(List(), 0);
    } else {
        m_mode = ATN_MODE_LIST;
        FrameShow(Parties(), 0);
        FrameShow(List(), 1);
    }
    AtnMainRequestParties();
    AtnMainRefreshLists();
    // Reading m_mode needs a live object, so the test by the local id has to come before it.
    if (!FrameIsValid(id))
        return;
    if (m_mode == ATN_MODE_PARTIES)
        FrameSendMsg(Parties(), ATN_VIEW_MSG_REFRESH, nullptr, nullptr);
    if (FrameIsValid(id))
        Arm();
}

// Settles which instance to show. A nonzero argument is taken as it is; 0 means choose: the
// remembered instance if the tournament can be read and has that many, else the registered one,
// else 1. With 3 remembered, an instance count of 2 and no registration, the result is 1.
void CAtnMain::AtnMainSelectInstance(uint32_t instance) {
    if (!instance) {
        instance = AtnContextGetInstance(m_tournId);
        AtnTournament t{};
        const bool exists = AtnTournamentRead(m_tournId, &t);
        if (!instance || !exists || instance > t.instanceCount) {
            instance = MissionCliTournamentGetRegistration(m_tournId);
            if (!instance)
                instance = 1;
        }
    }
    // A fallback is remembered as well, so the next call with 0 starts from it.
    AtnContextSetInstance(m_tournId, instance);
    m_instanceId = instance;
    FrameSendMsg(Parties(), ATN_VIEW_MSG_INSTANCE, FrameMsgFromValue(int32_t(instance)), nullptr);
    FrameSendMsg(Parties(), ATN_VIEW_MSG_MODE, FrameMsgFromValue(int32_t(PrefGetValue(ATN_PREF_VIEW_MODE))), nullptr);
}

void CAtnMain::AtnMainRequestParties() {
    if (m_mode == ATN_MODE_PARTIES) {
        // A request needs both numbers, and 0 marks either as unset.
        if (m_tournId && m_instanceId)
            MissionCliTournamentRequestParties(m_tournId, m_instanceId);
        else
            LogMsgA(2, "Tournament window: no tournament instance to ask for");
    }
    // Stands outside the mode test so that the list, which asks for nothing, still keeps the timer
    // set.
    Arm();
}

void CAtnMain::AtnMainRefreshLists() {
    if (m_mode == ATN_MODE_PARTIES) {
        FrameSendMsg(Parties(), ATN_VIEW_MSG_LIST_CHANGED, nullptr, nullptr);
    } else {
        FrameSendMsg(List(), ATN_LIST_MSG_REFILL, nullptr, nullptr);
        FrameSendMsg(List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
    }
}

void CAtnMain::OnNotify(const FrameMsgNotify *n) {
    // Notify codes are private to each child: 6 from the parties view goes back to the list, while
    // 6 from the list panel closes the window.
    if (n->childCode == ATN_MAIN_CHILD_PARTIES) {
        switch (n->notifyCode) {
        case 6:
            ShowList();
            break;
        case 7:
            FrameClose(ThisFrame());
            break;
        case 8:
            // param1 is the instance to switch to; with 0, AtnMainSelectInstance() would choose
            // one itself.
            AtnMainShowTournament(m_tournId, uint32_t(n->param1));
            break;
        case 9: {
            // Saved before sending, because a refresh can close the window and free this object;
            // Arm() must not run after that.
            const FrameId id = ThisFrame();
            FrameSendMsg(Parties(), ATN_VIEW_MSG_MODE, FrameMsgFromValue(int32_t(n->param1)), nullptr);
            if (m_mode == ATN_MODE_PARTIES)
                FrameSendMsg(Parties(), ATN_VIEW_MSG_REFRESH, nullptr, nullptr);
            if (FrameIsValid(id))
                Arm();
            break;
        }
        default:
            break;
        }
    } else if (n->childCode == ATN_MAIN_CHILD_LIST) {
        if (n->notifyCode == 6)
            FrameClose(ThisFrame());
        else if (n->notifyCode == 7)
            AtnMainShowTournament(uint32_t(n->param1), 0);
    }
}

void CAtnMain::OnTimer(const FrameMsgTimer *msg) {
    if (msg->code == 0)
        AtnMainRequestParties();
}

void CAtnMain::OnLayout(const FrameMsgSize *size) {
    // The hidden panel is laid out too, so the mode switches need nothing more than FrameShow().
    for (const FrameId child : {Parties(), List()}) {
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(child, P::FILL_H | P::FILL_V, &m, size->width, size->height);
    }
}

void CAtnMain::OnMeasure(const FrameMsgMeasure *m) {
    // Only the panel on show counts; ATN_MODE_NEW measures the list.
    const FrameSize s = FrameGetPreferredSize(m_mode == ATN_MODE_PARTIES ? Parties() : List(), m->maxWidth,
                                              m->maxHeight);
    m->size[0] = s.w;
    m->size[1] = s.h;
}

int32_t CAtnMain::OnUi(uint32_t msgId, const void *msg, void *out) {
    switch (msgId) {
    case UI_MSG_TOURNAMENT_REGISTRATIONS:
        // In parties mode the message is dropped, since ShowList() sends the marks again on the
        // way back.
        if (m_mode == ATN_MODE_LIST)
            FrameSendMsg(List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
        break;
    case UI_MSG_TOURNAMENT_TABLE: {
        // A new table can lack the tournament on show, which closes the window, so each step after
        // the refresh tests the saved id before it touches a member.
        const FrameId id = ThisFrame();
        AtnMainRefreshLists();
        if (FrameIsValid(id) && m_mode == ATN_MODE_PARTIES)
            FrameSendMsg(Parties(), ATN_VIEW_MSG_REFRESH, nullptr, nullptr);
        if (FrameIsValid(id))
            Arm();
        break;
    }
    case UI_MSG_TOURNAMENT_ROUND: {
        const auto *round = static_cast<const MissionCliRoundMsg *>(msg);
        // The message's round field is matched against the instance on show, so changes in other
        // tournaments or instances cause no refresh.
        if (round && round->tournamentId == m_tournId && round->round == m_instanceId)
            AtnMainOnPartiesChanged();
        break;
    }
    case UI_MSG_TOURNAMENT_WINDOW_ASK:
        // The answer goes through out, not through the return value. An asker that sets its slot
        // to 0 first still reads 0 when no window exists.
        if (out)
            *static_cast<int32_t *>(out) = 1;
        else
            LogMsgA(2, "Tournament window: asked whether shown without an answer slot");
        break;
    default:
        break;
    }
    return 0;
}

// ------------------------------------------------------------ list panel
class CAtnListPanel : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId view = FrameCreate(id, 0x20100, ATN_LIST_CHILD_VIEW, UiCtlBtnProc, 0, u"View");
        FrameSendMsg(view, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_VIEW), nullptr);
        // Nothing is selected yet; notification 7 from the list enables the button once it brings
        // a nonzero id.
        FrameEnable(view, 0);
        const FrameId close = FrameCreate(id, 0x20100, ATN_LIST_CHILD_CLOSE, UiCtlBtnProc, 0, u"Close");
        FrameSendMsg(close, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_CLOSE), nullptr);
        const FrameId heading = FrameCreate(id, 0x100, ATN_LIST_CHILD_HEADING, CtlTextProc, 0, u"Heading");
        CtlTextSetCodedText(heading, TextEncodeId(TEXT_HEADING));
        FrameCreate(id, 0, ATN_LIST_CHILD_LIST, AtnTournamentListProc, 0, u"Tournaments");
    }
    // Reduces the children's events to two codes for the window: 6 to close, and 7 with the
    // selected id to view it.
    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case ATN_LIST_CHILD_CLOSE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(id, 6, 0, 0);
            break;
        case ATN_LIST_CHILD_VIEW:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(id, 7, intptr_t(m_selected), 0);
            break;
        case ATN_LIST_CHILD_LIST:
            if (n->notifyCode == 6) {
                // Clicks the button instead of notifying the parent here, so both ways to open a
                // tournament run through the View branch above.
                FrameSendMsg(FrameGetChild(id, ATN_LIST_CHILD_VIEW), CTLBTN_MSG_CLICK, nullptr, nullptr);
            } else if (n->notifyCode == 7) {
                // Id 0 stands for no selection, and View is disabled with it, so that a click does
                // not send 0, which the window would take as a return to the list.
                m_selected = uint32_t(n->param1);
                FrameEnable(FrameGetChild(id, ATN_LIST_CHILD_VIEW), m_selected ? 1 : 0);
            }
            break;
        default:
            break;
        }
    }
    // Works from the outside in: heading at the top, buttons at the bottom, and the list in what
    // is left.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float gap = FrameGetFontHeight(id);
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_LIST_CHILD_HEADING), P::TOP | P::FILL_H | P::CONSUME_V, &m);
        FrameMarginsShrink(gap, P::TOP, &m);
        // A copy, so that the buttons use up the width of the row only and the list below keeps
        // the full width of m.
        FrameRect row = m;
        float tallest = 0;
        // Close is placed first and so ends up rightmost, with View to its left. A preferred width
        // of 90 is widened to 120, while one of 150 stays.
        for (const int32_t code : {ATN_LIST_CHILD_CLOSE, ATN_LIST_CHILD_VIEW}) {
            const FrameId b = FrameGetChild(id, code);
            const FrameSize s = FrameGetPreferredSize(b, 0, 0);
            FrameMarginsPlaceSized(b, P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, std::max(s.w, BUTTON_WIDTH), s.h);
            tallest = std::max(tallest, s.h);
        }
        // Cut off only now, when both button heights are known; the extra gap separates the list
        // from the buttons.
        FrameMarginsShrink(tallest + gap, P::BOTTOM, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_LIST_CHILD_LIST), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0,
                               m.y1 - m.y0);
    }

    uint32_t m_selected = 0;
};

}  // namespace

int32_t AtnMainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // True once the frame has its object: param must point to a filled instance slot. The create
    // message is left out, since the object is not ready for calls then.
    const bool live = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE;
    switch (hdr->msgId) {
    case ATN_MAIN_MSG_SHOW:
        if (live) {
            // Opened by this message, the view shows no back button; that is settled before the
            // view appears.
            FrameSendMsg(FrameGetChild(hdr->frameId, ATN_MAIN_CHILD_PARTIES), ATN_VIEW_MSG_SHOW_BACK,
                         FrameMsgFromValue(0), nullptr);
            // A null message counts as id 0, which brings up the list.
            const uint32_t tournament = msg ? *static_cast<const uint32_t *>(msg) : 0;
            UiCtlInstancePtr<CAtnMain>(hdr)->AtnMainShowTournament(tournament, 0);
        }
        return 0;
    case UI_MSG_TOURNAMENT_REGISTRATIONS:
    case UI_MSG_TOURNAMENT_TABLE:
    case UI_MSG_TOURNAMENT_ROUND:
    case UI_MSG_TOURNAMENT_WINDOW_ASK:
        return live ? UiCtlInstancePtr<CAtnMain>(hdr)->OnUi(hdr->msgId, msg, out) : 0;
    default:
        return UiCtlInstanceProc<CAtnMain>(hdr, msg, out);
    }
}

int32_t AtnListPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The ids are passed on unchanged, so AtnTournamentListProc has to give 70 and 71 the same
    // meaning as this panel.
    if (hdr->msgId == ATN_LIST_MSG_REFILL || hdr->msgId == ATN_LIST_MSG_MARKS) {
        if (hdr->param && *hdr->param)
            FrameSendMsg(FrameGetChild(hdr->frameId, ATN_LIST_CHILD_LIST), hdr->msgId, msg, out);
        return 0;
    }
    return UiCtlInstanceProc<CAtnListPanel>(hdr, msg, out);
}
