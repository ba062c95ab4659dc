/*
 * Runs the party window's command controls as frame procedures, each handing its messages to a
 * per-frame instance class. Commands go out as party-client or hero calls and are not mirrored
 * locally: a control changes its look when a later lock, leader, member or selection message makes
 * it read the client's state again. The remove button works on a selection pushed to it by
 * message, while the join panel asks its roster for the selection when it needs it. Image lists
 * belong to the window classes, not to instances, so they are made at class init and closed at
 * class shutdown.
 */
#include "ui/game/party/ptcommands.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclihero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t LEFT_BUTTON = 0;
constexpr uint32_t LAYER_IMAGE = 0;
constexpr uint32_t LAYER_HIGHLIGHT = 5;

constexpr uint32_t JOIN_ROSTER_STYLES = ROSTER_STYLE_INCOMING_INVITES_ONLY;

// Starting value of m_tip. It equals none of the ids RemoveTip returns, so the first RefreshRemove
// sees a change and sets the tooltip.
constexpr uint32_t TIP_NONE = 100298;
constexpr uint32_t UI_MSG_SEARCH_OPENED = 0x100001A7;
constexpr uint32_t UI_MSG_SEARCH_CLOSED = 0x100001A5;
constexpr uint32_t BUTTON_STYLE_SKINNED = 0x20000;
constexpr uint32_t BUTTON_CLASS_FLAGS = 3;

// Text ids for one button type. The table below is indexed by the type itself, so its rows must
// stay in the order of the PARTY_BUTTON_ constants.
struct ButtonKind {
    uint32_t caption;
    uint32_t tip;
};
constexpr ButtonKind BUTTON_KINDS[PARTY_BUTTON_TYPES] = {
    {PT_TEXT_REMOVE, PT_TEXT_REMOVE}, {PT_TEXT_LEAVE, 39942}, {79358, 79355}, {57810, 52266}};

// Used both to register for these messages and, through IsMemberNotice, to route them, so a notice
// added here is covered in both places.
constexpr uint32_t MEMBER_NOTICES[] = {UI_MSG_PARTY_HENCHMAN_ADD, UI_MSG_PARTY_HENCHMAN_REMOVE,
                                       UI_MSG_PARTY_HERO_ADD,     UI_MSG_PARTY_HERO_REMOVE,
                                       UI_MSG_PARTY_PLAYER_ADD,   UI_MSG_PARTY_PLAYER_REMOVE};

// One list per window class, shared by its instances. The paint code tests for null and skips the
// image when there is no list.
HFrameImageList s_modeImages;
HFrameImageList s_inviteImages;
HFrameImageList s_highlightImages;
// Counts the window classes holding the highlight list, not the buttons on screen.
uint32_t s_highlightUsers;

HFrameImageList MakeList(uint32_t op, uint32_t flags, Coord2u image, Coord2u art, uint32_t file, uint32_t count,
                         GrFormat format) {
    // The shared helper takes the format first and the operation before the flags; this wrapper
    // puts the format last.
    return UiArtImageList(format, op, flags, image, art, file, count);
}

// The highlight is shared by the mode and invite buttons' classes.
void HighlightAcquire() {
    // The post-increment makes only the 0 to 1 step load the list. When the second class
    // initialises, the count goes from 1 to 2 and the list is reused.
    if (!s_highlightUsers++)
        s_highlightImages = MakeList(14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1, 21);
}

void HighlightRelease() {
    // Testing for nonzero first keeps an unmatched release from wrapping the unsigned count. The
    // list closes on the step from 1 to 0, so the order in which the two classes shut down does
    // not matter.
    if (s_highlightUsers && !--s_highlightUsers)
        UiImageListClose(&s_highlightImages);
}

// Requests of the party client are outstanding: the membership lock count.
bool Pending() {
    return PartyCliIsMembershipLocked();
}

// Gates removing players, henchmen and sent invitations, and answering received ones. Removing
// one's own hero does not depend on it.
bool MayManage() {
    return PartyCliHasFlag80();
}

// Tested before the kick, cancel, leave, mode and invitation calls, so none of them is made while
// the context has no party client.
bool HasOwnParty() {
    return PartyCliContextGet()->m_partyClient != nullptr;
}

// Members of all three kinds weigh the same: one player with one hero counts as 2, which is enough
// for RefreshLeave to show the leave button.
uint32_t OwnPartyCount() {
    return PartyCliPartyGetPlayerCount(0) + PartyCliPartyGetHeroCount(0) + PartyCliPartyGetHenchmanCount(0);
}

