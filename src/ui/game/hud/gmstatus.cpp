/*
 * Shows the state of one agent or player as a row or HUD element: health and energy bars, name
 * label, status dots, party flag and a core-action child. The status frame creates its children by
 * style, then SetAgent or SetPlayer points them at their subject and rebuilds the flags from which
 * colours and highlights follow. Bar values are polled on each tick and turned into bar units by
 * GmAgentStatusBarCompute, while death, target and existence changes arrive as broadcasts. The
 * dots are a separate frame class that is told the agent once and then listens to status and combo
 * notices itself. Image lists are shared by all frames of a class, from class init to class
 * shutdown.
 */
#include "ui/game/hud/gmstatus.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "agentview/avchardata.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/agents/gmcoreaction.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/uiservices.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t MSG_AGENT_CREATED = 0x10000007;
constexpr uint32_t MSG_AGENT_REMOVED = 0x10000008;
// These two bits are tested in the agent's status word: the first also arrives in status notices,
// the second limits the health bar to HEALTH_CAP.
constexpr uint32_t STATUS_DEAD = 0x10;
constexpr uint32_t STATUS_CAPPED = 0x20;
constexpr uint32_t BAR_STYLE = 0x8100;
constexpr uint32_t BAR_STYLE_HUD = 0x18100;
constexpr uint32_t BAR_STYLE_NO_FADE = 0x20000;
constexpr uint32_t LABEL_STYLE = 0x100;
constexpr uint32_t LABEL_STYLE_NO_DOTS = 0x1100;
constexpr uint32_t LABEL_STYLE_NO_FADE = 0x4000;
constexpr uint32_t LABEL_STYLE_FULL = 0x8000;
constexpr uint32_t LABEL_LAYOUT = 0x10;
constexpr uint32_t CHILD_STYLE = 0x100;
// Switched on and off as one set; FrameSetMouseFlags takes the bits to set and then the bits to
// clear.
constexpr uint32_t MOUSE_FLAGS = 0x11;
// Means no team colour. RefreshBars also uses it as the upper limit of the allegiance index, so a
// larger index falls back to no colour.
constexpr uint32_t COLOR_NONE = 8;
constexpr uint32_t COLOR_GONE_AGENT = 7;
constexpr uint32_t TEXT_POINTS = 4;
// Divisors that turn a regeneration rate into arrows. Health with a rate of 0.0125 and a maximum
// of 480 gives 0.0125 * 480 / 2 = 3 arrows.
constexpr float ENERGY_REGEN = 0.33f;
constexpr float HEALTH_REGEN = 2.0f;
constexpr float HEALTH_CAP = 0.8f;
constexpr uint32_t ACTION_DEAD = 0;
constexpr uint32_t ACTION_HEALTH = 5;
constexpr uint32_t ACTION_ENERGY = 1;
constexpr float ENERGY_HEIGHT = 12;
// The HUD bar's thickness as a share of its longer side, never below HUD_MIN.
constexpr float HUD_RATIO = 0.08f;
constexpr float HUD_MIN = 4;
constexpr float ROW_HEIGHT = 22;

// Party flag icon.
constexpr uint32_t ART_PARTY_FLAG = 301080;
constexpr float PARTY_FLAG_SIZE = 24;
HFrameImageList s_partyFlagList;

// Status dots.
constexpr uint32_t ART_DOTS = 143004;
constexpr uint32_t ART_COMBO = 164481;
HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

// Outposts differ in three ways here: a selection is also reported to the parent, a disabled row
// keeps its mouse input, and a target highlight outlives a change of target.
bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Passes the integer itself in place of the message pointer, not its address. Frame 0 is ignored,
// so callers can name a child that the frame's style left out.
void Send(FrameId f, uint32_t msgId, uintptr_t v) {
    if (f)
        FrameSendMsg(f, msgId, Value(v), nullptr);
}

// Rounds to the nearest integer, halves upwards. Negative values and NaN fail the comparison and
// give 0.
uint32_t RoundU(float v) {
    return v > 0 ? uint32_t(std::lround(v)) : 0;
}

// ------------------------------------------------------------ status frame

