/*
 * Runs the party window: a dialog frame that holds one content child, chosen at creation as an
 * observer panel, a roster view on a game map, or a formation panel otherwise. Frame messages
 * enter through PtFrameProc, which measures the window by its content, forwards some requests to
 * it and answers party notifications by refitting. Notices from the content come back through
 * OnChildNotify, which refits, retints or retitles the window or passes the notice to the parent.
 * Later steps find out what the window shows by looking for the child, so the content has to exist
 * before title and height are worked out. Helpers for member ids, party sizes, names, tints,
 * outpost rules and agent panel rows share the same mission and party client queries.
 */
#include "ui/game/party/ptwindow.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "const/constmission.h"
#include "const/programmer/constcolor.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/party/ptformation.h"
#include "ui/game/party/ptroster.h"

namespace {

// Content procedures.
FrameProc s_rosterPageProc = PtRosterProc;
// Both content procedures are variables because PtFrameUseContentProcs can replace them. Create
// reads them, so a replacement reaches only windows created afterwards.
FrameProc s_formationProc = PtFormationProc;
constexpr FrameProc OBSERVER_PROC = PtObserveProc;

constexpr uint32_t SKIN_FLAGS_GAME = 91;
constexpr uint32_t SKIN_FLAGS_FORMATION = 88;
constexpr uint32_t SKIN_FLAGS_SMALL = 64;
constexpr uint32_t CONTENT_STYLES = 0x380;
constexpr uint32_t ROSTER_VIEW_STYLES = 0x20380;
constexpr uint32_t TINT_ALPHA = 190;
constexpr uint32_t PARTY_WINDOW_KEY = 191;
constexpr uint32_t MISSION_FLAG_NO_FORMATION = 0x80000;
constexpr uint32_t MISSION_FLAG_NO_ENTER = 0x1000000;
// One bit per mission type, read by PtMapHasEnterButton: bit n set means type n can have the
// button.
constexpr uint32_t ENTER_BUTTON_TYPES = 0x9BF3;
constexpr uint32_t MULTI_LANGUAGE_TERRITORY = 2;
constexpr float DEFAULT_WIDTH = 200;
constexpr float MIN_LIST_HEIGHT = 100;
constexpr float DEFAULT_HEIGHT = 50;
constexpr int32_t SMALL_WIDTH = 150;

// Serves both registration and recognition: a code added here is registered by
// PtRegisterPartyNotifications and makes PtFrameProc refit the window.
constexpr uint32_t PARTY_NOTIFICATIONS[] = {PT_NOTIFY_HENCHMAN_ADD, PT_NOTIFY_HENCHMAN_REMOVE, PT_NOTIFY_HENCHMEN_CLEAR,
                                            PT_NOTIFY_HERO_ADD,     PT_NOTIFY_HERO_REMOVE,     PT_NOTIFY_PLAYER_ADD,
                                            PT_NOTIFY_PLAYER_REMOVE, PT_NOTIFY_VALUE};

bool IsOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}
bool IsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Null when the mission id is out of range. The callers choose their own answer for that:
// formation counts as allowed, while locking, the enter button and the maximum size come out as
// false or 0.
const ConstMission *CurrentMission() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr;
}

uint32_t SkinFlags() {
    if (!IsOutpost())
        return SKIN_FLAGS_GAME;
    return PtIsFormationAllowed() ? SKIN_FLAGS_FORMATION : SKIN_FLAGS_SMALL;
}

// The colour message belongs to the dialog class, hence the class test first. A tint of 0, meaning
// no party or no team colour, is sent like any other.
void SetTint(FrameId frame, uint32_t partyId) {
    if (!FrameHasClass(frame, UiCtlDlgProc)) {
        LogMsgA(2, "Party window: no dialog skin to tint");
        return;
    }
    const uint32_t tint = PtPartyGetTint(partyId);
    FrameSendMsg(frame, UI_CTL_DLG_MSG_SET_BODY_COLOR, &tint, nullptr);
}

