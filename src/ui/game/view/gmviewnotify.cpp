/*
 * Receives the game view's notifications and turns them into floaters over agents, camera changes,
 * screen effects, sounds and view flags. GmViewNotifyWorldRegister signs the frame up for the
 * codes, and GmViewNotifyWorld then offers each message to the floater, camera, mode and text
 * handlers in turn until one returns true. Floaters are child frames whose code is a range start
 * plus an id, so a later message finds, updates or destroys them by computing the same code.
 * Lasting state sits in the GmViewState that the rest of the view also uses, and the handlers
 * trust that missing data was filtered out before they run.
 */
#include "ui/game/view/gmviewnotify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "agentview/avapi.h"
#include "agentview/avchareffect.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charclitext.h"
#include "cinematic/cli/cinecliapi.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/agenttext/atbase.h"
#include "ui/game/agenttext/atmonolog.h"
#include "ui/game/agenttext/atname.h"
#include "ui/game/agenttext/atparty.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/chat/gmlabel.h"
#include "ui/game/hud/gmlevelprogress.h"
#include "ui/game/missions/gmmatch.h"
#include "ui/game/hud/gmstartmenubar.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewnotifyint.h"
#include "ui/game/camera/gmwalk.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t MSG_AGENT_VIEW_CHANGED = 0x10000007;
constexpr uint32_t MSG_TAG_FORWARD = 0x10000009;
constexpr uint32_t MSG_NAME_FLOATER = 0x1000000d;
constexpr uint32_t MSG_FLOATER_1_GONE_A = 0x1000000e;
constexpr uint32_t MSG_NUMBER_FLOATER = 0x1000000f;
constexpr uint32_t MSG_FLOATER_1_GONE_B = 0x10000010;
constexpr uint32_t MSG_TEXT_FLOATER = 0x10000011;
constexpr uint32_t MSG_FLOATER_1_GONE_C = 0x10000012;
constexpr uint32_t MSG_SPEECH = 0x10000017;
constexpr uint32_t MSG_SPEECH_GONE = 0x10000018;
constexpr uint32_t MSG_OVERLAY_UPDATE = 0x1000001c;
constexpr uint32_t MSG_OBSERVE_LINK = 0x10000048;
constexpr uint32_t MSG_BUFF_ADDED = 0x10000055;
constexpr uint32_t MSG_BUFF_REMOVED = 0x10000057;
constexpr uint32_t MSG_CAMERA_JITTER = 0x10000070;
constexpr uint32_t MSG_CAMERA_SHAKE = 0x10000071;
constexpr uint32_t MSG_CINEMATIC_BEGIN = 0x10000075;
constexpr uint32_t MSG_CINEMATIC_END = 0x10000079;
constexpr uint32_t MSG_DIALOG_PLACEMENT = 0x10000083;
constexpr uint32_t MSG_PLAYER_FLAGS = 0x1000008a;
constexpr uint32_t MSG_LABELS_A = 0x100000c9;
constexpr uint32_t MSG_LABELS_B = 0x100000ca;
constexpr uint32_t MSG_HUD_CUSTOMIZE_APPLY = 0x10000141;
constexpr uint32_t MSG_HUD_CUSTOMIZE_GET = 0x10000169;
constexpr uint32_t MSG_EXAMINE_TARGET = 0x10000191;
constexpr uint32_t MSG_EXAMINE_TOGGLE = 0x10000192;

// Registered so the view hears them; nothing to do.
constexpr uint32_t IGNORED[] = {0x10000091, 0x10000092, 0x100000fd, 0x1000010a, 0x1000012b, 0x1000019f};

