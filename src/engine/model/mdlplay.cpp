// Sequence playback: advancing play states (loop, hold, freeze), the blend
// weight of the previous pose with its ramps, the cross-fade at a loop seam,
// and the sound events and event models that an advance passes over.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr uint32_t SEQ_FLAG_NO_BLEND = 0x2;
constexpr uint32_t SEQ_FLAG_ONCE = 0x4;
constexpr uint32_t SEQ_FLAG_FROZEN = 0x8;
constexpr int64_t SEAM_MIN_LENGTH = 20000;
constexpr int64_t SEAM_HALF = 10000;
constexpr uint32_t EVENT_SPAWN_MODEL = 0;
constexpr int32_t EVENT_PERSISTENT = 0x7FFFFFFF;
constexpr uint32_t LINK_REMOVE_FINISHED = 0x1;
// Event models may carry events of their own; a file naming itself (or a
// circle of files) must not recurse without end.
constexpr uint32_t SPAWN_DEPTH_MAX = 8;

ModelSoundEventSink s_soundSink = nullptr;
uint32_t s_spawnDepth = 0;

// Interval ends beyond the 32-bit time line are clamped onto it.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void FireSounds(CModel *m, const MdlSequence *q, int64_t from, int64_t to) {
    if (from >= to)
        return;
    if (s_soundSink)
        s_soundSink(m, q, Clamp32(from), Clamp32(to));
    else
        ModelPlaySoundEvents(m, q, Clamp32(from), Clamp32(to));
}

void FireInterval(CModel *m, const MdlSequence *q, int64_t from, int64_t to) {
    FireSounds(m, q, from - q->start, to - q->start);
    if (from < to)
        ModelSpawnEvents(m, q, Clamp32(from), Clamp32(to));
}

}  // namespace

void ModelSetSoundEventSink(ModelSoundEventSink sink) {
    s_soundSink = sink;
}

bool ModelAdvancePlayState(CModel *m, ModelPlayState *state, uint32_t ticks) {
    const MdlSequence *q = state->sequence;
    if (!q)
        return false;
    const int64_t A = q->start, E = q->end, L = q->loop;
    if (state->flags & SEQ_FLAG_FROZEN)
        return A != E;
    // Times are signed 32-bit on the sequence's time line; the sum is kept
    // wide so that no step overflows.
    const int64_t old = int32_t(state->time);
    const int64_t now = old + int32_t(ticks);
    state->time = uint32_t(Clamp32(now));
    if (A <= now && now < E) {
        state->time = uint32_t(now);
        FireInterval(m, q, old, now);
        return true;
    }
    if (E <= A)
        return false;  // empty (or reversed) sequence
    const int64_t P = A + L;
    // A loop point at (or past) the end leaves no loop body: hold the end.
    if ((state->flags & SEQ_FLAG_ONCE) || P >= E) {
        state->time = uint32_t(E);
        if (old >= E)
            return false;
        FireInterval(m, q, old, E);
        return true;
    }
    const int64_t body = E - P;
    int64_t t = now;
    if (now >= E)
        t = P + (now - P) % body;
    else if (now < P)
        t = E - (E - now) % body;
    state->time = uint32_t(t);
    FireSounds(m, q, old - A, E - A);
    FireSounds(m, q, L, t - A);
    if (old < E)
        ModelSpawnEvents(m, q, Clamp32(old), Clamp32(E));
    if (P < t)
        ModelSpawnEvents(m, q, Clamp32(P), Clamp32(t));
    return true;
}

float ModelBlendRamp(const CModel *m) {
    const float x = float(int32_t(m->m_blendElapsed));
    const float rampIn = float(int32_t(m->m_blendRampIn));
    const float rampOut = float(int32_t(m->m_blendRampOut));
    const float blend = float(int32_t(m->m_blendTicks));
    if (x < rampIn)
        return 1.0f - (rampIn - x) / rampIn;
    if (x > blend - rampOut && rampOut > 0)
        return 1.0f - (x + rampOut - blend) / rampOut;
    return 1.0f;
}

namespace {

// Moves a timed blend or a transition on by the ticks. Inside (0, blend
// ticks) it sets the previous pose's weight and advances the previous state;
// outside it the blend ends and false is answered.
bool StepBlend(CModel *m, uint32_t ticks, float *r) {
    const int32_t elapsed = int32_t(m->m_blendElapsed) + int32_t(ticks);
    m->m_blendElapsed = uint32_t(elapsed);
    if (0 < elapsed && elapsed < int32_t(m->m_blendTicks)) {
        *r = ModelBlendRamp(m) * m->m_blendWeight;
        if (ModelAdvancePlayState(m, &m->m_prevPlay, ticks))
            m->m_flags |= MODEL_FLAG_DIRTY;
        return true;
    }
    m->m_blendTicks = 0;
    m->m_blendElapsed = 0;
    return false;
}

}  // namespace

