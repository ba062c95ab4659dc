/*
 * Runs the on-screen side of a character: its look, name, colours, health bar, water effects,
 * shadow and animation step. The constructor copies the agent's shared data into m_dataVisible,
 * which most of the later code reads instead of m_data. After that, Update advances effects,
 * actions, movement animation, fade and stats, while AddRenderModels steps the model and queues
 * what is to be drawn. The health bar material and pointer model are shared by the views, so
 * CharViewStartup has to run before a view is built. It also makes one view with agent id 0, the
 * world view, which stands in wherever an effect has no agent.
 */
#include "agentview/avchar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "agentview/avcharaction.h"
#include "agentview/avchareffect.h"
#include "agentview/avcharheld.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avfootprint.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avmusic.h"
#include "agentview/avprefs.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "const/programmer/constcolor.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"

namespace {

// Any one of these flags keeps the health bar shown and up to date even at full health.
constexpr uint32_t CHAR_VIEW_FLAGS_HIGHLIGHT = AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET;
constexpr uint32_t CHAR_CLASS_FLAG_HERO = 0x10;
constexpr uint32_t CHAR_CLASS_FLAG_HENCHMAN = 0x20;
constexpr uint32_t CHAR_CLASS_FLAG_NEVER_MATCH = 0x10000;
constexpr uint32_t CHAR_CLASS_FLAG_DEAD_MATCH = 0x8;
constexpr uint32_t MODEL_CLASS_NO_SHADOW = 0x20;
constexpr uint32_t CHAR_STATUS_EFFECT3 = 0x4;
constexpr uint32_t CHAR_STATUS_STATUS_MODEL = 0x200;
constexpr uint32_t CHAR_STATUS_SEATED = 0x1000;
constexpr uint32_t MISSION_FLAG_TEAMS = 0x40000;
constexpr float CHAR_BAR_DISTANCE_MIN = 100.0f;
constexpr float CHAR_BAR_DISTANCE_MAX = 3000.0f;
constexpr float CHAR_BAR_STEP = 0.005f;
constexpr float CHAR_ANIMATE_LIMIT = 10000.0f;
constexpr float POINTER_BOB_RATE = 8.0f;
// One full turn in radians, so wrapping the phase at this value causes no jump in a sine or cosine
// taken from it.
constexpr float POINTER_BOB_PERIOD = 6.2831854820251465f;

// Water-entry effect models by the map's water kind: the splash, then the
// agent's own ripple that follows it.
constexpr uint32_t s_waterSplash[4] = {0, 0x0001A3C2, 0x0001A3C3, 0};
// Both tables are indexed by the water kind masked to two bits, so four entries cover each
// possible index. A zero means no effect: kind 3 has a ripple but no splash, and kind 0 has
// neither.
constexpr uint32_t s_waterRipple[4] = {0, 0x0001A3C4, 0x0001A3C5, 0x0001A3C6};

HGrMaterial s_material;
HGrModel s_modelPointer;
CCharView *s_worldView;
float s_pointerBob;
float s_castDurationOverride = std::numeric_limits<float>::infinity();

// Returns null for a class whose base is neither monster nor player, so callers must test the
// record before they index it.
const uint32_t *s_ClassData(uint32_t charClass) {
    const uint32_t base = charClass & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return nullptr;
    return CharCliClassGetData(charClass);
}

// Guilds of the player's alliance the guild client has described.
uint32_t s_AllianceGuilds() {
    uint32_t count = 0;
    for (const GuildAllianceEntry *e = GuildCliAllianceGetNext(nullptr); e; e = GuildCliAllianceGetNext(e))
        count += e->guildId ? 1 : 0;
    return count;
}

// Takes each colour channel to three quarters with integer division and keeps alpha as it is. For
// example 0xFF804020 becomes 0xFF603018.
uint32_t s_Scale34(uint32_t colour) {
    const uint32_t r = (colour >> 16 & 0xFF) * 3 / 4, g = (colour >> 8 & 0xFF) * 3 / 4, b = (colour & 0xFF) * 3 / 4;
    return (colour & 0xFF000000) | r << 16 | g << 8 | b;
}

// Does nothing when the agent has no ripple, as with a character that entered the water while not
// controlled.
void s_SetRippleSequence(uint32_t agentId, uint32_t sequenceId) {
    if (AvGhost *ripple = GhostFindWaterEffect(agentId))
        GhostSetSequence(ripple, sequenceId);
}

float s_Distance(const float a[3], const MathVec3 &b) {
    const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Height runs downwards here, so a larger z is lower and a z above the water level means
// submerged. A z exactly at the level still counts as dry, because both tests are strict.
uint32_t CharWaterBits(float z, float waterLevel) {
    uint32_t bits = 0;
    if (z > waterLevel)
        bits |= CHAR_FLAG_IN_WATER;
    if (z > waterLevel + CHAR_DEEP_WATER_DEPTH)
        bits |= CHAR_FLAG_DEEP_WATER;
    return bits;
}

float CharAnimateStep(float speed, float seconds) {
    if (speed == 0)
        speed = 1.0f;
    const float t = speed * seconds;
    if (t >= 0 && t < CHAR_ANIMATE_LIMIT)
        return t;
    // A frame after a long suspend (or a bad speed): log it and go on with a
    // bounded step rather than ending the process.
    AvLogf(2, u"scale=%g elapsed=%g", double(speed), double(seconds));
    // Written as a negated comparison so that NaN lands here as well; a plain t < 0 would let NaN
    // through to the maximum step.
    if (!(t >= 0))
        return 0;
    return CHAR_ANIMATE_STEP_MAX;
}

CCharView::CCharView(uint32_t agentId, uint32_t kind, uint32_t charClass, uint8_t allegiance, uint32_t playerId)
    : CAgentView(agentId, kind),
      m_actionQueue(LIST_LINK_OFFSET(IAgentView::ActionChar, queueLink)),
      m_actionSidelineQueue(LIST_LINK_OFFSET(IAgentView::ActionChar, queueLink)),
      m_charClass(charClass),
      m_effectQueue(LIST_LINK_OFFSET(IAgentView::EffectChar, queueLink)),
      m_linkObjects(LIST_LINK_OFFSET(IAgentView::LinkObject, link)),
      m_playerId(playerId),
      m_loopSounds(LIST_LINK_OFFSET(CharLoopSound, link)),
      m_triggerList(LIST_LINK_OFFSET(IAgentView::CTrigger, m_viewLink)),
      m_allegiance(allegiance) {
    // These defaults matter for the world view, which leaves the constructor before any agent data
    // is copied in.
    for (IAgentView::CCharStat &stat : m_dataVisible.stat)
        stat = {0, 0, 1.0f, 1.0f, 0};
    m_dataVisible.level = AV_CHAR_LEVEL_NONE;
    HealthBarCreate(&m_healthBar, 1.0f, s_material, s_modelPointer);
    // The world view stops here: it has no agent, so there is no appearance to build and no
    // character data to fetch.
    if (!agentId)
        return;
    if (playerId && playerId == MissionCliGetPlayerId())
        m_charFlags |= CHAR_FLAG_OWN;
    BuildAppearance(this);
    const uint32_t *record = s_ClassData(charClass);
    if (record && CharCliAppearanceSlotDecode(6, record[CHAR_DATA_APPEARANCE]) == 1)
        m_charFlags |= CHAR_FLAG_BODY_VARIANT;
    m_data = CharDataGet(agentId);
    // The class record supplies a level the agent data lacks. This has to come before the copy
    // below, so that the shared data and the visible copy agree.
    if (m_data->level == AV_CHAR_LEVEL_NONE && record)
        m_data->level = uint8_t(record[CHAR_DATA_LEVEL]);
    m_dataVisible = *m_data;
    SetHeldItems(this, 0, 0);
    CharViewScheduleIdleFidget(this);
    m_skillId = 0;
    m_streakClass = 0;
    const uint32_t colour = GetNameColour(false);
    HealthBarSetColour(&m_healthBar, colour);
    if (m_dataVisible.status & CHAR_STATUS_EFFECT3 && m_model)
        ModelEffectAdd(m_model, 3);
    if (m_dataVisible.status & CHAR_STATUS_DEAD) {
        m_charFlags |= CHAR_FLAG_DEAD;
        SetGroundAlign(true);
    }
    if (m_dataVisible.status & CHAR_STATUS_SEATED)
        EnterSeatedPose(this);
    else
        CharViewPlayIdle(this);
    if (m_dataVisible.status & CHAR_STATUS_STATUS_MODEL)
        CharViewAttachStatusModel(this);
    RefreshPartyMember();
    EndLipSync(this);
}

CCharView::~CCharView() {
    CharViewReleaseSounds(this);
    // A party member's data outlives its view, so it is still there when the character is no
    // longer displayed; for other agents it is reset with the view.
    if (m_agentId && m_data && !(m_charFlags & CHAR_FLAG_PARTY))
        CharDataReset(m_agentId);
    CharViewFreeEffects(this);
    CharViewFreeActions(this);
    CharViewDropPendingEffects(this);
    if (IsPlayer() && (m_animState & CHAR_ANIM_STATE_MUSIC))
        AvMusicRemoveCue(m_agentId);
    // A party member in combat holds one raised alert in the manager. It is dropped here, or the
    // alert would outlast the view.
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        m_charFlags &= ~CHAR_FLAG_COMBAT;
        if (m_charFlags & CHAR_FLAG_PARTY)
            ManagerAlertDrop();
        if (m_animation == 3 || m_animation == 7)
            m_animation = 2;
    }
    if (m_charFlags & CHAR_FLAG_DANCE_PARTNER)
        RemoveDancePartner(this);
    if (IsDead())
        ReleaseCarriedItems(this);
    if (m_animData)
        AnimDataRelease(m_animData);
    if (m_formAnimData)
        AnimDataRelease(m_formAnimData);
    m_animData = m_formAnimData = nullptr;
    HandleCloseSafe(HandleToRec(m_composite));
    HandleCloseSafe(HandleToRec(m_formComposite));
    ShadowRelease(&m_shadow);
    // Every attachment goes with the view, those kept through appearance
    // rebuilds too.
    CharViewFreeAttachments(this);
    // Unlinking the head before cancelling it is what moves the loop forward, and it means
    // TriggerCancel gets a trigger that is no longer on this list.
    while (IAgentView::CTrigger *trigger = m_triggerList.Head()) {
        m_triggerList.UnlinkNode(trigger);
        TriggerCancel(trigger);
    }
    m_loopSounds.UnlinkAll();
    m_linkObjects.UnlinkAll();
    HealthBarClose(&m_healthBar);
}

// A class without a record yields 0, so each flag test on the result simply fails.
uint32_t CCharView::GetClassFlags() const {
    const uint32_t *record = s_ClassData(m_charClass);
    return record ? record[CHAR_DATA_FLAGS] : 0;
}

float CCharView::GetHealthFraction() const {
    return StatGetShown(m_dataVisible.stat[AV_CHAR_STAT_HEALTH]);
}

// Works out anew whether the character counts as a party member. On a game map, players, heroes
// and henchmen are looked up in the party, and any other agent counts only while it is the
// controlled one. On other map kinds every player and hero counts.
void CCharView::RefreshPartyMember() {
    bool member = false;
    const uint32_t classFlags = GetClassFlags();
    uint32_t index = 0;
    if (AvMapGetKind() == MISSION_MAP_GAME) {
        if (IsPlayer())
            member = PartyCliPartyFindPlayer(0, m_playerId, &index);
        else if (classFlags & CHAR_CLASS_FLAG_HERO)
            member = PartyCliPartyFindHero(0, m_agentId, &index);
        else if (classFlags & CHAR_CLASS_FLAG_HENCHMAN)
            member = PartyCliPartyFindHenchman(0, m_agentId, &index);
        else
            member = m_agentId == CharCliAgentGetControlled();
    } else {
        member = IsPlayer() || (classFlags & CHAR_CLASS_FLAG_HERO);
    }
    const bool was = (m_charFlags & CHAR_FLAG_PARTY) != 0;
    if (member == was)
        return;
    // Membership is known to have changed at this point, so the toggle sets the right state.
    m_charFlags ^= CHAR_FLAG_PARTY;
    // Keeps the manager's alerts balanced: a character that joins or leaves the party in the
    // middle of combat raises or drops the alert that its combat state stands for.
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        if (member)
            ManagerAlertRaise();
        else
            ManagerAlertDrop();
    }
}