// Serves both registration and the ownership test behind the missing-data check. A new case in
// OnFloater, OnCamera or OnMode needs its code here, or this list neither registers it nor guards
// it against a null message.
constexpr uint32_t WORLD_CODES[] = {
    MSG_AGENT_VIEW_CHANGED, MSG_TAG_FORWARD, MSG_NAME_FLOATER, MSG_FLOATER_1_GONE_A, MSG_NUMBER_FLOATER,
    MSG_FLOATER_1_GONE_B, MSG_TEXT_FLOATER, MSG_FLOATER_1_GONE_C, MSG_SPEECH, MSG_SPEECH_GONE, AV_MSG_TAG_SHOW,
    AV_MSG_TAG_HIDE, AV_MSG_TAG_UPDATE, UI_MSG_CHAT_TEXT_AGENT, UI_MSG_CHAT_TEXT_PLAYER, MSG_OBSERVE_LINK,
    AV_MSG_CHAR_DESTROYED, AV_MSG_FOCUS_AGENT, MSG_BUFF_ADDED, MSG_BUFF_REMOVED, UI_MSG_CAMERA_GET_VIEW,
    AV_MSG_FOCUS_MARKER, MSG_CAMERA_JITTER, MSG_CAMERA_SHAKE, UI_MSG_POINT_72, UI_MSG_POINT_73, MSG_CINEMATIC_BEGIN,
    MSG_CINEMATIC_END, AV_MSG_CHAR_DIED, AV_MSG_CHAR_RISEN, UI_MSG_VALUE_34, MSG_LABELS_A, MSG_LABELS_B,
    MSG_PLAYER_FLAGS, UI_MSG_PREF_FLAG, MSG_HUD_CUSTOMIZE_APPLY, MSG_HUD_CUSTOMIZE_GET, MSG_DIALOG_PLACEMENT,
    MSG_EXAMINE_TOGGLE, MSG_EXAMINE_TARGET,
};

// Codes that come without data; every other code of this area reads some.
constexpr uint32_t BARE_CODES[] = {MSG_CINEMATIC_BEGIN, MSG_CINEMATIC_END, AV_MSG_CHAR_DIED,  AV_MSG_CHAR_RISEN,
                                   MSG_LABELS_A,        MSG_LABELS_B,      MSG_PLAYER_FLAGS,  MSG_HUD_CUSTOMIZE_GET,
                                   MSG_EXAMINE_TOGGLE,  MSG_EXAMINE_TARGET, MSG_DIALOG_PLACEMENT, 0x10000045,
                                   0x1000016b,          0x1000001f,        0x1000012d};

constexpr uint32_t OVERLAY_STYLE = 0x100;
constexpr uint32_t SPEECH_MS = 3000;
constexpr uint32_t MISSION_FLAG_NO_SPEECH = 0x40000;
// Either of the two bits is enough to suppress party floaters.
constexpr uint32_t MISSION_FLAGS_NO_PARTY_FLOATER = 0x80010;
constexpr float JITTER_PER_UNIT = 0.0032f;
constexpr uint32_t SOUND_DIED = 265625;
constexpr uint32_t SOUND_RISEN = 265626;
constexpr uint32_t SOUND_FLAGS = 0x41;
constexpr uint32_t CHANNEL_EXAMINE = 10;
constexpr uint32_t TEXT_LITERAL = 8;

// p[0] and p[1] feed the saturation call, p[2] to p[4] the bloom, and p[5] is the tint amount for
// rgb. GmViewEffectPresetApply shows which of them follow the strength.
struct EffectPreset {
    float p[6];
    uint8_t rgb[3];
};
constexpr EffectPreset EFFECT_PRESETS[GM_EFFECT_PRESETS] = {
    {{0.6f, 1.01f, 0.015f, 3.4f, 2, 0.75f}, {0, 92, 255}},
    {{0.8f, 1.02f, 0.04f, 0.75757f, 1, 0}, {255, 255, 255}},
    {{0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1}, {67, 149, 0}},
    {{0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1}, {120, 120, 252}},
    {{0.8f, 1.02f, 0.04f, 1.2f, 2, 1}, {28, 240, 248}},
    {{0.9f, 1.04f, 0.04f, 0.75757f, 1, 0}, {255, 255, 255}},
    {{0.7f, 1.04f, 0.02f, 1.6f, 1, 0.75f}, {18, 95, 237}},
    {{0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1}, {67, 149, 0}},
    {{0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1}, {120, 120, 252}},
};

GmViewState &View() {
    return *GmViewGetState();
}

// Server-driven ids index child code ranges of 0x1000000 each.
bool IdFits(uint32_t code, uint32_t id) {
    // A larger id added to a range start would reach into the next range, so a message about one
    // agent could touch a floater of another kind. Zero passes, so callers that need a real agent
    // test for it themselves.
    if (id < 0x1000000)
        return true;
    GmViewNotifyDrop(code, "agent id out of range");
    return false;
}

// Several children can share one code, because name, number and text floaters are added without
// removing earlier ones; hence a loop. It ends only when FrameGetChild no longer finds a child, so
// FrameDestroy has to take the frame out of that lookup at once.
void DestroyChildren(FrameId frame, uint32_t rangeStart, uint32_t id) {
    while (const FrameId old = FrameGetChild(frame, int32_t(rangeStart + id)))
        FrameDestroy(old);
}