void SetTip(FrameId frame, uint32_t text) {
    const char16_t *coded = TextEncodeId(text);
    // The size is in bytes and includes the terminator: a coded text of 10 units gives (10 + 1) *
    // 2 = 22.
    FrameSetTooltip(frame, 0, UiTipProc, coded, uint32_t((StrLen(coded) + 1) * sizeof(char16_t)));
}

// The create message points at the parameter value. A null message reads as 0, which means the
// remove type for a command button and mode 0 for a mode button.
uintptr_t CreateParam(const void *msg) {
    return msg ? *static_cast<const uintptr_t *>(msg) : 0;
}

// ---------------------------------------------------- party command button

class CPtButton : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const uintptr_t type = CreateParam(msg);
        // The comparison uses the full pointer width, before narrowing, so on a 64-bit build
        // 0x100000000 is rejected instead of turning into type 0. A rejected button keeps the
        // out-of-range type, for which the refreshes and the click action do nothing.
        if (type >= PARTY_BUTTON_TYPES) {
            LogMsgA(2, "Party button: type %u out of range", unsigned(type));
            m_type = PARTY_BUTTON_TYPES;
            return;
        }
        m_type = uint32_t(type);
        const FrameId id = ThisFrame();
        // The two types share one registration list. RefreshRemove and RefreshLeave test the type
        // themselves, so a notice that matters to only one of them is harmless to the other.
        if (m_type == PARTY_BUTTON_REMOVE || m_type == PARTY_BUTTON_LEAVE) {
            FrameRegisterMsg(id, UI_MSG_PARTY_LOCK);
            FrameRegisterMsg(id, UI_MSG_PARTY_LEADER);
            for (uint32_t notice : MEMBER_NOTICES)
                FrameRegisterMsg(id, notice);
        } else if (m_type == PARTY_BUTTON_SEARCH) {
            FrameRegisterMsg(id, UI_MSG_SEARCH_OPENED);
            FrameRegisterMsg(id, UI_MSG_SEARCH_CLOSED);
        }
        // The remove button is left out because its tooltip depends on the selection;
        // RefreshRemove sets it and records it in m_tip.
        if (m_type != PARTY_BUTTON_REMOVE && m_type < PARTY_BUTTON_TYPES)
            SetTip(id, BUTTON_KINDS[m_type].tip);
        RefreshRemove();
        RefreshLeave();
    }
    void OnMouseDown(const FrameMsgMouse *msg) override {
        // Records the press only. The action waits for a release over the button, so dragging off
        // before letting go cancels it.
        if (msg && msg->button == LEFT_BUTTON && FrameIsEnabled(ThisFrame()))
            m_pressed = 1;
    }
    void OnMouseUp(const FrameMsgMouse *msg) override {
        if (!msg || msg->button != LEFT_BUTTON || !m_pressed)
            return;
        // Cleared before Click, because the parent's handler may close this frame and the instance
        // must not be touched after that.
        m_pressed = 0;
        if (msg->over)
            Click();
    }

    // Chooses the refresh by what the message can change: the leader affects the right to remove,
    // the lock affects both buttons, and a member notice, handled by the default case, changes the
    // count behind the leave button.
    void Notice(uint32_t msgId) {
        switch (msgId) {
        case UI_MSG_PARTY_LEADER:
            RefreshRemove();
            return;
        case UI_MSG_PARTY_LOCK:
            RefreshRemove();
            RefreshLeave();
            return;
        case UI_MSG_SEARCH_OPENED:
        case UI_MSG_SEARCH_CLOSED:
            FrameInvalidate(ThisFrame());
            return;
        default:
            RefreshLeave();
            return;
        }
    }
    void Select(const PtSelection *selection) {
        // Keeps a copy, so the caller's selection need not outlive the message. A null pointer
        // clears the selection.
        m_selection = selection ? *selection : PtSelection{};
        RefreshRemove();
    }

    void Click() {
        const FrameId id = ThisFrame();
        // The parent hears of the click before the action runs and may close the frame in its
        // handler. The id is held in a local so that validity can be tested without reading the
        // instance; if the frame is gone, the command is dropped.
        FrameNotifyParent(id, PT_BUTTON_NOTIFY_CLICKED, 0, 0);
        if (!FrameIsValid(id))
            return;
        switch (m_type) {
        case PARTY_BUTTON_REMOVE:
            Remove();
            return;
        case PARTY_BUTTON_LEAVE:
            // Own heroes go with their player.
            if (HasOwnParty())
                PartyCliLeave();
            // Outside the party test above, so this call is made even when there is no party to
            // leave.
            CharCliHeroKick(HEROES);
            return;
        case PARTY_BUTTON_SEARCH:
            // Only asks for the toggle. The button keeps no open or closed state and just repaints
            // when the opened or closed message arrives.
            FrameBroadcastMsg(PT_UI_MSG_SEARCH_TOGGLE, nullptr, nullptr);
            return;
        default:
            return;
        }
    }

    // Starts out of range, so the refreshes do nothing until OnCreate has stored a valid type.
    uint32_t m_type = PARTY_BUTTON_TYPES;
    // Text id last given to the tooltip by RefreshRemove. The other button types never write it,
    // so for them PT_BUTTON_MSG_GET_TIP answers TIP_NONE.
    uint32_t m_tip = TIP_NONE;