class GmAgentStatus : public CUiCtlInstance {
public:
    // Builds the children that the style asks for and only then sets the agent, because SetAgent
    // sends its values to children that must already exist. The create parameter holds the agent
    // id; without one the frame starts with agent 0.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const uint32_t agent = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
        if (Style(GM_AGENT_STATUS_STYLE_ACTION))
            FrameCreate(id, CHILD_STYLE, GM_AGENT_STATUS_CHILD_ACTION, GmCoreActionProc, 0, nullptr);
        uint32_t barStyle = Style(GM_AGENT_STATUS_STYLE_HUD_SIZE) ? BAR_STYLE_HUD : BAR_STYLE;
        if (Style(GM_AGENT_STATUS_STYLE_NO_FADE))
            barStyle |= BAR_STYLE_NO_FADE;
        if (Style(AGENT_STATUS_STYLE_SHOW_ENERGY))
            MakeBar(GM_AGENT_STATUS_CHILD_ENERGY, barStyle);
        if (Style(AGENT_STATUS_STYLE_SHOW_HEALTH))
            MakeBar(GM_AGENT_STATUS_CHILD_HEALTH, barStyle);
        // A HUD frame is bars only: it gets neither dots nor label, and the later sends to them do
        // nothing.
        if (!Style(GM_AGENT_STATUS_STYLE_HUD)) {
            if (!Style(GM_AGENT_STATUS_STYLE_NO_DOTS))
                FrameCreate(id, CHILD_STYLE, GM_AGENT_STATUS_CHILD_DOTS, GmAgentStatusDotProc, 0, nullptr);
            uint32_t labelStyle = Style(GM_AGENT_STATUS_STYLE_NO_DOTS) ? LABEL_STYLE_NO_DOTS : LABEL_STYLE;
            if (Style(GM_AGENT_STATUS_STYLE_NO_FADE))
                labelStyle |= LABEL_STYLE_NO_FADE;
            if (Style(GM_AGENT_STATUS_STYLE_FULL))
                labelStyle |= LABEL_STYLE_FULL;
            const FrameId label =
                FrameCreate(id, labelStyle, GM_AGENT_STATUS_CHILD_LABEL, GmAgentNameLabelProc, 0, nullptr);
            Send(label, GM_AGENT_NAME_MSG_SET_LAYOUT, LABEL_LAYOUT);
        }
        m_agent = ~0u;  // so that following the create parameter counts as a change
        SetAgent(agent);
        // The tick serves only to poll the bars, so a frame without bars doesn't ask for it.
        if (HasBar())
            FrameRegisterMsg(id, FRAME_MSG_TICK);
        for (uint32_t m : {MSG_AGENT_CREATED, MSG_AGENT_REMOVED, GM_STATUS_MSG_STATUS_CHANGED,
                           GM_STATUS_MSG_TARGET_CHANGED})
            FrameRegisterMsg(id, m);
    }

    // Health and energy have no change message here, so their current values are read again on
    // each tick.
    void OnTick(const FrameMsgTick *) override {
        if (!HasBar()) {
            LogMsgA(2, "Agent status: tick without a bar");
            return;
        }
        RefreshBars();
    }

    void OnEnable(const void *msg) override {
        FrameSetMouseFlags(ThisFrame(), FrameMsgValue(msg) ? MOUSE_FLAGS : 0, FrameMsgValue(msg) ? 0 : MOUSE_FLAGS);
    }

    void OnMouseOver(const void *msg) override {
        SetFlag(GM_AGENT_STATUS_FLAG_HOVER, FrameMsgValue(msg) != 0);
        RefreshHighlights();
    }

    // Selects the agent or player on a press of button 0. With key 148 held, a HUD frame first
    // sends core actions about the agent: the dead action alone for a dead one, otherwise one
    // action for each bar present. The selection follows in either case.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button != 0 || !m->over)
            return;
        // Only a double click may interact with the target as well as select it; a single click
        // carries the no-interact flag, and in a HUD frame the double click gets it too.
        uint32_t flags = (m->flag & 1) ? GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK
                                       : GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT;
        if (Style(GM_AGENT_STATUS_STYLE_HUD)) {
            flags |= GM_SELECT_NO_INTERACT;
            if (HasBar() && GmIsKey148Down() && m_agent && AvCharHasData(m_agent)) {
                if (AvCharGetStatus(m_agent) & STATUS_DEAD) {
                    CharCliAgentSendAction(ACTION_DEAD, m_agent);
                } else {
                    if (Child(GM_AGENT_STATUS_CHILD_HEALTH))
                        CharCliAgentSendAction(ACTION_HEALTH, m_agent);
                    if (Child(GM_AGENT_STATUS_CHILD_ENERGY))
                        CharCliAgentSendAction(ACTION_ENERGY, m_agent);
                }
            }
        }
        // A player is selected by player id rather than by agent, since a player may have no agent
        // at the moment.
        if (m_player) {
            const UiMsgGameSelect s{flags, m_player};
            FrameBroadcastMsg(GM_UI_MSG_SELECT_PLAYER, &s, nullptr);
        } else {
            const UiMsgGameSelect s{flags, m_agent};
            FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &s, nullptr);
        }
        if (InOutpost())
            FrameNotifyParent(ThisFrame(), GM_AGENT_STATUS_NOTIFY_SELECT, 1, 0);
    }

    // In HUD size the longer side is taken whole and decides the direction, equal sides counting
    // as vertical. The other side is 8% of it, limited by the room and at least 4: 300 by 50 gives
    // 24, 300 by 10 gives 10, and 300 by 2 gives 4. Otherwise the row is 22 high. Two bars add 12,
    // so a normal row becomes 34.
    void OnMeasure(const FrameMsgMeasure *m) override {
        if (Style(GM_AGENT_STATUS_STYLE_HUD_SIZE)) {
            if (m->maxWidth > m->maxHeight) {
                m->size[0] = m->maxWidth;
                m->size[1] = std::max(std::min(HUD_RATIO * m->maxWidth, m->maxHeight), HUD_MIN);
            } else {
                m->size[0] = std::max(std::min(HUD_RATIO * m->maxHeight, m->maxWidth), HUD_MIN);
                m->size[1] = m->maxHeight;
            }
        } else {
            m->size[0] = m->maxWidth;
            m->size[1] = ROW_HEIGHT;
        }
        if (Child(GM_AGENT_STATUS_CHILD_ENERGY) && Child(GM_AGENT_STATUS_CHILD_HEALTH))
            m->size[1] += ENERGY_HEIGHT;
    }

    // Hands out the area in a fixed order, m being what is left. Placements with a CONSUME flag
    // cut their strip from m, so a changed order moves the children. In a row 34 high with both
    // bars, energy takes the bottom 12 and health the 22 above.
    void OnLayout(const FrameMsgSize *size) override {
        if (!(size->width > 0) || !(size->height > 0))
            return;
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId action = Child(GM_AGENT_STATUS_CHILD_ACTION)) {
            Place(action, P::LEFT | P::CENTER | P::CONSUME_H, &m);
            FrameMarginsShrink(3, P::LEFT, &m);
        }
        const FrameId energy = Child(GM_AGENT_STATUS_CHILD_ENERGY);
        const FrameId health = Child(GM_AGENT_STATUS_CHILD_HEALTH);
        if (energy) {
            if (health) {
                P p{P::INPUT_HEIGHT, 0, ENERGY_HEIGHT, 0, 0, 0, 0};
                FrameMarginsPlace(energy, P::BOTTOM | P::FILL_H | P::CONSUME_V, &m, &p);
            } else {
                FrameRect all = m;
                Place(energy, P::FILL_H | P::FILL_V, &all);
            }
        }
        if (health) {
            FrameRect all = m;
            Place(health, P::FILL_H | P::FILL_V, &all);
        }
        // From here on the margins apply inside the bar area, to the children drawn on top of it.
        FrameMarginsShrink(3, P::LEFT, &m);
        FrameMarginsShrink(4, P::RIGHT, &m);
        if (const FrameId flag = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
            Place(flag, P::LEFT | P::CENTER | P::CONSUME_H, &m);
        const FrameId dots = Child(GM_AGENT_STATUS_CHILD_DOTS);
        // Hidden dots take no room, which leaves the label the full width; whoever shows or hides
        // them must invalidate the layout.
        if (dots && FrameIsShown(dots)) {
            Place(dots, P::RIGHT | P::CENTER | P::CONSUME_H, &m);
            FrameMarginsShrink(4, P::RIGHT, &m);
        }
        if (const FrameId label = Child(GM_AGENT_STATUS_CHILD_LABEL)) {
            // Characters and full-style rows have their name at the left, other agents in the
            // centre. The agent must exist before its kind is asked for.
            if (Style(GM_AGENT_STATUS_STYLE_FULL) || (AvAgentExists(m_agent) && AvGetAgentDef(m_agent) == AV_VIEW_CHAR)) {
                FrameMarginsShrink(2, P::LEFT, &m);
                Place(label, P::LEFT | P::CENTER, &m);
            } else {
                Place(label, P::CENTER, &m);
            }
        }
    }

    // Handles the control messages that need no answer. The return value is 1 for a message known
    // here and 0 for others.
    int32_t Message(uint32_t msgId, const void *msg) {
        const uint32_t v = uint32_t(uintptr_t(msg));
        switch (msgId) {
        case GM_AGENT_STATUS_MSG_SET_AGENT:
            // Cleared before SetAgent, which names the label after the agent only while no player
            // is set.
            m_player = 0;
            SetAgent(v);
            return 1;
        case GM_AGENT_STATUS_MSG_ENABLE: {
            const bool was = !(m_flags & GM_AGENT_STATUS_FLAG_DISABLED);
            SetFlag(GM_AGENT_STATUS_FLAG_DISABLED, v == 0);
            // Stops when the state is unchanged: enabling an enabled frame (was true, v 1) or
            // disabling a disabled one (was false, v 0) refreshes nothing.
            if (was == (v != 0))
                return 1;
            if (const FrameId dots = Child(GM_AGENT_STATUS_CHILD_DOTS))
                FrameShow(dots, v != 0);
            Send(Child(GM_AGENT_STATUS_CHILD_LABEL), GM_AGENT_NAME_MSG_ENABLE, v);
            // In an outpost even a disabled row stays clickable.
            const bool mouse = v || InOutpost();
            FrameSetMouseFlags(ThisFrame(), mouse ? MOUSE_FLAGS : 0, mouse ? 0 : MOUSE_FLAGS);
            RefreshHighlights();
            RefreshBars();
            FrameInvalidateLayout(ThisFrame());
            return 1;
        }
        case GM_AGENT_STATUS_MSG_SET_PLAYER:
            SetPlayer(v);
            return 1;
        case GM_AGENT_STATUS_MSG_SELECT:
            SetFlag(GM_AGENT_STATUS_FLAG_TARGET, v != 0);
            RefreshHighlights();
            return 1;
        case GM_AGENT_STATUS_MSG_LABEL_75:
            // Forwards the whole pointer-sized value; v holds only its lower 32 bits.
            Send(Child(GM_AGENT_STATUS_CHILD_LABEL), GM_AGENT_NAME_MSG_SET_NAME, uintptr_t(msg));
            return 1;
        case GM_AGENT_STATUS_MSG_LABEL_76:
            Send(Child(GM_AGENT_STATUS_CHILD_LABEL), GM_AGENT_NAME_MSG_SET_PROFESSIONS, uintptr_t(msg));
            return 1;
        default:
            return 0;
        }
    }

    // Receives the registered broadcasts, whose payloads differ by message. The first word is read
    // as an agent id only for the created and removed messages; the other cases cast to their own
    // notice type.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        const uint32_t agent = *static_cast<const uint32_t *>(msg);
        switch (msgId) {
        case MSG_AGENT_CREATED:
        case MSG_AGENT_REMOVED:
            // The action child is told agent 0 while the agent doesn't exist, so both its arrival
            // and its removal call for a new send.
            if (Style(GM_AGENT_STATUS_STYLE_ACTION) && agent == m_agent && m_agent)
                SendActionAgent();
            if (Style(GM_AGENT_STATUS_STYLE_TRACK) && agent == m_agent && m_agent) {
                SetFlag(GM_AGENT_STATUS_FLAG_GONE, msgId == MSG_AGENT_REMOVED);
                RefreshLabelColor();
            }
            break;
        case GM_STATUS_MSG_STATUS_CHANGED: {
            const auto *n = static_cast<const AvCharStatusNotice *>(msg);
            // Acts only when the death bit itself changed for the followed agent; other status
            // changes reach the health bar with the next tick.
            if (m_agent && n->agentId == m_agent && (n->changed & STATUS_DEAD)) {
                SetFlag(GM_AGENT_STATUS_FLAG_DEAD, n->status & STATUS_DEAD);
                RefreshLabelColor();
            }
            break;
        }
        case GM_STATUS_MSG_TARGET_CHANGED:
            TargetHighlight(static_cast<const AvTargetNotice *>(msg)->manualTarget);
            break;
        case GM_STATUS_MSG_PARTY_FLAG: {
            const auto *n = static_cast<const GmPartyFlagNotice *>(msg);
            // Only notices of party index 0 count, and only those about the player shown.
            if (n->partyIndex == 0 && m_player && n->playerId == m_player)
                RefreshPartyFlag();
            break;
        }
        default:
            break;
        }
    }

    uint32_t Flags() const { return m_flags; }