float ModelAdvanceInstance(CModel *m, uint32_t ticks) {
    float r = 0;
    if (ModelAdvancePlayState(m, &m->m_play, ticks))
        m->m_flags |= MODEL_FLAG_DIRTY;
    bool blending = false;
    if (m->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        blending = StepBlend(m, ticks, &r);
        if (!blending)
            m->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    }
    if (!blending) {
        const bool transition = m->m_blendTicks && StepBlend(m, ticks, &r);
        // Near the seam of a loop the pose is mixed with the pose across it.
        const MdlSequence *q = m->m_play.sequence;
        if (!transition && q && !(m->m_play.flags & (SEQ_FLAG_NO_BLEND | SEQ_FLAG_ONCE)) && !q->loop &&
            int64_t(q->end) - int64_t(q->start) > SEAM_MIN_LENGTH) {
            const int64_t time = int32_t(m->m_play.time);
            const int64_t d = time - q->start, e = int64_t(q->end) - time;
            if (d < SEAM_HALF) {
                m->m_prevPlay = m->m_play;
                m->m_prevPlay.time = q->end;
                m->m_blendWeight = 0;
                r = 0.5f - float(d) / 20000.0f;
            } else if (e < SEAM_HALF) {
                m->m_prevPlay = m->m_play;
                m->m_prevPlay.time = q->start;
                m->m_blendWeight = 0;
                r = 0.5f - float(e) / 20000.0f;
            }
        }
    }
    // Deformers that stopped moving leave the list.
    auto &list = m->m_boneOverrides;
    for (size_t i = 0; i < list.size();) {
        if (ModelAdvancePlayState(m, &list[i].state, ticks)) {
            m->m_flags |= MODEL_FLAG_DIRTY;
            ++i;
        } else {
            list.erase(list.begin() + ptrdiff_t(i));
        }
    }
    return r;
}

void ModelSpawnEvents(CModel *m, const MdlSequence *sequence, int32_t from, int32_t to) {
    const CModelSkeleton *s = ModelSequenceSkeleton(m, sequence);
    const uint32_t n = s->m_eventCount;
    if (!n)
        return;
    // The last event at or before `from` (0 when all are later).
    const int32_t *times = s->m_eventTimes;
    uint32_t i = uint32_t(std::upper_bound(times, times + n, from) - times);
    i = i ? i - 1 : 0;
    for (; i < n; ++i) {
        if (times[i] < from)
            continue;
        if (times[i] >= to)
            break;
        ModelSpawnEvent(m, s, i);
    }
}

void ModelSpawnEvent(CModel *m, const CModelSkeleton *skel, uint32_t index) {
    if (index >= skel->m_eventCount || skel->m_events[2 * size_t(index)] != EVENT_SPAWN_MODEL)
        return;
    const uint32_t name = skel->m_events[2 * size_t(index) + 1];
    if (name >= skel->m_eventModelNames.count)
        return;
    if (s_spawnDepth >= SPAWN_DEPTH_MAX) {
        LOG_THROTTLED_A(2, "%S: event models nest too deep, event %u left out",
                        MdlPrintableName(skel->m_fileName.c_str()).c_str(), index);
        return;
    }
    const bool persistent = skel->m_eventTimes[index] == EVENT_PERSISTENT;
    std::u16string path;
    ModelResolvePath(skel->m_fileName.c_str(), skel->m_eventModelNames.names[name], &path);
    ++s_spawnDepth;
    const float origin[3] = {0, 0, 0};
    HModel h = ModelCreate(path.c_str(), origin);
    --s_spawnDepth;
    CModel *e = MODEL_FROM_HANDLE(h);
    if (const uint32_t key = e->m_skel->m_attachKey) {
        // One-shot event models must have real geometry to be linked.
        if (!persistent && !(e->m_flags & MODEL_FLAG_HAS_GEOMETRY))
            LogMsgA(2, "Model %S: invalid model file cannot be linked",
                    MdlPrintableName(e->m_skel->m_fileName.c_str()).c_str());
        else
            ModelLinkInternal(m, key, e, persistent ? 0 : LINK_REMOVE_FINISHED);
    }
    HandleClose(HandleToRec(h));
}