private:
    // A selected row with member type 0 also counts as no selection.
    bool HasSelection() const { return m_selection.selected && m_selection.memberType; }

    // The meaning of the selection's id depends on the member type: an agent id for a henchman, a
    // packed owner and agent for a hero, a party id for a sent invitation, a player id for a
    // player. Each branch rejects a zero id with a log line before making its call.
    void Remove() {
        if (!HasSelection())
            return;
        const uint32_t memberId = m_selection.id;
        switch (m_selection.memberType) {
        case MEMBER_TYPE_HENCHMAN:
            if (!memberId)
                LogMsgA(2, "Party remove: henchman without an agent id");
            else if (HasOwnParty())
                PartyCliKickHenchman(memberId);
            break;
        case MEMBER_TYPE_HERO: {
            uint32_t playerId = 0, heroAgent = 0;
            PtMemberIdUnpack(memberId, &playerId, &heroAgent);
            // The roster knows heroes by agent, but the kick call takes the hero id, so the hero
            // record translates between them. Nothing is sent unless the packed owner is the local
            // player and the record exists.
            const CharCliHeroActive *hero = heroAgent ? CharCliHeroGetByAgent(heroAgent) : nullptr;
            if (!playerId || !heroAgent || playerId != MissionCliGetPlayerId())
                LogMsgA(2, "Party remove: hero member 0x%x is not one of the player's", memberId);
            else if (!hero)
                LogMsgA(2, "Party remove: no hero record of agent %u", heroAgent);
            else
                CharCliHeroKick(hero->hero);
            break;
        }
        case MEMBER_TYPE_INVITE_OUT:
            if (!memberId)
                LogMsgA(2, "Party remove: invitation without a party id");
            else if (HasOwnParty())
                PartyCliInviteCancel(memberId);
            break;
        case MEMBER_TYPE_PLAYER:
            if (!memberId)
                LogMsgA(2, "Party remove: player without an id");
            else if (HasOwnParty())
                PartyCliKickPlayer(memberId);
            break;
        default:
            LogMsgA(2, "Party remove: member type %u", m_selection.memberType);
            break;
        }
        // Dropped whether or not a call was made. The refresh then disables the button until a new
        // selection arrives, so a second click cannot repeat the command for the same member.
        m_selection = {};
        RefreshRemove();
    }

    // A hero can be removed by its owner, with or without the management flag. Other members need
    // that flag, and the local player's own row is refused because going away oneself is the leave
    // button's job.
    bool RemoveEnabled() const {
        if (Pending() || !HasSelection())
            return false;
        switch (m_selection.memberType) {
        case MEMBER_TYPE_HERO: {
            uint32_t owner = 0;
            PtMemberIdUnpack(m_selection.id, &owner, nullptr);
            return owner == MissionCliGetPlayerId();
        }
        case MEMBER_TYPE_PLAYER:
            return m_selection.id != MissionCliGetPlayerId() && MayManage();
        default:
            return MayManage();
        }
    }

    // When the button is disabled, the text gives the reason. A player row that stays disabled
    // although MayManage holds is the local player or falls in a pending request, so it keeps the
    // plain remove text.
    uint32_t RemoveTip(bool enabled) const {
        if (enabled)
            return m_selection.memberType == MEMBER_TYPE_INVITE_OUT ? PT_TEXT_CANCEL_INVITE : PT_TEXT_REMOVE;
        if (!HasSelection())
            return PT_TEXT_REMOVE;
        switch (m_selection.memberType) {
        case MEMBER_TYPE_HERO:
            return PT_TEXT_NOT_YOUR_HERO;
        case MEMBER_TYPE_PLAYER:
            return MayManage() ? PT_TEXT_REMOVE : PT_TEXT_NOT_LEADER;
        default:
            return PT_TEXT_NOT_LEADER;
        }
    }

    void RefreshRemove() {
        if (m_type != PARTY_BUTTON_REMOVE)
            return;
        const FrameId id = ThisFrame();
        // Hidden, not just disabled, while a request is outstanding; the lock message brings the
        // refresh that shows it again.
        FrameShow(id, Pending() ? 0 : 1);
        FrameNotifyParent(id, PT_BUTTON_NOTIFY_SHOWN, 0, 0);
        // The notification lets the parent run code that may close this frame, so validity is
        // tested before the instance is used again.
        if (!FrameIsValid(id))
            return;
        const bool enabled = RemoveEnabled();
        FrameEnable(id, enabled ? 1 : 0);
        const uint32_t tip = RemoveTip(enabled);
        // Skips encoding and setting the tooltip when the text is unchanged, since this runs on
        // every selection, leader and lock message.
        if (tip != m_tip) {
            m_tip = tip;
            SetTip(id, tip);
        }
    }

    void RefreshLeave() {
        if (m_type != PARTY_BUTTON_LEAVE)
            return;
        const FrameId id = ThisFrame();
        // A lone player counts 1 and sees no leave button; with one other member the count is 2
        // and it appears, unless a request is pending.
        FrameShow(id, OwnPartyCount() >= 2 && !Pending() ? 1 : 0);
        FrameNotifyParent(id, PT_BUTTON_NOTIFY_SHOWN, 0, 0);
    }

    uint32_t m_pressed = 0;
    PtSelection m_selection{};
};