private:
    bool Style(uint32_t bits) const { return FrameTestStyles(ThisFrame(), bits) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // Asks the styles, not the children, so it is already valid during creation.
    bool HasBar() const {
        return Style(AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH);
    }
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }

    static void Place(FrameId child, uint32_t flags, FrameRect *m) {
        P p{};
        FrameMarginsPlace(child, flags, m, &p);
    }

    // Creates a progress bar and gives it its maximum before any value. The negative layer keeps
    // it apart from the label, dots and flag, which share its area.
    void MakeBar(int32_t code, uint32_t style) {
        const FrameId bar = FrameCreate(ThisFrame(), style, code, UiCtlProgressStatProc, 0, nullptr);
        if (!bar)
            return;
        Send(bar, CTL_PROGRESS_MSG_SET_MAX, GM_AGENT_STATUS_BAR_MAX);
        FrameSetLayer(bar, -1);
    }

    // Makes agent the subject and recomputes everything that depends on it. It runs in full even
    // for the same agent, as SetPlayer relies on; only the reset of the bars' colour and skin
    // waits for a real change. Agent 0 means nobody.
    void SetAgent(uint32_t agent) {
        const FrameId id = ThisFrame();
        if (agent != m_agent) {
            for (int32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY}) {
                Send(Child(code), UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, COLOR_NONE);
                Send(Child(code), UI_CTL_PROGRESS_STAT_MSG_SKIN, UI_CTL_PROGRESS_STAT_SKINS);
            }
        }
        m_agent = agent;
        // Only the disabled flag survives a change of agent. Dead, target, hover and gone are
        // worked out afresh, so nothing of the previous agent remains.
        uint32_t flags = m_flags & GM_AGENT_STATUS_FLAG_DISABLED;
        if (agent && AvCharHasData(agent) && (AvCharGetStatus(agent) & STATUS_DEAD))
            flags |= GM_AGENT_STATUS_FLAG_DEAD;
        if (agent && agent == AvSelectGetManualTarget())
            flags |= GM_AGENT_STATUS_FLAG_TARGET;
        if (FrameIsMouseOver(id))
            flags |= GM_AGENT_STATUS_FLAG_HOVER;
        if (Style(GM_AGENT_STATUS_STYLE_TRACK) && !AvAgentExists(agent))
            flags |= GM_AGENT_STATUS_FLAG_GONE;
        m_flags = flags;
        RefreshHighlights();
        if (Style(GM_AGENT_STATUS_STYLE_ACTION))
            SendActionAgent();
        // With a player set, the label is named by SetPlayer instead.
        if (!m_player)
            Send(Child(GM_AGENT_STATUS_CHILD_LABEL), GM_AGENT_NAME_MSG_SET_AGENT, agent);
        if (const FrameId dots = Child(GM_AGENT_STATUS_CHILD_DOTS)) {
            Send(dots, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, agent);
            FrameShow(dots, !(m_flags & GM_AGENT_STATUS_FLAG_DISABLED));
        }
        FrameSetMouseFlags(id, MOUSE_FLAGS, 0);
        // The target flag is already right at this point; the call is for the notification that
        // tells an outpost's parent that the manual target is shown here.
        TargetHighlight(AvSelectGetManualTarget());
        RefreshBars();
        FrameInvalidateLayout(id);
    }

    // The core-action menu acts only on agents the view has.
    void SendActionAgent() {
        Send(Child(GM_AGENT_STATUS_CHILD_ACTION), GM_CORE_ACTION_MSG_AGENT, AvAgentExists(m_agent) ? m_agent : 0);
    }

    // Shows a player through the agent the player currently has. m_player is set first, so that
    // SetAgent leaves the label alone and the player's name is sent afterwards.
    void SetPlayer(uint32_t player) {
        m_player = player;
        SetAgent(player ? CharCliPlayerGetAgent(player) : 0);
        Send(Child(GM_AGENT_STATUS_CHILD_LABEL), GM_AGENT_NAME_MSG_SET_PLAYER, player);
        const FrameId id = ThisFrame();
        // The old flag goes before a new one is made, so there is at most one child with this
        // code.
        if (const FrameId old = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
            FrameDestroy(old);
        const uint32_t party = PartyCliGetPlayerPartyId();
        uint32_t index = 0;
        // The party flag is only for other members of the own party, in an outpost and not while
        // observing. The flag message is registered exactly when these conditions hold and
        // unregistered otherwise.
        if (player && party && PartyCliPartyFindPlayer(party, player, &index) &&
            CharCliPlayerGetAgent(player) != CharCliAgentGetControlled() && InOutpost() && !MissionCliIsObserver()) {
            FrameCreate(id, 0, GM_AGENT_STATUS_CHILD_PARTY_FLAG, GmAgentStatusPartyFlagProc, 0, nullptr);
            if (const FrameId flag = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
                FrameSetLayer(flag, 1);
            FrameRegisterMsg(id, GM_STATUS_MSG_PARTY_FLAG);
            RefreshPartyFlag();
        } else {
            FrameUnregisterMsg(id, GM_STATUS_MSG_PARTY_FLAG);
        }
        FrameInvalidateLayout(id);
    }

    void RefreshPartyFlag() {
        if (const FrameId flag = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
            FrameShow(flag, PartyCliPartyPlayerHasFlag2(PartyCliGetPlayerPartyId(), m_player) != 0);
    }

    // Compares the shown agent with the manual target. A match sets the flag and, in an outpost,
    // tells the parent each time. Without a match the flag is cleared outside outposts only;
    // inside, it stays until the select message with 0 or a new SetAgent call clears it.
    void TargetHighlight(uint32_t manual) {
        const uint32_t before = m_flags;
        if (m_agent && m_agent == manual) {
            SetFlag(GM_AGENT_STATUS_FLAG_TARGET, true);
            if (InOutpost())
                FrameNotifyParent(ThisFrame(), GM_AGENT_STATUS_NOTIFY_SELECT, 1, 0);
        } else if (!InOutpost()) {
            SetFlag(GM_AGENT_STATUS_FLAG_TARGET, false);
        }
        // Redraws the highlights only if the flag really changed.
        if (before != m_flags)
            RefreshHighlights();
    }

    // Passes hover and target on to the bars if the style wants highlights. The label colour is
    // refreshed in any case, as it depends on further flags.
    void RefreshHighlights() {
        if (Style(GM_AGENT_STATUS_STYLE_HIGHLIGHT)) {
            for (int32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY}) {
                Send(Child(code), UI_CTL_PROGRESS_STAT_MSG_OPTION1, (m_flags & GM_AGENT_STATUS_FLAG_HOVER) != 0);
                Send(Child(code), UI_CTL_PROGRESS_STAT_MSG_OPTION2, (m_flags & GM_AGENT_STATUS_FLAG_TARGET) != 0);
            }
        }
        RefreshLabelColor();
    }

    void RefreshLabelColor() {
        const FrameId label = Child(GM_AGENT_STATUS_CHILD_LABEL);
        if (!label)
            return;
        // The first matching state wins, in the order disabled, dead, gone, target. A dead agent
        // that is also the target therefore keeps the dead colour.
        uint32_t color = GM_AGENT_STATUS_COLOR_NORMAL;
        if (m_flags & GM_AGENT_STATUS_FLAG_DISABLED)
            color = GM_AGENT_STATUS_COLOR_DISABLED;
        else if (m_flags & GM_AGENT_STATUS_FLAG_DEAD)
            color = GM_AGENT_STATUS_COLOR_DEAD;
        else if (m_flags & GM_AGENT_STATUS_FLAG_GONE)
            color = GM_AGENT_STATUS_COLOR_GONE;
        else if ((m_flags & GM_AGENT_STATUS_FLAG_TARGET) && Style(GM_AGENT_STATUS_STYLE_HIGHLIGHT))
            color = GM_AGENT_STATUS_COLOR_TARGET;
        FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_COLOR, &color, nullptr);
    }

    // Reads the agent's current values into the bars present. A disabled frame shows empty bars
    // with skin 2, an agent without data empty ones with skin 8. The data check comes before the
    // reads of energy, health and status.
    void RefreshBars() {
        const bool hasData = m_agent && AvCharHasData(m_agent);
        const bool disabled = m_flags & GM_AGENT_STATUS_FLAG_DISABLED;
        if (const FrameId energy = Child(GM_AGENT_STATUS_CHILD_ENERGY)) {
            if (disabled) {
                ClearBar(energy, 2);
            } else if (!hasData) {
                ClearBar(energy, 8);
            } else {
                AvCharStat s{};
                AvCharGetEnergy(m_agent, &s);
                SetBar(energy, s, 3, COLOR_NONE, ENERGY_REGEN, 0, 0);
            }
        }
        if (const FrameId health = Child(GM_AGENT_STATUS_CHILD_HEALTH)) {
            if (disabled) {
                ClearBar(health, 2);
            } else if (hasData) {
                AvCharStat s{};
                AvCharGetHealth(m_agent, &s);
                const uint32_t status = AvCharGetStatus(m_agent);
                uint32_t skin = 5, color = COLOR_NONE;
                // Team colouring replaces the status skins: the skin stays 5 and only the colour
                // varies. Without it the status bits are tried in the order 0x40, 1, 0x400, so the
                // first one set decides the skin.
                if (Style(GM_AGENT_STATUS_STYLE_TEAM_COLOR)) {
                    // The view's team colour index (its data record's).
                    color = AvAgentExists(m_agent) ? std::min(AvCharGetDataAllegiance(m_agent), COLOR_NONE)
                                                   : COLOR_GONE_AGENT;
                } else if (status & 0x40) {
                    skin = 7;
                } else if (status & 1) {
                    skin = 0;
                } else if (status & 0x400) {
                    skin = 1;
                }
                // The minimum of 1 point keeps a living agent with a sliver of health from reading
                // 0. A cap of 0 means no cap.
                SetBar(health, s, skin, color, HEALTH_REGEN, 1, (status & STATUS_CAPPED) ? HEALTH_CAP : 0);
            } else if (Style(GM_AGENT_STATUS_STYLE_FULL)) {
                // In the full style a subject without data gets a full health bar instead of an
                // empty one.
                AvCharStat full{1, 1, 0, 1, 0};
                SetBar(health, full, 5, COLOR_NONE, HEALTH_REGEN, 1, 0);
            } else {
                ClearBar(health, 8);
            }
        }
    }

    // Converts the stat and sends all six settings of the bar. The number on the bar appears in
    // HUD frames only; for others the label is emptied.
    void SetBar(FrameId bar, const AvCharStat &s, uint32_t skin, uint32_t color, float regen, uint32_t minPoints,
                float cap) {
        const bool hud = Style(GM_AGENT_STATUS_STYLE_HUD);
        const GmAgentStatusBar b =
            GmAgentStatusBarCompute(s, regen, minPoints, cap, hud, (s.status & STATUS_DEAD) != 0);
        Send(bar, CTL_PROGRESS_MSG_SET_CURRENT, b.value);
        if (hud)
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL,
                         TextEncode(TEXT_POINTS, TEXT_PARAM_NUM1, b.points, TEXT_PARAM_NONE), nullptr);
        else
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, nullptr, nullptr);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_VALUE2, b.level);
        // Widened as a signed value first, so that a negative count, for loss instead of gain,
        // survives the trip through the message pointer.
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_ARROWS, uintptr_t(intptr_t(b.regeneration)));
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, color);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, skin);
    }

    // Empties the bar. It writes the same six settings as SetBar, so no number, arrow or colour of
    // an earlier agent is left behind.
    static void ClearBar(FrameId bar, uint32_t skin) {
        Send(bar, CTL_PROGRESS_MSG_SET_CURRENT, 0);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, nullptr, nullptr);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_VALUE2, GM_AGENT_STATUS_BAR_MAX);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_ARROWS, 0);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, skin);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, COLOR_NONE);
    }

    // The agent shown, 0 for none.
    uint32_t m_agent = 0;
    // Nonzero while the frame shows a player; it then takes precedence over m_agent for the label
    // and for selection.
    uint32_t m_player = 0;
    // The GM_AGENT_STATUS_FLAG_ bits, read from outside through GmAgentStatusGetFlags.
    uint32_t m_flags = 0;
};