const char16_t *CCharView::GetNameText() {
    if (!m_agentId)
        return nullptr;
    const char16_t *name = CharCliAgentGetName(m_agentId);
    if (!name)
        return nullptr;
    // The forms below take the server's name as coded text; one that is
    // not (a monster record's plain text, say) would fail the encoder's
    // check, so it stands alone (the name tag logs it as malformed).
    if (!TextValidateCoded(name))
        return name;
    if (IsPlayer()) {
        // A name the server gave the own character (message 176) stands alone.
        if ((m_charFlags & CHAR_FLAG_OWN) && CharCliGetOwnName())
            return name;
        const uint32_t guild = m_data ? m_data->guildId : 0;
        const char16_t *tag = guild ? GuildCliGuildGetTag(guild) : nullptr;
        if (!tag)
            return name;
        // The plain guild form is the default and the only one used away from outposts. In an
        // outpost the player's own guild is tested first, so it gets 2068 even if it also belongs
        // to the alliance; the allied form also needs more than one described guild.
        uint32_t form = 2067;
        if (AvMapGetKind() == MISSION_MAP_OUTPOST) {
            if (guild == GuildCliGetPlayerGuildId())
                form = 2068;
            else if (GuildCliGuildInAlliance(guild) && s_AllianceGuilds() > 1)
                form = 32577;
        }
        return TextEncode(form, TEXT_PARAM_CODED1, name, uint32_t(TEXT_PARAM_STR1 + 1), tag, TEXT_PARAM_NONE);
    }
    // Only non-players reach this form, since each path through the player branch above has
    // already returned.
    if (IsDead())
        return TextEncode(2027, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
    return name;
}

// Picks a base colour, with death taking precedence over allegiance, and then lets the map
// override it. Players in an outpost get fixed colours, and team colours apply only on a game map
// whose mission has teams. The alternate argument affects team colours alone.
uint32_t CCharView::GetNameColour(bool alternate) {
    uint32_t colour = 0xFF00FF00;
    if (IsDead())
        colour = 0xFFA0A0A0;
    else if (m_allegiance == CHAR_ALLEGIANCE_HOSTILE)
        colour = 0xFFFF0000;
    else if (m_allegiance == 6)
        colour = 0xFFA0FF00;
    const uint32_t mapKind = AvMapGetKind();
    if (IsPlayer() && mapKind == MISSION_MAP_OUTPOST) {
        if (m_charFlags & CHAR_FLAG_OWN)
            return 0xFF40FF40;
        // The word after the agent id in the player's record.
        return CharCliPlayerGetData(m_playerId)[0] < 2 ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (mapKind != MISSION_MAP_GAME || !(AvMapGetMissionFlags() & MISSION_FLAG_TEAMS))
        return colour;
    if (m_dataVisible.teamColour) {
        const uint32_t team = alternate ? ConstColorGetTeamColorAlt(m_dataVisible.teamColour)
                                        : ConstColorGetTeamColor(m_dataVisible.teamColour);
        // A dead team member keeps the team's hue at three quarters brightness, rather than the
        // grey used when no team colour applies.
        return IsDead() ? s_Scale34(team) : team;
    }
    // Hostile names turn grey in games of two or more; the mission client
    // keeps no such count, so they keep the hostile colour.
    return colour;
}

void CCharView::GetHighlightInfo(bool isTarget, AvHighlightInfo *out) {
    // The name colour's alpha is replaced by 192 for the target and 96 otherwise, so 0xFF00FF00
    // becomes 0xC000FF00 or 0x6000FF00.
    out->colour = (GetNameColour(false) & 0x00FFFFFF) | (isTarget ? 192u : 96u) << 24;
    out->ringArt = ((AvMapGetMissionFlags() & MISSION_FLAG_TEAMS) && m_allegiance == CHAR_ALLEGIANCE_HOSTILE) ? 0 : 1;
}

void CCharView::GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) {
    const uint32_t colour = GetNameColour(false);
    if (tag)
        *tag = {GetNameText(), 0, colour, (colour & 0x00FFFFFF) | 0xC0000000, 0};
    if (!hoverTip)
        return;
    *hoverTip = {};
    // The hover tip of a player in an outpost comes from a tip index of the
    // player's record; the records the server sends carry none, so no
    // character has a hover tip.
}

// Runs the waiting effects first and then flushes the action queues.
void CCharView::FlushActions() {
    CharViewRunAllEffects(this);
    CharViewFlushActionQueues(this);
}

// A view with zero opacity can't be hit. A standing character is tested on the middle part of its
// cylinder, from 0.2 to 0.8 of its height above its position: with height 100 at z 0, that is z
// -80 to -20.
bool CCharView::HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance) {
    if (!m_opacity)
        return false;
    const float h = m_cylinder[1][1], z = m_position[2];
    AvCylinder c{m_position[0], m_position[1], m_cylinder[1][0], z - 0.8f * h, z - 0.2f * h};
    // A corpse lies low, so only the bottom fifth of the standing height is tested.
    if (IsDead()) {
        c.top = z - 0.2f * h;
        c.bottom = z;
    }
    return HitCylinder(c, origin, direction, distance);
}

