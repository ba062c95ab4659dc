// The sequence interface of an instance: finding and describing sequences,
// choosing one for an id through the fallback table, starting it with the
// 0.2-second transition, timed blends, deformers, and passing sequence
// changes on to the linked models.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Makes ModelStartSequence set the time to the sequence's end instead of its start.
constexpr uint32_t SEQ_FLAG_AT_END = 0x1;
// Drops any blend, a timed one included, so the new sequence shows without a transition.
constexpr uint32_t SEQ_FLAG_NO_BLEND = 0x2;
// Leaves the time alone when the same entry is started again. Deformer records honour it too.
constexpr uint32_t SEQ_FLAG_KEEP_PLAYING = 0x10;
constexpr uint32_t TRANSITION_TICKS = 20000;  // 0.2 s
// An entry holding this value counts as no fallback at all, so the first sequence plays.
constexpr uint32_t NO_FALLBACK = 0xFFFFFFFF;
// Linked models on this action point keep their sequence time on a change.
constexpr uint32_t KEEP_TIME_POINT_KEY = 0x8EBF;
constexpr uint32_t TRANSFORM_LIST_HEAD_BYTES = 16;

// One id of the table. The id itself is the inherited m_value, which is also the hash key.
struct Fallback : THashKeyVal {
    THashLink link;
    uint32_t fallback = NO_FALLBACK;
};

struct FallbackTable {
    FallbackTable() : table(LIST_LINK_OFFSET(Fallback, link)) {}
    // The table does not free its entries here by itself: each one is unlinked first and then
    // deleted, until Head() finds none.
    ~FallbackTable() {
        while (Fallback *f = table.Head()) {
            table.Remove(f);
            delete f;
        }
    }
    THashTable<Fallback, THashKeyVal> table;
};

// Lives until process exit once installed.
std::unique_ptr<FallbackTable> s_fallback;

// The first index in [0, n) for which `below` is false. The file's order is
// not checked on load: out of order entries give some answer, never a fault.
template <class Below>
uint32_t BinarySearch(uint32_t n, Below below) {
    // On sorted input everything before lo is below and nothing from hi on is. For ids {5, 7, 7,
    // 9} and id 7, mid goes 2, 1, 0 and the answer is 1, the first of the two.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        // Written this way the sum cannot overflow, and mid stays under hi, so `below` is never
        // asked about index n.
        const uint32_t mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Lower bound of the id among the sorted entries.
uint32_t LowerBound(const CModelSkeleton *s, uint32_t id) {
    return BinarySearch(s->m_seqCount, [&](uint32_t i) { return s->m_sequences[i].id < id; });
}

// Several entries may share an id as variants, and the lower bound lands on the first of them. The
// range test must come before the read, as i equals the count when all ids are smaller.
const MdlSequence *FindFirst(const CModelSkeleton *s, uint32_t id) {
    const uint32_t i = LowerBound(s, id);
    return i < s->m_seqCount && s->m_sequences[i].id == id ? &s->m_sequences[i] : nullptr;
}

// The entry to play for an id: the id, else its fallback (never the
// fallback's own), else the first sequence.
const MdlSequence *ChooseSequence(const CModelSkeleton *s, uint32_t id) {
    if (const MdlSequence *q = FindFirst(s, id))
        return q;
    // With pairs {20, 7} and {7, 9} and a skeleton holding 5 and 9, id 20 leads to 7, which is
    // missing. The search ends there and 5 plays, not 9.
    if (s_fallback) {
        THashKeyVal key;
        key.m_value = id;
        const Fallback *f = s_fallback->table.Find(key);
        if (f && f->fallback != NO_FALLBACK)
            if (const MdlSequence *q = FindFirst(s, f->fallback))
                return q;
    }
    // Needs at least one sequence. The callers test MdlSkeletonIsValid before they come here.
    return &s->m_sequences[0];
}

// Transform list words: {u32, sequence id, deformer id, bone count}.
uint32_t ListWord(const uint8_t *list, uint32_t word) {
    return MdlRead32(list + 4 * word);
}

float Clamp01(float v) {
    if (!(v > 0))
        return 0;  // also not a number
    return v > 1 ? 1 : v;
}

}  // namespace

// The lineage number is 1-based and 0 means the instance's own skeleton. A number past the list,
// or a member whose entry is null, also gives the own skeleton, so the result is never null for a
// valid instance.
const CModelSkeleton *ModelSequenceSkeleton(const CModel *m, const MdlSequence *sequence) {
    const CModelSkeleton *s = m->m_skel;
    if (sequence && sequence->lineage && sequence->lineage <= s->m_lineage.size() && s->m_lineage[sequence->lineage - 1])
        return s->m_lineage[sequence->lineage - 1];
    return s;
}