// ---------------------------------------------------------- mode buttons

class CPtModeGroup : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Child codes and modes run opposite ways: code 0 holds mode 1 and code 1 holds mode 0.
        // The fifth argument is the mode, so the codes must not be passed in its place.
        FrameCreate(id, 0, PT_MODE_CHILD_MODE_1, PtModeButtonProc, 1, nullptr);
        FrameCreate(id, 0, PT_MODE_CHILD_MODE_0, PtModeButtonProc, 0, nullptr);
        FrameCreate(id, 0, PT_MODE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        Refresh();
    }
    void OnLayout(const FrameMsgSize *msg) override {
        if (!msg)
            return;
        float x = 0;
        // Places the children from left to right, each offered the width still free and centred
        // vertically. In a 200 x 30 group with 24 x 24 buttons, the buttons sit at x 0 and 24 with
        // y 3, and the text starts at 48 with 152 left to it.
        for (int32_t code : {PT_MODE_CHILD_MODE_0, PT_MODE_CHILD_MODE_1, PT_MODE_CHILD_TEXT}) {
            const FrameId child = FrameGetChild(ThisFrame(), code);
            if (!child)
                continue;
            const FrameSize s = FrameGetPreferredSize(child, std::max(0.0f, msg->width - x), msg->height);
            FrameSetRect(child, {x, (msg->height - s.h) / 2}, s);
            x += s.w;
        }
    }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        if (!msg || !msg->size)
            return;
        float w = 0, h = 0;
        // Uses the same child order and remaining-width rule as OnLayout; change both together, or
        // the measured size will not match the layout.
        for (int32_t code : {PT_MODE_CHILD_MODE_0, PT_MODE_CHILD_MODE_1, PT_MODE_CHILD_TEXT}) {
            const FrameId child = FrameGetChild(ThisFrame(), code);
            if (!child)
                continue;
            const FrameSize s = FrameGetPreferredSize(child, std::max(0.0f, msg->maxWidth - w), msg->maxHeight);
            w += s.w;
            h = std::max(h, s.h);
        }
        msg->size[0] = w;
        msg->size[1] = h;
    }
    // The group registers for no message itself, so after creation this runs only when
    // PT_MODE_GROUP_MSG_REFRESH is sent to it.
    void Refresh() {
        const FrameId id = ThisFrame();
        CtlTextSetCodedText(FrameGetChild(id, PT_MODE_CHILD_TEXT),
                            TextEncodeId(PartyCliHasFlag10() ? PT_TEXT_MODE_1 : PT_TEXT_MODE_0));
        // The buttons choose their image from the mode flag while painting, so they must be
        // repainted when it changes.
        for (int32_t code : {PT_MODE_CHILD_MODE_1, PT_MODE_CHILD_MODE_0})
            FrameInvalidate(FrameGetChild(id, code));
        // The new text can have a different width, so the parent is given the chance to lay the
        // group out again.
        FrameNotifyParent(id, PT_BUTTON_NOTIFY_SHOWN, 0, 0);
    }
};