// The observed party is kept as the observer child's user data, with 0 for none. An empty party
// name falls back to the general title. The title with current and maximum size needs both an
// allowed formation and an existing formation child.
void BuildTitle(FrameId frame) {
    const char16_t *title = nullptr;
    if (const FrameId observer = FrameGetChild(frame, PT_CHILD_OBSERVER)) {
        const auto party = uint32_t(FrameGetUserData(observer));
        const char16_t *name = party ? PtPartyGetName(party) : nullptr;
        title = name && name[0] ? name : TextEncodeId(PT_TEXT_TITLE);
    } else if (PtIsFormationAllowed() && FrameGetChild(frame, PT_CHILD_FORMATION)) {
        title = TextEncode(PT_TEXT_TITLE_SIZE, TEXT_PARAM_NUM1, PtPartyGetSize(0), TEXT_PARAM_NUM1 + 1,
                           PtMissionGetMaxPartySize(), TEXT_PARAM_NONE);
    } else {
        title = TextEncodeId(PT_TEXT_TITLE);
    }
    FrameSetTitle(frame, title);
    // The hotkey is shown only on a game map and only when a key is found for the window's action;
    // otherwise the title's hotkey is left as it is.
    uint32_t index = 0, osKey = 0;
    if (IsGameMap() && FrameKeyFindOsKey(PARTY_WINDOW_KEY, &index, &osKey))
        FrameSetTitleHotkey(frame, ConstKeyGetName(osKey));
}

// Create makes just one of these three, so the search order does not decide anything.
FrameId ContentChild(FrameId frame) {
    for (int32_t code : {PT_CHILD_ROSTER_VIEW, PT_CHILD_FORMATION, PT_CHILD_OBSERVER})
        if (const FrameId child = FrameGetChild(frame, code))
            return child;
    return 0;
}

// Observing is tested before the map kind, so an observer on a game map gets the observer panel
// and not the roster.
void Create(FrameId frame) {
    if (MissionCliIsObserver()) {
        FrameCreate(frame, CONTENT_STYLES, PT_CHILD_OBSERVER, OBSERVER_PROC, 0, nullptr);
    } else if (IsGameMap()) {
        // This local ends with the branch, so its address is good only while FrameCreate runs.
        const CtlViewChild page{0, s_rosterPageProc, 0};
        FrameCreate(frame, ROSTER_VIEW_STYLES, PT_CHILD_ROSTER_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    nullptr);
    } else {
        FrameCreate(frame, CONTENT_STYLES, PT_CHILD_FORMATION, s_formationProc, 0, nullptr);
    }

    if (MissionCliIsObserver()) {
        if (const FrameId observer = FrameGetChild(frame, PT_CHILD_OBSERVER))
            SetTint(frame, uint32_t(FrameGetUserData(observer)));
    } else if (IsGameMap()) {
        const uint32_t party = PartyCliGetPlayerPartyId();
        if (!party)
            LogMsgA(2, "Party window: no own party on a game map");
        SetTint(frame, party);
    }
    // Has to follow the creation of the content, since the title is picked by which child exists.
    BuildTitle(frame);
    PtRegisterPartyNotifications(frame);
    // An outpost without formation gets its size right here: the content is measured at a width of
    // 150 and the result applied at once.
    if (IsOutpost() && !PtIsFormationAllowed()) {
        FrameSetDefaultSize(frame, SMALL_WIDTH, int32_t(DEFAULT_HEIGHT));
        const FrameSize preferred = FrameGetPreferredSize(frame, SMALL_WIDTH, 0);
        FrameSetSize(frame, preferred);
    }
}

// The list part of the content: what the content wants beyond it is fixed,
// the list keeps at least 100 units.
float ContentHeight(FrameId frame) {
    // Formation and observer panels report their list height through different messages. A roster
    // view is not asked at all and yields the default of 50.
    FrameId child = FrameGetChild(frame, PT_CHILD_FORMATION);
    uint32_t msg = PT_FORM_MSG_LIST_HEIGHT;
    if (!child) {
        child = FrameGetChild(frame, PT_CHILD_OBSERVER);
        msg = PT_OBS_MSG_LIST_HEIGHT;
    }
    if (!child)
        return DEFAULT_HEIGHT;
    uint32_t list = 0;
    FrameSendMsg(child, msg, nullptr, &list);
    const FrameSize preferred = FrameGetPreferredSize(child, 0, 0);
    // Example: a preferred height of 260 with a list of 180 gives 260 - 180 + 100 = 180. If the
    // child leaves the list height at 0, the full preferred height plus 100 comes out.
    return preferred.h - float(list) + MIN_LIST_HEIGHT;
}