// ------------------------------------------------------------ status dots

struct DotRecord {
    // The dots frame itself, so that DotsFollow can reach the children with the record alone.
    FrameId frame;
    // The agent followed; with 0, status notices are ignored and combo notices hide the combo
    // image.
    uint32_t agent;
};

// Null before the record is made and after FRAME_MSG_DESTROY, which sets the slot back to 0.
DotRecord *Dots(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<DotRecord *>(*hdr->param) : nullptr;
}

// Shows or hides every status dot from a complete status word: dot i is child i + 1, as child 0 is
// the combo image. The frame's width depends on how many are shown, so its size is invalidated
// along with its layout.
void DotsShowStatus(FrameId id, uint32_t status) {
    for (uint32_t i = 0; i < GM_AGENT_STATUS_DOTS; ++i)
        if (const FrameId dot = FrameGetChild(id, int32_t(i + 1)))
            FrameShow(dot, (status & GM_AGENT_STATUS_DOT_FLAGS[i]) != 0);
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
}

void DotsShowCombo(FrameId id, uint32_t agent, uint32_t state) {
    const FrameId combo = FrameGetChild(id, GM_AGENT_STATUS_DOT_CHILD_COMBO);
    if (!combo)
        return;
    // An unknown state is logged and treated as none, which keeps the image index below within the
    // defined states.
    if (state >= CHAR_COMBO_STATES) {
        LogMsgA(2, "Status dots: combo state %u of agent %u out of range", state, agent);
        state = CHAR_COMBO_STATE_NONE;
    }
    // Images are counted from 0 and states from 1, so state 1 shows image 0. The none state has no
    // image and is just hidden.
    if (state != CHAR_COMBO_STATE_NONE)
        CtlImageListSetImage(combo, s_comboImageList, state - 1);
    FrameShow(combo, state != CHAR_COMBO_STATE_NONE);
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
}