class CPtModeButton : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const uintptr_t mode = CreateParam(msg);
        if (mode > 1)
            LogMsgA(2, "Party mode button: mode %u out of range", unsigned(mode));
        // Any nonzero value becomes mode 1, even one just logged as out of range, because Image
        // compares m_mode with a flag that is 0 or 1.
        m_mode = mode ? 1 : 0;
        FrameRegisterMsg(ThisFrame(), UI_MSG_PARTY_LOCK);
        SetTip(ThisFrame(), m_mode ? PT_TEXT_MODE_1 : PT_TEXT_MODE_0);
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        if (!paint)
            return;
        const FrameRect rect{0, 0, paint->width, paint->height};
        // The layer number is a bit position in the paint mask: layer 0 is mask 1 and layer 5 is
        // mask 32. Content is added only for the layers asked for.
        if ((paint->layers & (1u << LAYER_IMAGE)) && s_modeImages)
            FrameContentAddImage(ThisFrame(), &rect, s_modeImages, Image(), LAYER_IMAGE, nullptr);
        if (m_over && (paint->layers & (1u << LAYER_HIGHLIGHT)) && s_highlightImages)
            FrameContentAddImage(ThisFrame(), &rect, s_highlightImages, 0, LAYER_HIGHLIGHT, nullptr);
    }
    void OnMouseDown(const FrameMsgMouse *msg) override {
        // Acts on the press, without waiting for release. The button does not change its own
        // state, because Image reads the current mode from the party client at each paint.
        if (msg && msg->button == LEFT_BUTTON && FrameIsEnabled(ThisFrame()) && HasOwnParty())
            PartyCliSetModeFlag(m_mode != 0);
    }
    void OnMouseOver(const void *msg) override {
        m_over = FrameMsgValue(msg) != 0;
        FrameInvalidate(ThisFrame());
    }
    void OnMouseMove(const FrameMsgMouse *) override { FrameInvalidate(ThisFrame()); }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        if (msg && msg->size) {
            msg->size[0] = 24;
            msg->size[1] = 24;
        }
    }
    // The current mode is tested first, so its button looks lit even for a member who may not
    // change it. With the flag set, the mode 1 button gives 1 + 3 = 4; with the flag clear and no
    // right to manage, it gives 2 + 3 = 5.
    uint32_t Image() const {
        uint32_t image = 0;
        if ((PartyCliHasFlag10() ? 1u : 0u) == m_mode)
            image = 1;
        else if (!MayManage() || Pending())
            image = 2;
        return image + (m_mode ? 3 : 0);
    }

private:
    uint32_t m_mode = 0;
    bool m_over = false;
};

// ---------------------------------------------------------- invite button

class CPtInviteButton : public CUiCtlInstance {
public:
    void OnCreate(const void *) override { SetTip(ThisFrame(), PT_TEXT_INVITE_TIP); }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        if (!paint)
            return;
        const FrameRect rect{0, 0, paint->width, paint->height};
        if ((paint->layers & (1u << LAYER_IMAGE)) && s_inviteImages)
            FrameContentAddImage(ThisFrame(), &rect, s_inviteImages, Image(), LAYER_IMAGE, nullptr);
        // Unlike the mode buttons, this one shows no highlight while disabled.
        if (m_over && FrameIsEnabled(ThisFrame()) && (paint->layers & (1u << LAYER_HIGHLIGHT)) && s_highlightImages)
            FrameContentAddImage(ThisFrame(), &rect, s_highlightImages, 0, LAYER_HIGHLIGHT, nullptr);
    }
    void OnMouseDown(const FrameMsgMouse *msg) override {
        if (msg && msg->button == LEFT_BUTTON && FrameIsEnabled(ThisFrame())) {
            m_pressed = 1;
            // Image depends on m_pressed, so the press and the release each need a repaint.
            FrameInvalidate(ThisFrame());
        }
    }
    void OnMouseUp(const FrameMsgMouse *msg) override {
        if (!msg || msg->button != LEFT_BUTTON || !m_pressed)
            return;
        // State and repaint are settled before the parent is notified, leaving nothing that
        // touches the instance after its handler has run.
        m_pressed = 0;
        FrameInvalidate(ThisFrame());
        if (msg->over)
            FrameNotifyParent(ThisFrame(), PT_BUTTON_NOTIFY_CLICKED, 0, 0);
    }
    void OnMouseOver(const void *msg) override {
        m_over = FrameMsgValue(msg) != 0;
        FrameInvalidate(ThisFrame());
    }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        if (msg && msg->size) {
            msg->size[0] = 22;
            msg->size[1] = 22;
        }
    }
    // Disabled outranks pressed, so a button disabled while held down shows image 8, not 7.
    uint32_t Image() const {
        if (!FrameIsEnabled(ThisFrame()))
            return 8;
        return m_pressed ? 7 : 6;
    }

