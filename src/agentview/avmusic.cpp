/*
 * Decides each frame whether combat music should play and tracks the cues that agents start.
 * AvMusicUpdate refreshes the danger value, feeds it with the alert state and the quiet time to
 * AvMusicNextCombat, and then sets the sound variables from the result. AvMusicCombatAction
 * restarts the quiet time. Cue records live in one queue per kind, with a map from agent to kind
 * and a free count that must change together with the queues. AvMusicInitialize has to run first,
 * since the free count is 0 until then.
 */
#include "agentview/avmusic.h"

#include <cmath>
#include <deque>
#include <unordered_map>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "base/rtl/rtlarray.h"
#include "engine/sound/sndmain.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr uint32_t CUE_POOL = AV_MUSIC_CUE_KINDS * AV_MUSIC_CUES_PER_KIND;

struct CueRecord {
    uint32_t agentId;
    uint32_t kind;
    // Measured on MusicState's cueClock, which advances only in the cue modes: a cue added at 3
    // seconds expires at 15.
    double expiry;
};

struct MusicState {
    float timer = 0;
    float danger = 0;
    bool combat = false;
    // Starts at the limit, so combat music cannot begin until AvMusicCombatAction has set it back
    // to 0.
    float secondsQuiet = AV_MUSIC_QUIET_SECONDS;
    double cueClock = 0;
};

MusicState s_music;
// Each kind's records, oldest first; the pool only bounds how many exist.
std::deque<CueRecord> s_cues[AV_MUSIC_CUE_KINDS];
std::unordered_map<uint32_t, uint32_t> s_cueByAgent;  // agent id -> kind
uint32_t s_cueFree = 0;
TArray<uint32_t> s_ids;

float Distance(const float a[3], const MathVec3 &b) {
    const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

uint32_t LevelOf(const CCharView *view) {
    // An unknown level counts as none, not as 255.
    const uint8_t level = view->m_dataVisible.level;
    return level == AV_CHAR_LEVEL_NONE ? 0 : level;
}

bool IsCueMode(int32_t mode) {
    return mode == 1 || mode == 3;
}

void FreeCue(uint32_t kind, size_t index) {
    // The map entry goes first because its key is read from the record erased next.
    s_cueByAgent.erase(s_cues[kind][index].agentId);
    s_cues[kind].erase(s_cues[kind].begin() + ptrdiff_t(index));
    ++s_cueFree;
}

void FreeAgentCue(uint32_t agentId) {
    auto it = s_cueByAgent.find(agentId);
    if (it == s_cueByAgent.end())
        return;
    std::deque<CueRecord> &list = s_cues[it->second];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].agentId == agentId) {
            // Returns at once, since FreeCue erases both the map entry that `it` points to and the
            // element being looked at.
            FreeCue(it->second, i);
            return;
        }
}

void FreeAllCues() {
    for (std::deque<CueRecord> &list : s_cues)
        list.clear();
    s_cueByAgent.clear();
    s_cueFree = CUE_POOL;
}

// Danger around the camera; sets *boss when a counted hostile is a boss.
float Measure(bool *boss) {
    uint32_t party = 0;
    s_ids.Clear();
    ManagerEnumAgents(AV_MUSIC_PARTY_MASK, &s_ids);
    for (uint32_t i = 0; i < s_ids.Count(); ++i) {
        const auto *view = static_cast<const CCharView *>(ManagerFindChar(s_ids[i]));
        if (view && (view->m_charFlags & CHAR_FLAG_PARTY))
            party += LevelOf(view);
    }
    // Keeps the divisor at 1 or more, so a party with no known levels does not divide by zero.
    if (party < 2)
        party = 1;

    const MathVec3 &eye = *AvGetViewPoint();
    uint32_t threat = 0;
    s_ids.Clear();
    ManagerEnumAgents(AV_MUSIC_HOSTILE_MASK, &s_ids);
    for (uint32_t i = 0; i < s_ids.Count(); ++i) {
        const auto *view = static_cast<const CCharView *>(ManagerFindChar(s_ids[i]));
        if (!view)
            continue;
        const float d = Distance(view->m_position, eye);
        if (d >= AV_MUSIC_HOSTILE_RANGE)
            continue;
        const bool isBoss = (view->m_charFlags & CHAR_FLAG_GLOW) != 0;
        *boss |= isBoss;
        threat += AvMusicThreatOf(LevelOf(view), isBoss, d);
    }
    s_ids.Clear();
    return float(threat) / float(party);
}

void Hook(void *) {
    if (s_music.combat && SndGetMusicMode() == AV_MUSIC_MODE_COMBAT && s_music.danger <= 0.2f) {
        s_music.combat = false;
        SndSetVariable(SND_VAR_MUSIC_MODE, AV_MUSIC_MODE_NORMAL);
    }
}

}  // namespace

// Integer division drops the remainder: a level 20 boss adds 80 up to 1200 units away and 26
// beyond, and an ordinary level 2 character beyond that adds 0.
uint32_t AvMusicThreatOf(uint32_t level, bool boss, float distance) {
    uint32_t t = boss ? level * 4 : level;
    if (distance > AV_MUSIC_HOSTILE_NEAR)
        t /= 3;
    return t;
}