void ModelSetSequenceInternal(CModel *m, uint32_t id, uint32_t flags) {
    if (!MdlSkeletonIsValid(m->m_skel))
        return;
    ModelStartSequence(m, ChooseSequence(m->m_skel, id), flags);
}

// Decides first what becomes of the running blend, then overwrites m_play. That order matters,
// since a transition copies the old m_play into m_prevPlay as the pose to blend from.
void ModelStartSequence(CModel *m, const MdlSequence *sequence, uint32_t flags) {
    ASSERTMSG(sequence, "sequence");
    // Entries are compared by address, so another variant of the same id is a real change. This
    // path touches neither time nor blend and tells the linked models nothing.
    if ((flags & SEQ_FLAG_KEEP_PLAYING) && sequence == m->m_play.sequence) {
        m->m_play.flags = flags;
        m->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    if (flags & SEQ_FLAG_NO_BLEND) {
        m->m_blendWeight = 0;
        m->m_blendElapsed = 0;
        m->m_blendTicks = 0;
        m->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    } else if (m->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        // A weak timed blend gives way to a short transition from the
        // current pose; a strong one stays.
        const float w = m->m_blendWeight * ModelBlendRamp(m);
        // w is the share the blended-in pose has right now. At 0.4 it is the weaker one, so the
        // current sequence becomes the previous pose with weight 0.6, ramping out over 0.4 x 0.2 s
        // = 8000 ticks.
        if (w < 0.5f) {
            m->m_prevPlay = m->m_play;
            m->m_blendWeight = 1.0f - w;
            m->m_blendTicks = m->m_blendRampOut = uint32_t(int32_t(w * 0.2f * 100000.0f));
            m->m_blendRampIn = 0;
        }
    } else if (int32_t(m->m_blendElapsed) >= int32_t(m->m_blendTicks) || m->m_blendWeight * ModelBlendRamp(m) < 0.5f) {
        m->m_prevPlay = m->m_play;
        m->m_blendWeight = 1.0f;
        m->m_blendTicks = TRANSITION_TICKS;
        m->m_blendRampIn = 0;
        m->m_blendRampOut = TRANSITION_TICKS;
        m->m_blendElapsed = 0;
    }
    m->m_play.flags = flags;
    m->m_play.time = (flags & SEQ_FLAG_AT_END) ? sequence->end : sequence->start;
    m->m_play.sequence = sequence;
    m->m_flags |= MODEL_FLAG_DIRTY;
    // Comes last, once this instance's own state is complete. The linked models start through
    // ModelStartSequence as well, so the change travels on to their own links.
    ModelPropagateSequence(m, sequence->id);
}

// Hands on the id, not the entry, because entries belong to one skeleton. Each follower picks its
// own entry for the id, through the fallback table if needed.
void ModelPropagateSequence(CModel *m, uint32_t id) {
    if (!m->m_linkCount)
        return;
    for (const ModelActionPoint &ap : m->m_actionPoints) {
        if (!ap.links)
            continue;
        for (CModel *linked : *ap.links) {
            if (!(linked->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) || !MdlSkeletonIsValid(linked->m_skel))
                continue;
            // The follower keeps the flags it was last started with; those given to the parent are
            // not passed on.
            uint32_t flags = linked->m_play.flags;
            if (ap.key == KEEP_TIME_POINT_KEY || (linked->m_flags & MODEL_FLAG_LINK_REMOVE_FINISHED))
                flags |= SEQ_FLAG_KEEP_PLAYING;
            // The keep bit has an effect just when the chosen entry is the one already playing. A
            // different entry starts anew at its own start or end.
            ModelStartSequence(linked, ChooseSequence(linked->m_skel, id), flags);
        }
    }
}

// Works in two ways: records already playing this sequence are restarted in place, and otherwise
// new ones are built from the skeleton's transform lists. Without the first pass, repeated calls
// would pile up duplicate records per bone.
void ModelPlayDeformersInternal(CModel *m, const MdlSequence *sequence, uint32_t deformerId, float weight,
                                uint32_t flags) {
    if (!MdlSkeletonIsValid(m->m_skel))
        return;
    weight = Clamp01(weight);
    bool found = false;
    for (ModelBoneOverride &d : m->m_boneOverrides) {
        if (d.state.sequence != sequence)
            continue;
        found = true;
        d.state.flags = flags;
        if (!(flags & SEQ_FLAG_KEEP_PLAYING))
            d.state.time = sequence->start;
    }
    if (found) {
        m->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // A sequence taken from a lineage member has its lists, and the bone numbers in them, in that
    // member's skeleton.
    const CModelSkeleton *s = ModelSequenceSkeleton(m, sequence);
    const MdlTrackList &lists = s->m_transformLists;
    // Expects the lists ordered by sequence id, then deformer id, and finds the first at or after
    // the wanted pair. With lists (1,0), (2,3), (2,5), asking for (2,0) gives (2,3).
    const uint32_t at = BinarySearch(uint32_t(lists.size()), [&](uint32_t i) {
        const uint32_t seq = ListWord(lists[i], 1);
        return seq < sequence->id || (seq == sequence->id && ListWord(lists[i], 2) < deformerId);
    });
    // The sequence id alone has to match, which is how deformer id 0 comes to mean the first list
    // of the sequence.
    if (at == lists.size() || ListWord(lists[at], 1) != sequence->id) {
        LogMsgA(0, "model %S has no deformers for sequence 0x%x:%d", MdlPrintableName(s->m_fileName.c_str()).c_str(),
                sequence->id, deformerId);
        return;
    }
    // Posing walks the instance's bones and reads the same bone of the
    // deformer's skeleton: a bone number either lacks is left out.
    const size_t bones = std::min(m->m_skel->m_bones.size(), s->m_bones.size());
    const uint8_t *list = lists[at];
    const uint32_t n = ListWord(list, 3);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t number = MdlRead32(list + TRANSFORM_LIST_HEAD_BYTES + 4 * size_t(i));
        // Numbers in the list are 1-based. Zero must be refused here, as the subtraction below
        // would wrap it to the largest index. With four bones, {4, 2, 9, 0} adds indexes 3 and 1.
        if (!number || number > bones) {
            LOG_THROTTLED_A(2, "%S: deformer of sequence 0x%x names bone %u, which is not there",
                            MdlPrintableName(s->m_fileName.c_str()).c_str(), sequence->id, number);
            continue;
        }
        ModelBoneOverride d;
        d.bone = number - 1;
        d.state = {flags, sequence->start, sequence};
        d.weight = weight;
        m->m_boneOverrides.push_back(d);
    }
    // Keeps the records in bone order. The sort has to be stable so that, on a shared bone, an
    // earlier deformer stays ahead of a later one.
    std::stable_sort(m->m_boneOverrides.begin(), m->m_boneOverrides.end(),
                     [](const ModelBoneOverride &a, const ModelBoneOverride &b) { return a.bone < b.bone; });
    m->m_flags |= MODEL_FLAG_DIRTY;
}

// ---------------------------------------------------------------------------
// Public forms.

void ModelFindSequences(HModel model, uint32_t id, uint32_t *seqCount, uint32_t *seqStartIndex) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(seqCount, "seqCount");
    ASSERTMSG(seqStartIndex, "seqStartIndex");
    const CModelSkeleton *s = m->m_skel;
    // For a missing id this is where it would stand: ids {5, 7, 7, 9} and id 8 give count 0 and
    // start 3.
    const uint32_t first = LowerBound(s, id);
    uint32_t count = 0;
    while (first + count < s->m_seqCount && s->m_sequences[first + count].id == id)
        ++count;
    *seqCount = count;
    *seqStartIndex = first;
}