private:
    uint32_t m_pressed = 0;
    bool m_over = false;
};

// ------------------------------------------------------------ join panel

constexpr uint32_t JOIN_VIEW_STYLES = 0x20200;
constexpr uint32_t JOIN_BUTTON_WIDTH = 100;

class CPtJoinPanel : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, 0, PT_JOIN_CHILD_ACCEPT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(PT_TEXT_ACCEPT)),
                    nullptr);
        FrameCreate(id, 0, PT_JOIN_CHILD_DECLINE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(PT_TEXT_DECLINE)), nullptr);
        // A local, valid only until OnCreate returns, so the view has to take what it needs from
        // it during FrameCreate.
        const CtlViewChild page{JOIN_ROSTER_STYLES, PtRosterProc, 0};
        FrameCreate(id, JOIN_VIEW_STYLES, PT_JOIN_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    nullptr);
        FrameRegisterMsg(id, UI_MSG_PARTY_LEADER);
        // Comes after the children are created because it looks up the buttons and asks the roster
        // for its selection.
        Refresh();
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (!n)
            return;
        switch (n->childCode) {
        case PT_JOIN_CHILD_ACCEPT:
        case PT_JOIN_CHILD_DECLINE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Answer(n->childCode == PT_JOIN_CHILD_ACCEPT);
            return;
        // Roster notifications are handled under the view's child code. A new selection
        // re-evaluates the buttons; a count change is passed up with its parameters unchanged.
        case PT_JOIN_CHILD_VIEW:
            if (n->notifyCode == PT_ROSTER_NOTIFY_SELECTION)
                Refresh();
            else if (n->notifyCode == PT_ROSTER_NOTIFY_COUNT)
                FrameNotifyParent(ThisFrame(), PT_JOIN_NOTIFY_INVITATIONS, n->param1, n->param2);
            return;
        default:
            return;
        }
    }
    void OnLayout(const FrameMsgSize *msg) override {
        if (!msg)
            return;
        const FrameId id = ThisFrame();
        const FrameId accept = FrameGetChild(id, PT_JOIN_CHILD_ACCEPT);
        const FrameId decline = FrameGetChild(id, PT_JOIN_CHILD_DECLINE);
        const float row = ButtonRowHeight();
        // Centres the button pair: a width of 300 gives left = 50, so accept spans 50 to 150 and
        // decline 150 to 250. Below 200 the margin stays at 0 instead of going negative.
        const float left = std::max(0.0f, (msg->width - 2 * JOIN_BUTTON_WIDTH) / 2);
        if (accept)
            FrameSetRect(accept, {left, 0}, {float(JOIN_BUTTON_WIDTH), row});
        if (decline)
            FrameSetRect(decline, {left + JOIN_BUTTON_WIDTH, 0}, {float(JOIN_BUTTON_WIDTH), row});
        if (const FrameId view = FrameGetChild(id, PT_JOIN_CHILD_VIEW))
            FrameSetRect(view, {0, row}, {msg->width, std::max(0.0f, msg->height - row)});
    }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        if (!msg || !msg->size)
            return;
        const float row = ButtonRowHeight();
        FrameSize view{};
        if (const FrameId v = FrameGetChild(ThisFrame(), PT_JOIN_CHILD_VIEW))
            view = FrameGetPreferredSize(v, msg->maxWidth, std::max(0.0f, msg->maxHeight - row));
        // Never narrower than the two buttons side by side, 200, even when the list wants less.
        msg->size[0] = std::max(view.w, 2.0f * JOIN_BUTTON_WIDTH);
        msg->size[1] = view.h + row;
    }

    // Without the right to manage, the buttons are hidden; with it they are visible, but enabled
    // only while a valid incoming invitation is selected.
    void Refresh() {
        const FrameId id = ThisFrame();
        const bool manage = MayManage();
        const uint32_t party = SelectedInvitation();
        for (int32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE}) {
            const FrameId button = FrameGetChild(id, code);
            FrameShow(button, manage ? 1 : 0);
            FrameEnable(button, manage && party ? 1 : 0);
        }
    }