// The floater each creating notification makes: its child-code range,
// style, procedure and whether the view puts it on the floater layer (a
// name tag takes the layer its record names).
struct FloaterRow {
    uint32_t code;
    uint32_t range;
    uint32_t style;
    FrameProc proc;
    bool floaterLayer;
};
// Removal and updates look children up through the GM_VIEW_RANGE_FLOATER constants or the bare sum
// of range and id. The ranges here and the result of AtChildCode must agree with those, or
// floaters would never be found again.
constexpr FloaterRow FLOATER_ROWS[] = {
    {MSG_NAME_FLOATER, AT_CODE_FLOAT, 0, AtFloatProc, true},
    {MSG_NUMBER_FLOATER, AT_CODE_FLOAT, 0, AtModelNumberProc, true},
    {MSG_TEXT_FLOATER, AT_CODE_FLOAT, 0, AtModelTextProc, true},
    {MSG_SPEECH, AT_CODE_MONOLOG, 0, AtMonologProc, true},
    {AV_MSG_TAG_SHOW, AT_CODE_NAME, OVERLAY_STYLE, AtNameProc, false},
    {MSG_OBSERVE_LINK, AT_CODE_PARTY, OVERLAY_STYLE, AtPartyProc, true},
};

// The record's address travels as the creation parameter. Speech and PartyFloater pass records
// from their own stack, so a floater procedure must not keep that pointer after creation. A code
// without a row creates nothing and gives 0.
FrameId CreateFloater(FrameId frame, uint32_t code, uint32_t id, const void *record) {
    for (const FloaterRow &row : FLOATER_ROWS) {
        if (row.code != code)
            continue;
        const FrameId child = FrameCreate(frame, row.style, AtChildCode(row.range, id), row.proc,
                                          reinterpret_cast<uintptr_t>(record), nullptr);
        if (child && row.floaterLayer)
            FrameSetLayer(child, AT_LAYER);
        return child;
    }
    return 0;
}

// Speech floaters wait while a cinematic plays (0x10000017 is unregistered
// then) and never show on game maps of missions that keep the screen clear.
bool SpeechAllowed() {
    // Speech is blocked only when all three conditions hold; without a mission record it is
    // allowed. The chat text cases ask this, while a direct MSG_SPEECH does not.
    const GmViewState &view = View();
    return !(view.map == MISSION_MAP_GAME && view.mission && (view.mission->flags & MISSION_FLAG_NO_SPEECH));
}

// One agent has at most one speech floater from here: the earlier one is destroyed first, so a new
// line replaces the old text instead of covering it. Agent 0, as for a player without an agent, is
// ignored.
void Speech(FrameId frame, uint32_t agent, const char16_t *text, uint32_t fromPlayer) {
    if (!agent || !IdFits(MSG_SPEECH, agent))
        return;
    const AtMonologCreate record{agent, text, SPEECH_MS, fromPlayer};
    DestroyChildren(frame, AT_CODE_MONOLOG, agent);
    CreateFloater(frame, MSG_SPEECH, agent, &record);
}

// The party kind of a player the party client has in a party: 1 in the
// player's own party, 2 in any other party it knows. None otherwise.
bool PlayerPartyKind(uint32_t player, uint32_t *kind) {
    const PartyCliContext *context = PartyCliContextGet();
    if (!context)
        return false;
    // Party 0 is the own party; the others are found by their ids.
    for (uint32_t id = 0; id < std::max(context->parties.Count(), 1u); ++id) {
        // The loop runs at least once, so the own party is searched even when the table is empty.
        // With a count of 3 it tries the own party, then entries 1 and 2.
        const PartyClient::Party *party = id ? context->parties[id] : context->m_partyClient;
        // The own party may also stand in the table under its id; it is skipped there because
        // round 0 has already searched it. Empty table slots are passed over as well.
        if (!party || (id && party == context->m_partyClient) || !PartyCliPartyFindPlayer(id, player, nullptr))
            continue;
        *kind = id ? 2 : 1;
        return true;
    }
    return false;
}