void OnChildNotify(FrameId frame, const FrameMsgNotify &n) {
    switch (n.childCode) {
    case PT_CHILD_ROSTER_VIEW:
        if (uint32_t(n.notifyCode) == PT_VIEW_NOTIFY_RESIZED) {
            // Starts at 0, so a roster that gives no answer causes no refit.
            uint32_t changed = 0;
            FrameSendMsg(n.childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
            if (changed)
                PartyWindowFitContent(frame);
        }
        break;
    case PT_CHILD_FORMATION:
        if (n.notifyCode == int32_t(PT_FORM_NOTIFY_MISSION_LIST))
            FrameNotifyParent(frame, int32_t(PT_NOTIFY_MISSION_LIST), n.param1, 0);
        else if (n.notifyCode == int32_t(PT_FORM_NOTIFY_RESIZE) || n.notifyCode == int32_t(PT_FORM_NOTIFY_RESIZE2))
            PartyWindowFitContent(frame);
        break;
    case PT_CHILD_OBSERVER:
        if (n.notifyCode == int32_t(PT_OBS_NOTIFY_PARTY)) {
            // The party must be stored before BuildTitle runs, which reads it back from the child.
            FrameSetUserData(n.childId, int32_t(n.param1));
            SetTint(frame, uint32_t(n.param1));
            BuildTitle(frame);
        } else if (n.notifyCode == int32_t(PT_OBS_NOTIFY_SPAWN)) {
            FrameNotifyParent(frame, int32_t(PT_NOTIFY_SPAWN), n.param1, 0);
        } else if (n.notifyCode == int32_t(PT_OBS_NOTIFY_RESIZE)) {
            PartyWindowFitContent(frame);
        }
        break;
    default:
        break;
    }
}

// Forwards a class message to one content child; 0 when the window holds
// another kind of content.
int32_t Forward(FrameId frame, int32_t code, uint32_t msgId, const void *msg) {
    const FrameId child = FrameGetChild(frame, code);
    if (!child)
        return 0;
    return FrameSendMsg(child, msgId, msg, nullptr);
}

}  // namespace

// ------------------------------------------------------------- member ids
uint32_t PtMemberIdPack(uint32_t playerId, uint32_t heroAgentId) {
    // The player goes into the upper 16 bits and the hero agent into the lower 16: player 3 with
    // hero agent 5 packs to 0x00030005. The limit must not exceed 0x10000, or a large hero id
    // would run into the player's bits.
    if (playerId >= PT_MEMBER_ID_PART_MAX || heroAgentId >= PT_MEMBER_ID_PART_MAX) {
        LogMsgA(2, "Party member id refused: player %u, hero agent %u", playerId, heroAgentId);
        return PT_MEMBER_ID_NONE;
    }
    return (playerId << 16) | heroAgentId;
}

// Either output may be null. PT_MEMBER_ID_NONE gets no special treatment and is split like any
// other id, so callers have to test for it first.
void PtMemberIdUnpack(uint32_t memberId, uint32_t *playerId, uint32_t *heroAgentId) {
    if (playerId)
        *playerId = memberId >> 16;
    if (heroAgentId)
        *heroAgentId = memberId & 0xFFFF;
}

// ------------------------------------------------------------ party sizes
uint32_t PtPartyGetSizeWithoutHenchmen(uint32_t partyId) {
    // Two players, three heroes and a party value of 1 give 6; PtPartyGetSize adds two henchmen to
    // make 8.
    return PartyCliPartyGetPlayerCount(partyId) + PartyCliPartyGetHeroCount(partyId) + PartyCliPartyGetValue(partyId);
}

uint32_t PtPartyGetSize(uint32_t partyId) {
    return PtPartyGetSizeWithoutHenchmen(partyId) + PartyCliPartyGetHenchmanCount(partyId);
}

// The leader is the player entry at index 0. Without an entry or a name the result is an empty
// string, so callers never get null.
const char16_t *PtPartyGetLeaderName(uint32_t partyId) {
    const PartyPlayer *leader = PartyCliPartyGetPlayer(partyId, 0);
    if (!leader) {
        LogMsgA(2, "Party %u has no leader entry", partyId);
        return u"";
    }
    const char16_t *name = CharCliPlayerGetName(leader->playerId);
    return name ? name : u"";
}