private:
    // Height of the taller button. With neither button present it is 0, and the view takes the
    // whole panel.
    float ButtonRowHeight() const {
        float h = 0;
        for (int32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
            if (const FrameId b = FrameGetChild(ThisFrame(), code))
                h = std::max(h, FrameGetPreferredSize(b, float(JOIN_BUTTON_WIDTH), 0).h);
        return h;
    }

    // The incoming invitation selected in the roster, 0 for none.
    uint32_t SelectedInvitation() const {
        const FrameId view = FrameGetChild(ThisFrame(), PT_JOIN_CHILD_VIEW);
        const FrameId roster = view ? CtlViewGetPage(view) : 0;
        PtSelection selection{};
        if (!roster)
            return 0;
        // The roster is asked each time and no copy is kept here, so an answer applies to what is
        // selected at the moment of the click.
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        if (!selection.selected || !selection.memberType)
            return 0;
        if (selection.memberType != MEMBER_TYPE_INVITE_IN || !selection.id) {
            LogMsgA(2, "Join panel: selection of type %u, id %u is no incoming invitation", selection.memberType,
                    selection.id);
            return 0;
        }
        return selection.id;
    }

    void Answer(bool accept) {
        const uint32_t party = SelectedInvitation();
        if (!party || !HasOwnParty())
            return;
        if (accept)
            PartyCliInviteAccept(party);
        else
            PartyCliInviteDecline(party);
        // Stay disabled until a selection or leader message triggers Refresh, so the same
        // invitation is not answered twice in a row.
        for (int32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
            FrameEnable(FrameGetChild(ThisFrame(), code), 0);
    }
};

// -------------------------------------------------------- redirect dialog

constexpr uint32_t REDIRECT_BUTTON_STYLES = 0x220000;
constexpr uint32_t REDIRECT_TEXT_STYLES = 0x24000;

class CPtRedirect : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, REDIRECT_BUTTON_STYLES, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(PT_TEXT_REDIRECT_BUTTON)), u"BtnRedirect");
        FrameCreate(id, REDIRECT_TEXT_STYLES, PT_REDIRECT_CHILD_TEXT, CtlTextProc, 0, u"TxtRedirect");
        FrameSetForm(id, u"PtRedirect");
        FrameRegisterMsg(id, UI_MSG_PARTY_LEADER);
        Refresh();
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // Sends the acceptance and nothing more; the dialog does not hide or close itself here.
        if (n && n->childCode == PT_REDIRECT_CHILD_BUTTON && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            PartyCliRedirectAccept();
    }
    // Runs on creation and on each leader message, so the text and button follow a change of
    // leader while the dialog is open. It also shows the dialog itself each time.
    void Refresh() {
        const FrameId id = ThisFrame();
        const bool manage = MayManage();
        CtlTextSetCodedText(FrameGetChild(id, PT_REDIRECT_CHILD_TEXT),
                            TextEncodeId(manage ? PT_TEXT_REDIRECT_LEADER : PT_TEXT_REDIRECT_MEMBER));
        FrameShow(FrameGetChild(id, PT_REDIRECT_CHILD_BUTTON), manage ? 1 : 0);
        FrameShow(id, 1);
    }
};

bool IsMemberNotice(uint32_t msgId) {
    return std::find(std::begin(MEMBER_NOTICES), std::end(MEMBER_NOTICES), msgId) != std::end(MEMBER_NOTICES);
}

}  // namespace