// Rebuilds one player's party floater from the current state, so callers can use it for joining,
// leaving and a changed agent alike.
void PartyFloater(FrameId frame, uint32_t player) {
    const GmViewState &view = View();
    const ConstMission *mission = view.mission;
    // These missions and the game map leave before anything is destroyed, so this function does
    // not touch floaters there at all.
    if (!mission || mission->world == 1 || view.map == MISSION_MAP_GAME || mission->type == 19 ||
        mission->type == 13 || (mission->flags & MISSION_FLAGS_NO_PARTY_FLOATER))
        return;
    const uint32_t agent = CharCliPlayerGetAgent(player);
    if (!IdFits(MSG_OBSERVE_LINK, agent))
        return;
    // The old floater goes before the checks below. A player who is no longer in a known party
    // therefore loses it and gets no new one.
    DestroyChildren(frame, AT_CODE_PARTY, agent);
    uint32_t kind = 0;
    // The local player is left out even though PlayerPartyKind would find them in their own party.
    if (!agent || !AvAgentExists(agent) || !PlayerPartyKind(player, &kind) || player == MissionCliGetPlayerId())
        return;
    // Kind 1, the player's own party, gets 0xffffffff; kind 2, any other known party, gets the
    // group colour.
    const AtPartyCreate record{player, kind, kind == 1 ? 0xffffffffu : AT_PARTY_COLOUR_GROUP};
    CreateFloater(frame, MSG_OBSERVE_LINK, agent, &record);
}

}  // namespace

// Fills in party floaters for agents that are already there, where no notification would prompt
// them. Agents without a player id are skipped.
void GmViewPartyFloatersCreate(FrameId frame, uint32_t filter) {
    TArray<uint32_t> agents;
    AvEnumAgents(filter, &agents);
    for (uint32_t i = 0; i < agents.Count(); ++i)
        if (const uint32_t player = AvCharGetPlayerId(agents[i]))
            PartyFloater(frame, player);
}