void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo *data) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(data, "data");
    const CModelSkeleton *s = m->m_skel;
    // Must precede the range check, whose fallback to index 0 needs an entry to exist.
    if (!s->m_seqCount) {
        *data = {0, 0, 0};
        return;
    }
    if (index >= s->m_seqCount) {
        LogMsgA(2, "Attempt to query invalid sequence %d on model %S", int32_t(index),
                MdlPrintableName(s->m_fileName.c_str()).c_str());
        index = 0;
    }
    const MdlSequence &q = s->m_sequences[index];
    data->id = q.id;
    // A tick is 0.00001 s, so a sequence from 50000 to 200000 lasts 1.5 s.
    data->seconds = float(int32_t(q.end - q.start)) * 0.00001f;
    data->parameter = q.param;
}

void ModelGetSequenceIds(HModel model, TArray<uint32_t> *sequenceArray) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(sequenceArray, "sequenceArray");
    for (uint32_t i = 0; i < m->m_skel->m_seqCount; ++i)
        sequenceArray->Add(m->m_skel->m_sequences[i].id);
}

// The result points into the skeleton's own table: the caller must not free it or use it after the
// skeleton is gone.
const MdlTimeEntry *ModelGetSequenceTimeTable(HModel model, uint32_t index, uint32_t *count) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(count, "count");
    if (index >= m->m_skel->m_seqCount) {
        *count = 0;
        return nullptr;
    }
    const MdlSequence &q = m->m_skel->m_sequences[index];
    *count = q.timeCount;
    return q.times;
}

void ModelSetSequence(HModel model, uint32_t id, uint32_t flags) {
    ModelSetSequenceInternal(MODEL_FROM_HANDLE(model), id, flags);
}