// Starting needs danger of 0.5, while danger alone ends combat only at 0.1 with 5 quiet seconds.
// So 0.3 with the alert on and 10 quiet seconds keeps whichever state was there, and the music
// does not flicker around one threshold.
bool AvMusicNextCombat(bool inCombat, bool alert, float secondsQuiet, float danger) {
    if (inCombat)
        return !((!alert && secondsQuiet >= AV_MUSIC_QUIET_SECONDS) || (danger <= 0.1f && secondsQuiet >= 5.0f));
    return alert && secondsQuiet < AV_MUSIC_QUIET_SECONDS && danger >= 0.5f;
}

// The result indexes s_cues, so it must stay below AV_MUSIC_CUE_KINDS; two of the keys share kind
// 2.
int32_t AvMusicCueKind(uint32_t cueKey) {
    switch (cueKey) {
    case 0x363540B9: return 0;
    case 0x303BDCAA: return 1;
    case 0x31939CBB:
    case 0x43394F1D: return 2;
    case 0x36B83630: return 3;
    case 0x31D95054: return 4;
    case 0xBD7C136B: return 5;
    case 0x9D210D0E: return 6;
    default: return -1;
    }
}

void AvMusicInitialize() {
    s_music = MusicState{};
    FreeAllCues();
    s_ids.Reserve(64);
    SndRegisterHook(Hook, AV_MUSIC_HOOK_KEY, nullptr);
}

void AvMusicShutdown() {
    SndUnregisterHook(AV_MUSIC_HOOK_KEY);
    s_ids.Free();
    FreeAllCues();
    // FreeAllCues has just refilled the count; setting it to 0 makes AvMusicAddCue refuse new
    // records until the next initialize.
    s_cueFree = 0;
}

void AvMusicUpdate(float seconds) {
    MusicState &m = s_music;
    bool boss = false;
    m.timer += seconds;
    if (AvMapGetKind() != MISSION_MAP_OUTPOST) {
        // Between measurements the last danger value stays in use. The timer also runs in
        // outposts, so the first update after leaving one can measure at once.
        if (m.timer >= 1.0f) {
            m.timer = 0;
            m.danger = Measure(&boss);
        }
    } else {
        m.danger = 0;
    }
    m.secondsQuiet += seconds;
    m.combat = AvMusicNextCombat(m.combat, ManagerIsAlert(), m.secondsQuiet, m.danger);

    const int32_t mode = SndGetMusicMode();
    if (m.combat) {
        if (mode == AV_MUSIC_MODE_NORMAL) {
            SndSetVariable(AV_MUSICVAR_BOSS, 0);
            SndSetVariable(AV_MUSICVAR_HIGH_DANGER, 0);
            SndSetVariable(SND_VAR_MUSIC_MODE, AV_MUSIC_MODE_COMBAT);
        }
    } else if (mode == AV_MUSIC_MODE_COMBAT) {
        SndSetVariable(AV_MUSICVAR_BOSS, boss ? 1 : 0);
        SndSetVariable(AV_MUSICVAR_HIGH_DANGER, m.danger >= 1.5f ? 1 : 0);
        SndSetVariable(SND_VAR_MUSIC_MODE, AV_MUSIC_MODE_NORMAL);
    }
    SndSetVariable(AV_MUSICVAR_COMBAT, m.combat ? 1 : 0);

    if (IsCueMode(SndGetMusicMode())) {
        m.cueClock += seconds;
        // Each record lives equally long and joins at the back, so the front expires first and
        // checking it is enough.
        for (uint32_t kind = 0; kind < AV_MUSIC_CUE_KINDS; ++kind)
            while (!s_cues[kind].empty() && s_cues[kind].front().expiry <= m.cueClock)
                FreeCue(kind, 0);
    } else {
        FreeAllCues();
    }
}

void AvMusicCombatAction() {
    s_music.secondsQuiet = 0;
}

void AvMusicAddCue(uint32_t agentId, const float point[3], uint32_t cueKey) {
    if (!IsCueMode(SndGetMusicMode()))
        return;
    const int32_t kind = AvMusicCueKind(cueKey);
    if (kind < 0 || Distance(point, *AvGetViewPoint()) > AV_MUSIC_CUE_RANGE)
        return;
    std::deque<CueRecord> &list = s_cues[kind];
    if (list.size() >= AV_MUSIC_CUES_PER_KIND)
        FreeCue(uint32_t(kind), 0);
    // An agent holds one cue at most, so an earlier one goes first, whatever its kind.
    FreeAgentCue(agentId);
    if (!s_cueFree)
        return;
    --s_cueFree;
    list.push_back(CueRecord{agentId, uint32_t(kind), s_music.cueClock + AV_MUSIC_CUE_SECONDS});
    s_cueByAgent[agentId] = uint32_t(kind);
}

void AvMusicRemoveCue(uint32_t agentId) {
    FreeAgentCue(agentId);
}

float AvMusicGetDanger() {
    return s_music.danger;
}

float AvMusicGetSecondsQuiet() {
    return s_music.secondsQuiet;
}

bool AvMusicInCombat() {
    return s_music.combat;
}

uint32_t AvMusicCueCount(uint32_t kind) {
    return kind < AV_MUSIC_CUE_KINDS ? uint32_t(s_cues[kind].size()) : 0;
}

bool AvMusicHasCue(uint32_t agentId) {
    return s_cueByAgent.count(agentId) != 0;
}