namespace {

// True means the code belongs here, not that something was shown: a message with a bad id or no
// matching floater is still used up and does not reach the other handlers.
bool OnFloater(FrameId frame, uint32_t code, const void *msg) {
    switch (code) {
    case MSG_AGENT_VIEW_CHANGED: {
        const uint32_t agent = GmMsgWord(msg);
        if (const uint32_t player = agent ? AvCharGetPlayerId(agent) : 0)
            PartyFloater(frame, player);
        return true;
    }
    case MSG_OBSERVE_LINK:
        PartyFloater(frame, GmMsgWord(msg));
        return true;
    case MSG_TAG_FORWARD: {
        const uint32_t id = GmMsgWord(msg, 0);
        // Read as signed, the third word is negative only when its top bit is set: 0x80000000 is
        // forwarded, 0x7fffffff is not.
        if (int32_t(GmMsgWord(msg, 2)) < 0 && IdFits(code, id))
            if (const FrameId tag = FrameGetChild(frame, int32_t(GM_VIEW_RANGE_FLOATER_3 + id)))
                FrameSendMsg(tag, code, msg, nullptr);
        return true;
    }
    // Nothing is destroyed first, so several of these can stand over the same id at once, such as
    // a row of numbers.
    case MSG_NAME_FLOATER:
    case MSG_NUMBER_FLOATER:
    case MSG_TEXT_FLOATER: {
        const uint32_t id = GmMsgWord(msg, 0);
        if (IdFits(code, id))
            CreateFloater(frame, code, id, msg);
        return true;
    }
    case MSG_FLOATER_1_GONE_A:
    case MSG_FLOATER_1_GONE_B:
    case MSG_FLOATER_1_GONE_C:
    case MSG_SPEECH_GONE:
    case AV_MSG_TAG_HIDE: {
        const uint32_t id = GmMsgWord(msg);
        // Name, number and text floaters share one range, so each of the three FLOATER_1 codes
        // clears all of them for that id, whichever kind it was sent for.
        const uint32_t range = code == MSG_SPEECH_GONE  ? GM_VIEW_RANGE_FLOATER_2
                               : code == AV_MSG_TAG_HIDE ? GM_VIEW_RANGE_FLOATER_3
                                                         : GM_VIEW_RANGE_FLOATER_1;
        if (IdFits(code, id))
            DestroyChildren(frame, range, id);
        return true;
    }
    case MSG_SPEECH: {
        const uint32_t id = GmMsgWord(msg, 0);
        if (!IdFits(code, id))
            return true;
        // The message itself serves as the creation record here, whereas Speech builds one from
        // chat text. Both replace the floater the agent already has.
        DestroyChildren(frame, AT_CODE_MONOLOG, id);
        CreateFloater(frame, code, id, msg);
        return true;
    }
    case AV_MSG_TAG_SHOW: {
        const uint32_t id = GmMsgWord(msg, 0);
        if (IdFits(code, id)) {
            DestroyChildren(frame, AT_CODE_NAME, id);
            CreateFloater(frame, code, id, msg);
        }
        return true;
    }
    // The tag hears this under MSG_OVERLAY_UPDATE, not under the code the view received. An update
    // for a tag that is not there is dropped silently.
    case AV_MSG_TAG_UPDATE: {
        const uint32_t id = GmMsgWord(msg, 0);
        if (IdFits(code, id))
            if (const FrameId tag = FrameGetChild(frame, int32_t(GM_VIEW_RANGE_FLOATER_3 + id)))
                FrameSendMsg(tag, MSG_OVERLAY_UPDATE, msg, nullptr);
        return true;
    }
    case UI_MSG_CHAT_TEXT_AGENT: {
        const auto *text = static_cast<const UiChatTextAgent *>(msg);
        // Only agent lines with value 1 or 11 and a zero in the last test become floaters; other
        // chat text is still marked as handled.
        if (text->zero == 0 && (text->value == 1 || text->value == 11) && SpeechAllowed())
            Speech(frame, uint32_t(text->agent), text->text, 0);
        return true;
    }
    // Players also speak with value 3. The message names a player, so the agent has to be looked
    // up first; if that gives 0, Speech shows nothing.
    case UI_MSG_CHAT_TEXT_PLAYER: {
        const auto *text = static_cast<const UiChatTextPlayer *>(msg);
        if ((text->value == 1 || text->value == 3 || text->value == 11) && SpeechAllowed())
            Speech(frame, CharCliPlayerGetAgent(uint32_t(text->playerId)), text->text, 1);
        return true;
    }
    default:
        return false;
    }
}

// The camera jitters with the strength left after the distance to the
// controlled agent; nothing when that is used up.
void JitterAtDistance(float strength, float seconds, float distance) {
    // Strength 1 at distance 100 leaves 0.68; at 312.5 and beyond nothing is left and the camera
    // is not touched.
    const float left = strength - JITTER_PER_UNIT * distance;
    if (left > 0)
        GmCamJitter(left, seconds);
}

bool OnCamera(uint32_t code, const void *msg) {
    switch (code) {
    case AV_MSG_CHAR_DESTROYED:
        GmCamOnAgentDestroyed(GmMsgWord(msg));
        return true;
    case AV_MSG_FOCUS_AGENT:
        GmCamSetAgent(GmMsgWord(msg));
        return true;
    case MSG_BUFF_ADDED: {
        // Laid over the raw message, so the order and types of these two members must match what
        // the sender writes.
        struct Added {
            uint32_t agent;
            const CharCliBuffTarget *record;
        };
        const auto *added = static_cast<const Added *>(msg);
        // The check in GmViewNotifyWorld covers the message pointer only; the record it points to
        // can still be null.
        if (!added->record) {
            GmViewNotifyDrop(code, "no buff record");
            return true;
        }
        // Only buffs on the agent the player controls may affect the camera.
        if (added->agent == CharCliAgentGetControlled())
            GmCamBuffAdd({added->record->skill, added->record->value, added->record->buffId});
        return true;
    }
    case MSG_BUFF_REMOVED:
        GmCamBuffRemove(*static_cast<const uint32_t *>(msg));
        return true;
    // A query rather than an event: GmCamGetView writes its answer through the members of the
    // message.
    case UI_MSG_CAMERA_GET_VIEW: {
        const auto *view = static_cast<const CinematicCameraView *>(msg);
        GmCamGetView(view->position, view->target, view->fov);
        return true;
    }
    case AV_MSG_FOCUS_MARKER:
        GmCamSetMarker(static_cast<const AvFocusMarkerNotice *>(msg)->markerId);
        return true;
    case MSG_CAMERA_JITTER: {
        const auto *f = static_cast<const float *>(msg);
        GmCamJitter(f[0], f[1]);
        return true;
    }
    case MSG_CAMERA_SHAKE: {
        const auto *f = static_cast<const float *>(msg);
        GmCamShake(f[0], f[1], f[2]);
        return true;
    }
    case UI_MSG_POINT_72: {
        const auto *point = static_cast<const UiPoint72 *>(msg);
        const uint32_t agent = uint32_t(point->agent), controlled = CharCliAgentGetControlled();
        // Both ends of the distance need a live agent, since the positions are read from them;
        // otherwise the jitter is left out.
        if (!agent || !controlled || !AvAgentExists(agent) || !AvAgentExists(controlled))
            return true;
        float a[3], b[3];
        AvGetPosition(a, agent);
        AvGetPosition(b, controlled);
        const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                  (a[2] - b[2]) * (a[2] - b[2]));
        // x is the strength and y the time in seconds. The distance counts height here, unlike the
        // fixed point below.
        JitterAtDistance(point->x, point->y, d);
        return true;
    }
    case UI_MSG_POINT_73: {
        const auto *point = static_cast<const UiPoint73 *>(msg);
        const uint32_t controlled = CharCliAgentGetControlled();
        if (!controlled || !AvAgentExists(controlled))
            return true;
        float b[3];
        AvGetPosition(b, controlled);
        // Measured on the ground plane only. A point 30 and 40 units away is 50 units off and
        // takes 0.16 from the strength.
        const float dx = point->pointX - b[0], dy = point->pointY - b[1];
        JitterAtDistance(point->x, point->y, std::sqrt(dx * dx + dy * dy));
        return true;
    }
    default:
        return false;
    }
}