// Bypasses the id lookup and the fallback table, so a caller can reach a variant other than the
// first. An invalid skeleton returns before the index is checked.
void ModelSetSequenceByIndex(HModel model, uint32_t seqIndex, uint32_t flags) {
    CModel *m = MODEL_FROM_HANDLE(model);
    if (!MdlSkeletonIsValid(m->m_skel))
        return;
    ASSERTMSG(seqIndex < m->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    ModelStartSequence(m, &m->m_skel->m_sequences[seqIndex], flags);
}

void ModelBlendSequence(HModel model, uint32_t seqIndex, float offsetSeconds, float blendSeconds, float rampInSeconds,
                        float rampOutSeconds, float blendRatio) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const int32_t offset = ModelSecondsToTicks(offsetSeconds);
    const int32_t blend = ModelSecondsToTicks(blendSeconds);
    const int32_t rampIn = ModelSecondsToTicks(rampInSeconds);
    const int32_t rampOut = ModelSecondsToTicks(rampOutSeconds);
    ASSERTMSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    if (!MdlSkeletonIsValid(m->m_skel))
        return;
    // Summed in 64 bits, so two long ramps cannot overflow and slip under the blend time.
    ASSERTMSG(int64_t(rampIn) + rampOut <= blend, "rampInTime+rampOutTime<=blendTime");
    if (m->m_flags & MODEL_FLAG_EXPLICIT_BLEND)
        return;
    ASSERTMSG(seqIndex < m->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    const MdlSequence *q = &m->m_skel->m_sequences[seqIndex];
    // An offset past the end stops there: 5 s into a sequence from 0 to 100000 gives 100000.
    const int64_t at = std::min<int64_t>(int64_t(q->start) + offset, q->end);
    // The blended sequence goes into the previous-pose slot, while m_play carries on untouched.
    m->m_prevPlay = {0, uint32_t(at), q};
    m->m_blendWeight = blendRatio;
    m->m_blendElapsed = 0;
    m->m_blendTicks = uint32_t(blend);
    m->m_blendRampIn = uint32_t(rampIn);
    m->m_blendRampOut = uint32_t(rampOut);
    m->m_flags |= MODEL_FLAG_EXPLICIT_BLEND | MODEL_FLAG_DIRTY;
    ModelPropagateSequence(m, q->id);
}

void ModelPlayDeformers(HModel model, uint32_t id, float weight, uint32_t flags) {
    CModel *m = MODEL_FROM_HANDLE(model);
    // Looks for the exact id; the fallback table is not consulted for deformers.
    const MdlSequence *q = FindFirst(m->m_skel, id);
    if (!q) {
        LogMsgA(0, "model %S has no deformers for sequence 0x%x", MdlPrintableName(m->m_skel->m_fileName.c_str()).c_str(),
                id);
        return;
    }
    ModelPlayDeformersInternal(m, q, 0, weight, flags);
}

void ModelSetDeformerPhase(HModel model, uint32_t id, float phase) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const MdlSequence *q = FindFirst(m->m_skel, id);
    if (!q)
        return;
    phase = Clamp01(phase);
    const int64_t length = int64_t(q->end) - q->start;
    // Maps 0..1 onto start..end. From 1000 to 100000, phase 0.5 gives 1000 + 49500 = 50500.
    const uint32_t time = uint32_t(int64_t(q->start) + int64_t(double(phase) * double(length)));
    for (ModelBoneOverride &d : m->m_boneOverrides)
        if (d.state.sequence == q)
            d.state.time = time;
}

void ModelStopDeformers(HModel model, uint32_t id) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const MdlSequence *q = FindFirst(m->m_skel, id);
    if (!q)
        return;
    // Matching by address works because ModelPlayDeformers finds its entry through the same
    // FindFirst. Erasing keeps the rest in bone order.
    std::erase_if(m->m_boneOverrides, [q](const ModelBoneOverride &d) { return d.state.sequence == q; });
}

void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback *pairs) {
    // A second table may be installed only after ModelClearSequenceFallbacks.
    ASSERTMSG(!s_fallback, "!s_fallback");
    ASSERTMSG(pairs || !count, "pairs");
    s_fallback = std::make_unique<FallbackTable>();
    for (uint32_t i = 0; i < count; ++i) {
        THashKeyVal key;
        key.m_value = pairs[i].id;
        // The first pair of an id wins.
        if (s_fallback->table.Find(key))
            continue;
        auto *f = new Fallback;
        f->m_value = pairs[i].id;
        f->fallback = pairs[i].fallback;
        s_fallback->table.Add(f);
    }
}

void ModelClearSequenceFallbacks() {
    s_fallback.reset();
}