// Party names are looked up only on a game map; elsewhere the call is logged and answered with an
// empty string, which BuildTitle treats as no name.
const char16_t *PtPartyGetName(uint32_t partyId) {
    if (!IsGameMap()) {
        LogMsgA(2, "Party name of party %u asked off a game map", partyId);
        return u"";
    }
    const char16_t *name = MissionCliPartyGetName(partyId);
    if (!name)
        return u"";
    // A nonzero number is combined with the name into one encoded text; with 0 the plain name is
    // returned.
    if (const uint32_t number = MissionCliPartyGetValueA(partyId))
        return TextEncode(PT_TEXT_NAMED_PARTY, TEXT_PARAM_NUM1, number, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
    return name;
}

uint32_t PtPartyGetTint(uint32_t partyId) {
    if (!partyId || !IsGameMap())
        return 0;
    const uint32_t color = MissionCliPartyGetTeamColor(partyId);
    if (!color)
        return 0;
    // The team colour's own top byte is dropped and replaced by the tint's alpha, 190 or 0xBE:
    // 0xFF3366CC becomes 0xBE3366CC.
    return (ConstColorGetTeamColor(color) & 0x00FFFFFF) | (TINT_ALPHA << 24);
}

// --------------------------------------------------- party notifications
bool PtIsPartyNotification(uint32_t code) {
    return std::find(std::begin(PARTY_NOTIFICATIONS), std::end(PARTY_NOTIFICATIONS), code) !=
           std::end(PARTY_NOTIFICATIONS);
}

void PtRegisterPartyNotifications(FrameId frame) {
    for (uint32_t code : PARTY_NOTIFICATIONS)
        FrameRegisterMsg(frame, code);
}

// ------------------------------------------------------ map and outposts
bool PtIsFormationAllowed() {
    // Without mission data formation counts as allowed, so the flag can only take it away.
    const ConstMission *mission = CurrentMission();
    return !mission || !(mission->flags & MISSION_FLAG_NO_FORMATION);
}

bool PtIsLockingOutpost() {
    if (!IsOutpost())
        return false;
    const ConstMission *mission = CurrentMission();
    return mission && (mission->type == 4 || mission->type == 15);
}

bool PtMapHasEnterButton() {
    const ConstMission *mission = CurrentMission();
    // Types from 32 up must be turned away before the shift, which is undefined for a 32-bit value
    // at that distance. Type 4 finds its bit set in 0x9BF3, type 2 does not; the mission's own
    // flag can still withhold the button.
    if (!mission || mission->type >= 32)
        return false;
    return ((ENTER_BUTTON_TYPES >> mission->type) & 1) && !(mission->flags & MISSION_FLAG_NO_ENTER);
}

bool PtIsMultiLanguageTerritory() {
    return GcApiGetCurrentTerritory() == MULTI_LANGUAGE_TERRITORY;
}

uint32_t PtMissionGetMaxPartySize() {
    const ConstMission *mission = CurrentMission();
    return mission ? mission->maxPartySize : 0;
}

// The player id is written before the checks, so it is filled in even when the answer is false,
// and is 0 for an agent that is no player. A player must be neither in the party nor already
// invited.
bool PtCanInviteAgent(uint32_t agentId, uint32_t *playerId) {
    const uint32_t player = AvCharGetPlayerId(agentId);
    if (playerId)
        *playerId = player;
    if (player) {
        uint32_t index = 0;
        return !PartyCliPartyFindPlayer(0, player, &index) && !PartyCliIsPlayerInvited(player);
    }
    uint32_t index = 0;
    // For an agent without a player id, it must exist, carry the class flag and not yet be a
    // henchman of the party. The index is only there because the lookup wants somewhere to write
    // it.
    return AvCharFind(agentId) && AvCharIsClassFlag(agentId) && !PartyCliPartyFindHenchman(0, agentId, &index);
}

// ------------------------------------------------------ agent panel rows
int32_t PtAgentPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = GmAgentStatusProc;
        return 0;
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        // The base class has measured the row by now. The 4 extra units are added before snapping
        // so that the final height lies on a pixel boundary.
        if (FrameGetPixelSize() > 1)
            measure->size[1] += 4;
        measure->size[1] = FrameSnapToPixel(measure->size[1]);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t PtAgentPanelStyles(FrameId row) {
    // Translates three row style bits into panel styles: 0x1000 picks the base value, 0x2000 and
    // 0x4000 each add one bit. A row with 0x3000 gives 0x569000.
    const uint32_t styles = FrameTestStyles(row, 0x7000);
    uint32_t panel = (styles & 0x1000) ? 0x469000 : 0x468000;
    if (styles & 0x2000)
        panel |= 0x100000;
    if (styles & 0x4000)
        panel |= 0x200000;
    return panel;
}

// ------------------------------------------------------------------ window
void PartyWindowFitContent(FrameId frame) {
    // Rounded before the integer cast below, which would otherwise cut 179.6 down to 179 and
    // disagree with the height used at the end.
    const float h = std::round(ContentHeight(frame));
    FrameSetDefaultSize(frame, int32_t(DEFAULT_WIDTH), int32_t(h));
    FrameSize size{};
    FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
    // A window that has no width yet keeps just the new default size.
    if (size.w <= 0)
        return;
    const FrameSize preferred = FrameGetPreferredSize(frame, size.w, 0);
    // Neither side falls below its minimum: a preferred 180 by 240 with a content height of 180
    // becomes 200 by 240. The height was measured at the current width, before any widening.
    FrameSetSize(frame, {std::max(preferred.w, DEFAULT_WIDTH), std::max(preferred.h, h)});
}

int32_t PtFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlDlgProc;
        *base->baseFlags = SkinFlags();
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The dialog class handles creation first, then the content is added and the dialog
        // tinted; its result is what the caller gets.
        const int32_t result = FrameDefProc(hdr, msg, out);
        Create(frame);
        return result;
    }
    case FRAME_MSG_QUERY_CLOSE:
        // The caller's answer pointer travels along as the second parameter, so the parent can
        // write the reply to the close query itself.
        FrameNotifyParent(frame, int32_t(PT_NOTIFY_CLOSE), 0, reinterpret_cast<intptr_t>(out));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(frame, *static_cast<const FrameMsgNotify *>(msg));
        // Leaves the switch instead of returning, so the base class sees the child's notice too.
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        const FrameId child = ContentChild(frame);
        if (!child) {
            LogMsgA(2, "Party window: no content to measure");
            return 0;
        }
        const FrameSize size = FrameGetPreferredSize(child, measure->maxWidth, measure->maxHeight);
        measure->size[0] = size.w;
        measure->size[1] = size.h;
        return 1;
    }
    case PT_MSG_PLACEMENT: {
        if (!out) {
            LogMsgA(2, "Party window: placement asked without an answer");
            return 0;
        }
        // A formation panel gives its own placement, an observer panel counts as 1, and a roster
        // stays at 0.
        uint32_t placement = 0;
        if (const FrameId formation = FrameGetChild(frame, PT_CHILD_FORMATION))
            FrameSendMsg(formation, PT_FORM_MSG_PLACEMENT, nullptr, &placement);
        else if (FrameGetChild(frame, PT_CHILD_OBSERVER))
            placement = 1;
        *static_cast<uint32_t *>(out) = placement;
        return 0;
    }
    case PT_MSG_START_MISSION:
        return Forward(frame, PT_CHILD_FORMATION, PT_FORM_MSG_START_MISSION, msg);
    case PT_MSG_SHOW_PARTY:
        return Forward(frame, PT_CHILD_OBSERVER, PT_OBS_MSG_SHOW_PARTY, msg);
    case PT_MSG_HOLD_ENTER:
        return Forward(frame, PT_CHILD_FORMATION, PT_FORM_MSG_HOLD_ENTER, msg);
    default:
        if (PtIsPartyNotification(hdr->msgId)) {
            // The payload, when present, must begin with a 32-bit party id. Only id 0 rebuilds the
            // title, the same id BuildTitle uses for the party size; the refit follows for any id
            // or none.
            if (msg && *static_cast<const uint32_t *>(msg) == 0)
                BuildTitle(frame);
            PartyWindowFitContent(frame);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void PtFrameUseContentProcs(FrameProc rosterPage, FrameProc formation) {
    // Null puts the standard procedure back, so passing null twice undoes an earlier replacement.
    s_rosterPageProc = rosterPage ? rosterPage : PtRosterProc;
    s_formationProc = formation ? formation : PtFormationProc;
}