// Decides whether the character fits a selection mask. It must first be picked, either by a
// special bit or by view kind and allegiance together, and then the exclusion bits may still
// reject it. The weight is zeroed at the start, so a rejected character reports 0; a match reports
// 0 or 1.
bool CCharView::MatchesFilter(uint32_t mask, float *weight) {
    float w = 0;
    if (weight)
        *weight = 0;
    if (GetClassFlags() & CHAR_CLASS_FLAG_NEVER_MATCH)
        return false;
    const uint32_t classFlags = GetClassFlags();
    const bool selected = ((mask & 0x100) && IsPlayer()) || ((mask & 0x20) && (classFlags & CHAR_CLASS_FLAG_HERO)) ||
                          ((mask & 0x4) && (m_charFlags & CHAR_FLAG_MARKER));
    // Maps an allegiance of 1 to 6 to its mask bit, with entry 0 as filler. The known test is
    // evaluated before the lookup and keeps an out-of-range allegiance from reading past the
    // table.
    static constexpr uint32_t s_allegianceBits[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
    const bool known = m_allegiance >= 1 && m_allegiance <= 6;
    // The selection bits lie outside the view kind's bits, so only the
    // allegiance path asks for them.
    if (!selected && (!(mask & m_kind) || !known || !(mask & s_allegianceBits[m_allegiance])))
        return false;
    if (IsDead()) {
        if (!(classFlags & CHAR_CLASS_FLAG_DEAD_MATCH))
            return false;
        // Each allegiance has its own bit for leaving out its dead, from 0x800 for 1 to 0x10000
        // for 6; allegiance 3 uses 0x2000. The living have a similar run below, from 0x40000 to
        // 0x800000.
        if (known && (mask & (0x800u << (m_allegiance - 1))))
            return false;
        if ((mask & 0x20000) && (m_dataVisible.status & CHAR_STATUS_EFFECT3))
            return false;
        if (mask & 0x4000000)
            w = 1.0f;
    } else if (known && (mask & (0x40000u << (m_allegiance - 1)))) {
        return false;
    }
    // Lets a caller leave out the controlled character, even one that a special bit selected.
    if ((mask & 0x2000000) && IsControlled())
        return false;
    if ((mask & 0x8000000) && m_allegiance == 6)
        w = 1.0f;
    if (weight)
        *weight = w;
    return true;
}

void CCharView::ProcessTrigger(IAgentView::CTrigger *trigger) {
    CharViewProcessTrigger(this, trigger);
}

// Starts a fade towards the target, or jumps there when the time is 0. The rate is in units per
// second and carries its sign: going from 1 to 0 in 500 ms gives -2, which UpdateOwnFade then
// applies frame by frame.
void CCharView::SetFade(float target, uint32_t milliseconds) {
    m_fadeTarget = target;
    if (milliseconds) {
        m_fadeRate = (target - m_fade) / (float(milliseconds) / 1000.0f);
    } else {
        m_fade = target;
        m_fadeRate = 0;
    }
    // Clamped before the conversion, because a float outside the range of uint8_t has no defined
    // result. The fraction is cut off, so 0.5 gives 127.
    const uint8_t opacity = uint8_t(std::clamp(m_fade, 0.0f, 1.0f) * 255.0f);
    SetBaseOpacity(opacity);
    SetOwnFade(opacity < 255);
}

void CCharView::UpdateOwnFade(float seconds) {
    // Exact comparison works here because the end of a fade assigns the target itself rather than
    // a computed value near it.
    if (m_fade == m_fadeTarget)
        return;
    const float next = m_fade + m_fadeRate * seconds;
    // Stop at the target, whichever side it lies on (a rate of 0 jumps).
    if (m_fadeRate == 0 || (m_fadeRate > 0 ? next >= m_fadeTarget : next <= m_fadeTarget))
        m_fade = m_fadeTarget;
    else
        m_fade = next;
    const uint8_t opacity = uint8_t(std::clamp(m_fade, 0.0f, 1.0f) * 255.0f);
    SetBaseOpacity(opacity);
    SetOwnFade(opacity < 255);
}

void CCharView::SetControlled(bool on) {
    if (on)
        m_charFlags |= CHAR_FLAG_CONTROLLED;
    else
        m_charFlags &= ~CHAR_FLAG_CONTROLLED;
}

// The flag stores the hidden state, hence the inversion. The refresh is what applies the change to
// a character already on display.
void CCharView::SetTeamColourShown(bool show) {
    if (show)
        m_charFlags &= ~CHAR_FLAG_TEAM_HIDDEN;
    else
        m_charFlags |= CHAR_FLAG_TEAM_HIDDEN;
    RefreshTeamColour(this);
}

// The deep-water bit is simply refreshed on each call, while the in-water bit changes only on a
// crossing, so that the splash and ripple start once per entry.
void CCharView::UpdateWater(float waterLevel) {
    const uint32_t bits = CharWaterBits(m_position[2], waterLevel);
    m_charFlags = (m_charFlags & ~CHAR_FLAG_DEEP_WATER) | (bits & CHAR_FLAG_DEEP_WATER);
    const bool was = (m_charFlags & CHAR_FLAG_IN_WATER) != 0;
    if ((bits & CHAR_FLAG_IN_WATER) && !was) {
        m_charFlags |= CHAR_FLAG_IN_WATER;
        // The flag is already set by now, so a character that becomes controlled while standing in
        // water gets no effects until it leaves and enters again.
        if (!IsControlled())
            return;
        const uint32_t kind = MapGetWaterType() & 3;
        if (s_waterSplash[kind])
            AddEffectModelById(this, s_waterSplash[kind], 0);
        if (s_waterRipple[kind])
            CharViewAddWaterGhost(this, s_waterRipple[kind],
                                  (m_animState & CHAR_ANIM_STATE_MOVING) ? CHAR_WATER_SEQ_MOVE : CHAR_WATER_SEQ_IDLE);
    } else if (!(bits & CHAR_FLAG_IN_WATER) && was) {
        m_charFlags &= ~CHAR_FLAG_IN_WATER;
        if (AvGhost *ripple = GhostFindWaterEffect(m_agentId))
            GhostDestroyAfter(ripple, 0);
    }
}

// Skips the work while the bar would not be drawn, that is, at full health with no highlight.
void CCharView::UpdateHealthBar() {
    const float shown = GetHealthFraction();
    if (!(m_viewFlags & CHAR_VIEW_FLAGS_HIGHLIGHT) && !(shown < 1.0f))
        return;
    const float value = std::clamp(shown, 0.0f, 1.0f);
    // Small changes are ignored to save rebuilding the bar: from 0.500, a drop to 0.497 does
    // nothing but one to 0.494 rebuilds. Zero is the exception, so that a bar at 0.003 still
    // empties fully.
    if (std::fabs(value - m_healthBar.value) >= CHAR_BAR_STEP || (value == 0 && m_healthBar.value != 0))
        HealthBarRebuild(&m_healthBar, value);
}

void CCharView::Update(float seconds) {
    CAgentView::Update(seconds);
    if (IsControlled())
        ManagerSetFocusPoint({m_position[0], m_position[1], m_position[2]});
    UpdateWater(MapGetWaterLevel());
    RunFreeEffects(this);
    CharViewDriveActions(this);
    UpdateSounds(this);

    const uint32_t movement = CharViewGetMovementAnimation(this);
    const bool inWater = (m_charFlags & CHAR_FLAG_IN_WATER) != 0;
    // A movement animation replaces the current one only if its priority is equal or higher, so a
    // more important animation plays on while the character moves.
    if (movement != CHAR_ANIM_NONE) {
        if (movement != m_animation &&
            CharViewAnimationPriority(movement) >= CharViewAnimationPriority(m_animation)) {
            PlayAnimationById(this, movement);
            if (inWater)
                s_SetRippleSequence(m_agentId, CHAR_WATER_SEQ_MOVE);
        }
        if ((m_charFlags & CHAR_FLAG_OWN) && !ManagerIsObserverView())
            AvFootprintMarkSpot(m_position[0], m_position[1]);
    } else if (m_animState & CHAR_ANIM_STATE_MOVING) {
        if (IsPlayer())
            CharViewScheduleIdleFidget(this);
        CharViewPlayIdle(this);
        if (inWater)
            s_SetRippleSequence(m_agentId, CHAR_WATER_SEQ_IDLE);
    }

    if (m_lipSyncSound)
        CharViewUpdateLipSync(this);
    UpdateOwnFade(seconds);
    // Animations 12 and 13 are the ones that go with these models and the dance partner. Once
    // something else plays, the extras are removed and the flags cleared, so the cleanup runs
    // once.
    if ((m_charFlags & (CHAR_FLAG_EMOTE_MODEL | CHAR_FLAG_DANCE_PARTNER)) && m_animation != 12 && m_animation != 13) {
        if (m_charFlags & CHAR_FLAG_EMOTE_MODEL) {
            DetachModels(this, 5, 0);
            DetachModels(this, 1, 0);
        }
        if (m_charFlags & CHAR_FLAG_DANCE_PARTNER)
            RemoveDancePartner(this);
        m_charFlags &= ~(CHAR_FLAG_EMOTE_MODEL | CHAR_FLAG_DANCE_PARTNER);
    }
    // The dead skip the rest, so their stats stop advancing and their health bar is no longer
    // rebuilt.
    if (IsDead())
        return;
    for (IAgentView::CCharStat &stat : m_dataVisible.stat)
        StatAdvance(&stat, seconds);
    UpdateHealthBar();
}

void CCharView::StepShadowAndModel(bool culled, float seconds, float speed, TArray<HGrModel> *models) {
    const float step = seconds * speed;
    if (culled) {
        ShadowRelease(&m_shadow);
        // A culled model is still stepped, with no list to add itself to, so that its animation is
        // at the right point when it comes back into view.
        if (m_model)
            ModelUpdate(m_model, step, nullptr, 0);
        return;
    }
    const float distance = s_Distance(m_position, *AvGetViewPoint());
    const float far = ShadowGetDistanceMax();
    // A shadow is dropped for model classes that rule it out, when the render count is 0, beyond
    // the shadow distance, or while seated. The negated distance test also rejects NaN.
    const bool noShadow = (m_model && (ModelGetClassFlags(m_model) & MODEL_CLASS_NO_SHADOW)) || !m_renderCount ||
                          !(distance < far) || (m_dataVisible.status & CHAR_STATUS_SEATED);
    float advance = step;
    if (noShadow) {
        ShadowRelease(&m_shadow);
    } else {
        if (!m_shadow)
            m_shadow = ShadowCreate(m_model, m_position, IsControlled());
        // When ShadowUpdate returns true the model's own step becomes 0, yet ModelUpdate below
        // still has to run to add the model to the list.
        if (ShadowUpdate(m_shadow, m_model, m_position, m_plane, seconds, speed, distance))
            advance = 0;
    }
    if (m_model)
        ModelUpdate(m_model, advance, models, 0);
}

bool CCharView::AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) {
    UpdateFade();
    const float speed = m_animSpeed == 0 ? 1.0f : m_animSpeed;
    const float step = CharAnimateStep(m_animSpeed, seconds);
    // A pending sequence change is started before the model is stepped, so this frame's step
    // already applies to the new sequence.
    if (m_charFlags & (CHAR_FLAG_RESTART_SEQ | CHAR_FLAG_NEW_ANIM))
        CharViewStartSequence(this);
    // A clamped step reaches the shadow as that step at speed 1.
    if (step == speed * seconds)
        StepShadowAndModel(culled, seconds, speed, models);
    else
        StepShadowAndModel(culled, step, 1.0f, models);
    if (culled)
        return false;
    const float distance = s_Distance(m_position, *AvGetViewPoint());
    // Bars are left out for the dead, for the player's own character, in outposts, and outside the
    // distance range of 100 to 3000. A character at full health needs a highlight to show one.
    if (!IsDead() && !(m_charFlags & CHAR_FLAG_OWN) && AvMapGetKind() != MISSION_MAP_OUTPOST &&
        distance >= CHAR_BAR_DISTANCE_MIN && distance <= CHAR_BAR_DISTANCE_MAX &&
        ((m_viewFlags & CHAR_VIEW_FLAGS_HIGHLIGHT) || GetHealthFraction() < 1.0f) && ManagerIsInterfaceShown()) {
        // The head lies at a smaller z than the feet, so the height is subtracted.
        const MathVec3 head{m_position[0], m_position[1], m_position[2] - m_cylinder[1][1]};
        HealthBarDraw(&m_healthBar, this, head, models);
    }
    // Applies the team colour on the first frame the character is really rendered; the flag then
    // keeps this from repeating on later frames.
    if (!(m_viewFlags & AV_VIEW_FLAG_ANIMATED)) {
        SetFlags(AV_VIEW_FLAG_ANIMATED, true);
        RefreshTeamColour(this);
    }
    return true;
}