int32_t PtButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Answered from the message alone, without an instance: the command button is built on the
    // standard button, with the caption passed as that class's own parameter. The type is checked
    // before it indexes the table.
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        const uintptr_t type = base->createParam;
        *base->baseProc = UiCtlBtnProc;
        *base->styles |= BUTTON_STYLE_SKINNED;
        if (base->baseFlags)
            *base->baseFlags = BUTTON_CLASS_FLAGS;
        // An unknown type (logged on create) gets no caption.
        if (base->baseParam)
            *base->baseParam = type < PARTY_BUTTON_TYPES
                                   ? reinterpret_cast<uintptr_t>(TextEncodeId(BUTTON_KINDS[type].caption))
                                   : 0;
        return 0;
    }
    // The instance slot can be empty, so the class messages test it before use and are otherwise
    // consumed without effect.
    case PT_BUTTON_MSG_SELECTION:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtButton>(hdr)->Select(static_cast<const PtSelection *>(msg));
        return 0;
    case PT_BUTTON_MSG_CLICK:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtButton>(hdr)->Click();
        return 0;
    case PT_BUTTON_MSG_GET_TIP:
        // Without an instance the caller's value is left as it was, so callers should initialise
        // it.
        if (out && hdr->param && *hdr->param)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CPtButton>(hdr)->m_tip;
        return 0;
    case UI_MSG_PARTY_LEADER:
    case UI_MSG_PARTY_LOCK:
    case UI_MSG_SEARCH_OPENED:
    case UI_MSG_SEARCH_CLOSED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtButton>(hdr)->Notice(hdr->msgId);
        return 0;
    default:
        // Tested here and not as case labels, so MEMBER_NOTICES stays the single list of these
        // messages.
        if (IsMemberNotice(hdr->msgId)) {
            if (hdr->param && *hdr->param)
                UiCtlInstancePtr<CPtButton>(hdr)->Notice(hdr->msgId);
            return 0;
        }
        return UiCtlInstanceProc<CPtButton>(hdr, msg, out);
    }
}

int32_t PtModeGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PT_MODE_GROUP_MSG_REFRESH) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtModeGroup>(hdr)->Refresh();
        return 0;
    }
    return UiCtlInstanceProc<CPtModeGroup>(hdr, msg, out);
}

int32_t PtModeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // A second init without a shutdown between would overwrite the handle and lose the first
        // list.
        ASSERTMSG(!s_modeImages, "!s_modeImages");
        // Six images, three states for each of the two modes, matching the range 0 to 5 that Image
        // returns.
        s_modeImages = MakeList(7, 18, {22, 22}, {128, 64}, PT_ART_MODE_BUTTONS, 6, 2);
        HighlightAcquire();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_modeImages);
        HighlightRelease();
        return 0;
    case UI_MSG_PARTY_LOCK:
        // The lock decides between the normal and disabled images, so a repaint is enough and no
        // instance is needed.
        FrameInvalidate(hdr->frameId);
        return 0;
    case PT_MODE_BUTTON_MSG_GET_IMAGE:
        if (out && hdr->param && *hdr->param)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CPtModeButton>(hdr)->Image();
        return 0;
    default:
        return UiCtlInstanceProc<CPtModeButton>(hdr, msg, out);
    }
}

int32_t PtInviteButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!s_inviteImages, "!s_inviteImages");
        // The list holds 21 images; the button paints 6 to 8 of them, so the count must stay above
        // 8.
        s_inviteImages = MakeList(7, 18, {22, 22}, {256, 64}, PT_ART_INVITE_BUTTON, 21, 2);
        HighlightAcquire();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_inviteImages);
        HighlightRelease();
        return 0;
    case PT_BUTTON_MSG_CLICK:
        // A click by message goes straight to the parent, without passing through the pressed
        // state or needing an instance.
        FrameNotifyParent(hdr->frameId, PT_BUTTON_NOTIFY_CLICKED, 0, 0);
        return 0;
    case PT_INVITE_BUTTON_MSG_GET_IMAGE:
        if (out && hdr->param && *hdr->param)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CPtInviteButton>(hdr)->Image();
        return 0;
    default:
        return UiCtlInstanceProc<CPtInviteButton>(hdr, msg, out);
    }
}

int32_t PtJoinPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The leader message decides whether the answer buttons are shown, and is ignored while there
    // is no instance.
    if (hdr->msgId == UI_MSG_PARTY_LEADER) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtJoinPanel>(hdr)->Refresh();
        return 0;
    }
    return UiCtlInstanceProc<CPtJoinPanel>(hdr, msg, out);
}

int32_t PtRedirectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Taken before the generic handler so that a leader change switches the dialog between its
    // leader and member forms.
    if (hdr->msgId == UI_MSG_PARTY_LEADER) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtRedirect>(hdr)->Refresh();
        return 0;
    }
    return UiCtlInstanceProc<CPtRedirect>(hdr, msg, out);
}