// Area labels are held back by two separate flags, WAIT and OFF, and appear once both are clear.
// Clearing WAIT here shows them unless OFF still stands; the MSG_LABELS cases do the same the
// other way round.
void ShowLabelsAfterWait(GmViewState &view) {
    if (!(view.flags & GM_VIEW_LABELS_WAIT))
        return;
    view.flags &= ~GM_VIEW_LABELS_WAIT;
    if (!(view.flags & GM_VIEW_LABELS_OFF))
        GmLabelShowArea(view.frame);
    // The match display depended on the wait alone, so it comes up even while the labels stay off.
    if (view.frame)
        GmMatchShow(view.frame);
}

void OnPrefFlag(uint32_t option, uint32_t value) {
    GmViewState &view = View();
    auto setFlag = [&view](uint32_t flag, bool on) {
        if (on)
            view.flags |= flag;
        else
            view.flags &= ~flag;
    };
    switch (option) {
    case 57:
        SelectSetAutoOptionA(value);
        break;
    case 58:
        SelectSetAutoOptionB(value);
        break;
    case GM_PREF_BARS:
        GmViewApplyNameMasks();
        break;
    // The flag is the reverse of the option: value 0 sets GM_VIEW_DOUBLE_CLICK_ONLY, any other
    // value clears it. Click to move below works the same way, and its flag is what stops a ground
    // click from walking.
    case GM_PREF_SINGLE_CLICK_ACTS:
        setFlag(GM_VIEW_DOUBLE_CLICK_ONLY, !value);
        break;
    case GM_PREF_INVERT_CAMERA:
        GmCamSetInvertY(value);
        break;
    case GM_PREF_CLICK_TO_MOVE:
        setFlag(GM_VIEW_NO_CLICK_WALK, !value);
        break;
    case GM_PREF_DOUBLE_TAP:
        GmWalkSetDoubleTap(value != 0);
        break;
    // GmViewApplyNameMasks takes no arguments, so the new flag has to be stored before the call.
    case GM_PREF_NAMES_A:
        setFlag(GM_VIEW_NAMES_A, value != 0);
        GmViewApplyNameMasks();
        break;
    case GM_PREF_NAMES_B:
        setFlag(GM_VIEW_NAMES_B, value != 0);
        GmViewApplyNameMasks();
        break;
    default:
        break;
    }
}