void CharViewStartup() {
    ASSERTMSG(!s_material, "!s_material");
    s_material = HealthBarCreateMaterial();
    s_modelPointer = HealthBarCreatePointerModel();
    // Built after the material and the pointer model, because the constructor hands both to its
    // health bar.
    s_worldView = new CCharView(0, AV_VIEW_CHAR, 0, 1, 0);
    s_pointerBob = 0;
    s_castDurationOverride = std::numeric_limits<float>::infinity();
}

// The world view is deleted before the character data and the pools are shut down, since its
// destructor still frees effects, actions and links.
void CharViewShutdown() {
    CharViewDestroyDancePartners();
    ASSERTMSG(s_material, "s_material");
    ASSERTMSG(s_modelPointer, "s_modelPointer");
    HealthBarReleaseMaterial(s_material);
    HealthBarReleasePointerModel(s_modelPointer);
    s_material = nullptr;
    s_modelPointer = nullptr;
    delete s_worldView;
    s_worldView = nullptr;
    ActionOrderFreeAll();
    CharDataShutdown();
    CharViewFreeCarriedItemList();
    LinkObjectPoolShutdown();
    PendingGhostPoolShutdown();
}

// Advances the pointer's bob at 8 radians per second, about 0.79 s a cycle, and wraps it so the
// value stays small and precise. A phase of 6.2 after 0.02 s comes to 6.36 and wraps to about
// 0.08.
void CharViewRenderPrepare(float seconds) {
    s_pointerBob = std::fmod(s_pointerBob + POINTER_BOB_RATE * seconds, POINTER_BOB_PERIOD);
}

CCharView *CharViewGetWorld() {
    return s_worldView;
}

// Returns null for id 0, for an unknown agent, and for an agent whose view is not a character,
// which the dynamic_cast filters out.
CCharView *CharViewFind(uint32_t agentId) {
    return agentId ? dynamic_cast<CCharView *>(ManagerFindAgent(agentId)) : nullptr;
}

// Only id 0 gives the world view. A nonzero id that is not found still returns null, so callers
// have to check.
CCharView *CharViewFindOrWorld(uint32_t agentId) {
    return agentId ? CharViewFind(agentId) : s_worldView;
}

float CharViewGetPointerBob() {
    return s_pointerBob;
}

float CharViewGetCastDurationOverride() {
    return s_castDurationOverride;
}

// The value stays in force until it is set again or CharViewStartup puts it back to infinity.
void CharViewSetCastDurationOverride(float seconds) {
    s_castDurationOverride = seconds;
}