// Switches to another agent and shows its present state at once, since later notices report only
// changes. An agent that is missing or isn't a character shows no dots.
void DotsFollow(DotRecord *r, uint32_t agent) {
    r->agent = agent;
    if (agent && AvAgentExists(agent) && AvGetAgentDef(agent) == AV_VIEW_CHAR) {
        DotsShowStatus(r->frame, AvCharGetStatus(agent));
        DotsShowCombo(r->frame, agent, AvCharGetComboState(agent));
    } else {
        DotsShowStatus(r->frame, 0);
        DotsShowCombo(r->frame, agent, CHAR_COMBO_STATE_NONE);
    }
}

// Dots are square: as high as the row allows, up to their full size. Measuring and layout both use
// this, so that their widths agree.
float DotSide(float height) {
    return std::min(height, float(GM_AGENT_STATUS_DOT_SIZE));
}

}  // namespace

// Turns a stat's fractions into bar units and, for a HUD, into points and arrows. With a fraction
// of 0.5, valueA 0.75 and a maximum of 480, the HUD reads 240 points, the bar fills to half of its
// maximum and the level stands at three quarters. Points and arrows stay 0 outside a HUD.
GmAgentStatusBar GmAgentStatusBarCompute(const AvCharStat &stat, float regenDivisor, uint32_t minPoints, float cap,
                                         bool hud, bool dead) {
    GmAgentStatusBar b{};
    // The shown part never exceeds valueA, which is also the level when there is no cap.
    const float shown = std::min(stat.fraction, stat.valueA);
    if (hud) {
        // The small addition makes up for float error before rounding down: a product of 239.9998
        // still gives 240. The minimum applies first, and a dead agent always gets 0.
        b.points = dead ? 0 : uint32_t(std::floor(std::max(float(minPoints), shown * float(stat.maximum)) + 0.001f));
        // A divisor of 0 gives no arrows. A result that isn't finite also becomes 0, and the clamp
        // keeps the rounded value within int32_t.
        const float regen = regenDivisor != 0 ? stat.rateB * float(stat.maximum) / regenDivisor : 0;
        b.regeneration = std::isfinite(regen) ? int32_t(std::lround(std::clamp(regen, -1e6f, 1e6f))) : 0;
    }
    const float scale = float(GM_AGENT_STATUS_BAR_MAX);
    if (cap <= 0) {
        b.value = RoundU(shown * scale);
        b.level = RoundU(stat.valueA * scale);
    } else {
        // The cap scales both values: a shown half with a cap of 0.8 fills 0.4 of the bar, with
        // the level at 0.8.
        b.value = RoundU(shown * cap * scale);
        b.level = RoundU(cap * scale);
    }
    // The server's fractions may exceed one; the bar never does.
    b.value = std::min(b.value, GM_AGENT_STATUS_BAR_MAX);
    b.level = std::min(b.level, GM_AGENT_STATUS_BAR_MAX);
    // Possible only with a cap and a fraction above one: 1.25 shown with a cap of 0.8 gives the
    // full bar against a level of 0.8, and is cut back to the level.
    if (b.value > b.level) {
        LogMsgA(2, "Agent status: shown value %u above level %u", b.value, b.level);
        b.value = b.level;
    }
    return b;
}