bool OnMode(FrameId frame, uint32_t code, const void *msg, void *out) {
    GmViewState &view = View();
    switch (code) {
    case MSG_CINEMATIC_BEGIN:
        if (view.flags & GM_VIEW_CINEMATIC) {
            view.flags &= ~GM_VIEW_CINEMATIC;
            FrameInvalidateLayout(frame);
        }
        GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
        // The matching registration is in MSG_CINEMATIC_END. Camera mode, interface and HUD are
        // likewise switched here and switched back there, so a change to one case usually needs
        // its counterpart in the other.
        FrameUnregisterMsg(frame, MSG_SPEECH);
        GmWalkAutoRunOff();
        GmViewHudShowAll(frame, GM_SHOW_TYPE_INTERFACE, false);
        AvHideInterface();
        GmLabelCloseAll();
        return true;
    case MSG_CINEMATIC_END:
        GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
        FrameRegisterMsg(frame, MSG_SPEECH);
        GmViewHudShowAll(frame, GM_SHOW_TYPE_INTERFACE, true);
        // The flag is set before the setup, so later cinematics do not build the level progress
        // again.
        if (!(view.flags & GM_VIEW_LEVEL_PROGRESS_DONE)) {
            view.flags |= GM_VIEW_LEVEL_PROGRESS_DONE;
            GmLevelProgressSetup(frame);
        }
        AvShowInterface();
        ShowLabelsAfterWait(view);
        return true;
    case AV_MSG_CHAR_DIED:
        GmCamSetMode(GMCAM_MODE_ORBIT, 1);
        // The orbit camera also applies to observers; the darkened screen and the sound are for
        // someone who is playing. AV_MSG_CHAR_RISEN makes the same split when it undoes this.
        if (!GmViewIsObserving()) {
            static constexpr uint8_t BLACK[3] = {0, 0, 0};
            PostProcFadeIn(4.0f);
            PostProcSetTint(0, BLACK, 0.4f);
            // UiArtPath works in this buffer, so it has to live until SndPlay has been called.
            char16_t soundPath[3];
            SndPlay(UiArtPath(SOUND_DIED, soundPath), SOUND_FLAGS);
        }
        return true;
    case AV_MSG_CHAR_RISEN:
        GmCamSetMode(GMCAM_MODE_ORBIT, 0);
        // Auto-run left over from before the death must not carry the character off on rising.
        GmWalkAutoRunOff();
        if (!GmViewIsObserving()) {
            PostProcFadeOut(1.0f);
            char16_t soundPath[3];
            SndPlay(UiArtPath(SOUND_RISEN, soundPath), SOUND_FLAGS);
        }
        return true;
    case UI_MSG_VALUE_34: {
        const auto *effect = static_cast<const UiValue34 *>(msg);
        if (!PostProcIsSupported())
            return true;
        // Tested before the preset number, so a strength of 0 fades the effect out whatever preset
        // the message names.
        if (effect->scaled == 0) {
            PostProcFadeOut(1.0f);
            return true;
        }
        if (effect->value >= GM_EFFECT_PRESETS) {
            GmViewNotifyDrop(code, "no such effect preset");
            return true;
        }
        const uint32_t kind = uint32_t(effect->value);
        // Every preset but 0 gets the squared strength, which weakens low values: 0.5 becomes 0.25
        // for preset 3 and stays 0.5 for preset 0.
        GmViewEffectPresetApply(kind, kind != 0 ? effect->scaled * effect->scaled : effect->scaled);
        PostProcFadeIn(1.0f);
        return true;
    }
    case MSG_LABELS_A:
    case MSG_LABELS_B:
        // Labels that are not switched off are left alone, so a repeated message does not show
        // them twice.
        if (view.flags & GM_VIEW_LABELS_OFF) {
            view.flags &= ~GM_VIEW_LABELS_OFF;
            if (!(view.flags & GM_VIEW_LABELS_WAIT))
                GmLabelShowArea(frame);
        }
        return true;
    case MSG_PLAYER_FLAGS:
        // The old keys are removed before registering again, so none is registered twice when the
        // player's flags change.
        FrameUnregisterKeys(frame);
        GmViewKeysRegister(frame);
        GmStartMenuIconsCreate(frame);
        // Examine mode must not outlast the game master right, because the toggle below would then
        // refuse to turn it off.
        if (!MissionCliIsGameMaster())
            view.flags &= ~GM_VIEW_EXAMINE;
        return true;
    case UI_MSG_PREF_FLAG:
        OnPrefFlag(GmMsgWord(msg, 0), GmMsgWord(msg, 1));
        return true;
    case MSG_HUD_CUSTOMIZE_APPLY: {
        const uint32_t pref = GmMsgWord(msg, 0);
        GmViewHudCustomize custom;
        // The current list is fetched afresh, and each entry tied to the changed preference is
        // applied by its index; a preference no entry uses changes nothing.
        GmViewHudCustomizeGet(frame, &custom);
        for (uint32_t i = 0; i < custom.count; ++i)
            if (custom.prefs[i] == pref)
                GmViewHudApplyCustomize(frame, i);
        return true;
    }
    case MSG_HUD_CUSTOMIZE_GET:
        if (out)
            GmViewHudCustomizeGet(frame, static_cast<GmViewHudCustomize *>(out));
        return true;
    case MSG_DIALOG_PLACEMENT:
        // The dialog registry saves the placement; it hears it first.
        return true;
    // For anyone but a game master the message is used up without effect or reply, and so is
    // MSG_EXAMINE_TARGET.
    case MSG_EXAMINE_TOGGLE:
        if (MissionCliIsGameMaster()) {
            view.flags ^= GM_VIEW_EXAMINE;
            const char16_t *line =
                (view.flags & GM_VIEW_EXAMINE) ? u"Examine mode enabled." : u"Examine mode disabled.";
            GmViewNotifyPost(CHANNEL_EXAMINE, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, line, TEXT_PARAM_NONE));
        }
        return true;
    case MSG_EXAMINE_TARGET:
        if (MissionCliIsGameMaster())
            GmViewExamineTarget();
        return true;
    default:
        return false;
    }
}

}  // namespace