// Broadcasts are taken first, then the frame's own control messages, which need an existing
// instance, and the rest goes to the common instance handling. The range test relies on the
// control message ids lying between SET_AGENT and GET_FLAGS.
int32_t GmAgentStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<GmAgentStatus>(hdr, msg))
        return 1;
    if (hdr->msgId >= GM_AGENT_STATUS_MSG_SET_AGENT && hdr->msgId <= GM_AGENT_STATUS_MSG_GET_FLAGS && hdr->param &&
        *hdr->param) {
        // Answered here because the result goes through out, which Message() doesn't receive.
        if (hdr->msgId == GM_AGENT_STATUS_MSG_GET_FLAGS) {
            if (out)
                *static_cast<uint32_t *>(out) = UiCtlInstancePtr<GmAgentStatus>(hdr)->Flags();
            return 1;
        }
        return UiCtlInstancePtr<GmAgentStatus>(hdr)->Message(hdr->msgId, msg);
    }
    return UiCtlInstanceProc<GmAgentStatus>(hdr, msg, out);
}

uint32_t GmAgentStatusGetFlags(FrameId frameId) {
    uint32_t flags = 0;
    // Another class may use the same message number for something else, so such a frame is never
    // sent it. The 0 returned then looks the same as no flags set.
    if (!FrameHasClass(frameId, GmAgentStatusProc))
        return 0;
    FrameSendMsg(frameId, GM_AGENT_STATUS_MSG_GET_FLAGS, nullptr, &flags);
    return flags;
}

// Draws the flag image at a fixed size. The image list is made once for the class and shared;
// painting is skipped if it couldn't be made.
int32_t GmAgentStatusPartyFlagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        s_partyFlagList =
            UiArtImageList(GR_FORMAT_ARGB4444, 7, 18, {32, 32}, {128, 32}, ART_PARTY_FLAG, 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_partyFlagList);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // Draws in the pass for the first layer only, so the image is added once.
        if ((paint->layers & 1u) && s_partyFlagList)
            FrameContentAddImage(hdr->frameId, &paint->frame, s_partyFlagList, 1, 0, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = PARTY_FLAG_SIZE;
        m->size[1] = PARTY_FLAG_SIZE;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Frame procedure of the dots: a row of image children of which only those that apply are shown.
// Each frame keeps its agent in a DotRecord held in the frame's parameter slot.
int32_t GmAgentStatusDotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // The lists must be empty here, or overwriting the handles would lose the earlier lists.
        ASSERTMSG(!s_dotImageList, "!s_dotImageList");
        ASSERTMSG(!s_comboImageList, "!s_comboImageList");
        s_dotImageList = UiArtImageList(GR_FORMAT_ARGB4444, 7, 18, {16, 16}, {32, 32}, ART_DOTS, 4);
        s_comboImageList =
            UiArtImageList(GR_FORMAT_DXT1, 7, 18, {16, 16}, {32, 32}, ART_COMBO, 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (HFrameImageList *list : {&s_dotImageList, &s_comboImageList})
            UiImageListClose(list);
        break;
    case FRAME_MSG_CREATE: {
        if (hdr->param) {
            // The frame owns this record; FRAME_MSG_DESTROY deletes it.
            auto *r = new DotRecord{id, 0};
            *hdr->param = reinterpret_cast<uintptr_t>(r);
        }
        // Code 0 is the combo image, and codes 1 to GM_AGENT_STATUS_DOTS are the status dots with
        // a fixed image each. All start hidden until an agent is set.
        for (int32_t code = 0; code <= int32_t(GM_AGENT_STATUS_DOTS); ++code) {
            const FrameId c = FrameCreate(id, 0, code, CtlImageListProc, 0, nullptr);
            if (!c)
                continue;
            if (code > 0)
                CtlImageListSetImage(c, s_dotImageList, uint32_t(code - 1));
            FrameShow(c, 0);
        }
        FrameRegisterMsg(id, GM_STATUS_MSG_STATUS_CHANGED);
        FrameRegisterMsg(id, GM_STATUS_MSG_COMBO_CHANGED);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (DotRecord *r = Dots(hdr)) {
            delete r;
            *hdr->param = 0;
        }
        break;
    case GM_AGENT_STATUS_DOT_MSG_SET_AGENT:
        if (DotRecord *r = Dots(hdr))
            DotsFollow(r, uint32_t(uintptr_t(msg)));
        return 1;
    case GM_STATUS_MSG_STATUS_CHANGED: {
        DotRecord *r = Dots(hdr);
        const auto *n = static_cast<const AvCharStatusNotice *>(msg);
        // Changes that touch no dot bit are skipped, which saves a new measure and layout of the
        // row.
        if (r && n && r->agent && n->agentId == r->agent && (n->changed & GM_AGENT_STATUS_DOT_FLAG_MASK))
            DotsShowStatus(id, n->status);
        return 1;
    }
    // A notice about any other agent hides the combo image here, so a single notice moves it from
    // one row to another.
    case GM_STATUS_MSG_COMBO_CHANGED: {
        DotRecord *r = Dots(hdr);
        const auto *n = static_cast<const GmComboNotice *>(msg);
        if (!r || !n)
            return 1;
        // Only one agent shows a combo state at a time.
        DotsShowCombo(id, n->agentId, r->agent && n->agentId == r->agent ? n->state : CHAR_COMBO_STATE_NONE);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const float s = DotSide(m->maxHeight);
        // The width is one side for each child shown, so with nothing shown the frame has no
        // width.
        uint32_t shown = 0;
        for (int32_t code = 0; code <= int32_t(GM_AGENT_STATUS_DOTS); ++code)
            if (const FrameId c = FrameGetChild(id, code); c && FrameIsShown(c))
                ++shown;
        m->size[0] = s * float(shown);
        m->size[1] = s;
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        const float s = DotSide(size->height);
        // Fills from the right edge, the combo image first, and leaves no gap for hidden children.
        // With a width of 48 and a side of 16, three shown children start at 32, 16 and 0.
        float right = size->width;
        for (int32_t code = 0; code <= int32_t(GM_AGENT_STATUS_DOTS); ++code) {
            const FrameId c = FrameGetChild(id, code);
            if (!c || !FrameIsShown(c))
                continue;
            FrameSetRect(c, {right - s, (size->height - s) / 2}, {s, s});
            right -= s;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