bool GmViewNotifyWorldOwns(uint32_t code) {
    for (uint32_t own : WORLD_CODES)
        if (code == own)
            return true;
    return false;
}

// Unlisted codes count as needing data, including codes this area does not own. That is why
// GmViewNotifyWorld also asks for ownership before it drops anything.
bool GmViewNotifyNeedsData(uint32_t code) {
    for (uint32_t bare : BARE_CODES)
        if (code == bare)
            return false;
    return true;
}

void GmViewNotifySpeechAgain(const UiRecord0C *line) {
    // Sent out as ordinary agent chat rather than passed to Speech, so the usual filters for chat
    // text apply to the repeated line too.
    const UiChatTextAgent speech{11, line->text, line->name, line->agent, 0};
    FrameBroadcastMsg(UI_MSG_CHAT_TEXT_AGENT, &speech, nullptr);
}

void GmViewNotifyDrop(uint32_t code, const char *why) {
    LogMsgA(2, "Game view: notification %#x dropped: %s", code, why);
}

void GmViewEffectPresetApply(uint32_t kind, float strength) {
    // Checked here as well as in the notification, since callers outside this area can reach the
    // table too.
    if (kind >= GM_EFFECT_PRESETS)
        return;
    const EffectPreset &preset = EFFECT_PRESETS[kind];
    // The second factor is scaled around 1, its neutral value. Preset 0 at strength 0.5 gives 0.3
    // and 1.005, a tint of 0.375 and a first bloom value of 0.0075; the other two bloom values do
    // not change with strength.
    PostProcSetSaturation(preset.p[0] * strength, 1 + (preset.p[1] - 1) * strength);
    PostProcSetTint(preset.p[5] * strength, preset.rgb, 1.0f);
    PostProcSetBloomParams(preset.p[2] * strength, preset.p[3], preset.p[4]);
}

void GmViewNotifySkillLogRegister(FrameId frame, bool on) {
    // The last code is included. These codes are switched separately and are not part of
    // GmViewNotifyWorldRegister.
    for (uint32_t code = GM_MSG_SKILL_LOG_FIRST; code <= GM_MSG_SKILL_LOG_LAST; ++code) {
        if (on)
            FrameRegisterMsg(frame, code);
        else
            FrameUnregisterMsg(frame, code);
    }
}

// Returns true when the code was dealt with, which includes ignored and dropped messages; false
// leaves it to the caller.
bool GmViewNotifyWorld(FrameId frame, uint32_t code, const void *msg, void *out) {
    for (uint32_t ignored : IGNORED)
        if (code == ignored)
            return true;
    // The handlers read msg without testing it, so this check must stay ahead of them. A new code
    // that comes without data has to be added to BARE_CODES, or it is dropped here.
    if (!msg && GmViewNotifyNeedsData(code) && (GmViewNotifyWorldOwns(code) || GmViewNotifyTextOwns(code))) {
        GmViewNotifyDrop(code, "no data");
        return true;
    }
    // The first handler that knows the code ends the chain, so a code handled in two of them only
    // reaches the earlier one.
    return OnFloater(frame, code, msg) || OnCamera(code, msg) || OnMode(frame, code, msg, out) ||
           GmViewNotifyText(frame, code, msg, out);
}

// Must cover the codes the chain in GmViewNotifyWorld handles; the text codes are registered by
// their own function.
void GmViewNotifyWorldRegister(FrameId frame) {
    for (uint32_t code : IGNORED)
        FrameRegisterMsg(frame, code);
    for (uint32_t code : WORLD_CODES)
        FrameRegisterMsg(frame, code);
    GmViewNotifyTextRegister(frame);
}
