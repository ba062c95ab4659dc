/*
 * Turns the bytes of a skeleton chunk into a CModelSkeleton record, checking counts, indexes and
 * key times on the way. MdlLoadSkeletonChunk empties the record, takes the counts from the header
 * and then runs the Loader steps, which share one cursor, so their order is the order of the data.
 * The first step to return a nonzero code ends the load and the record is emptied again. The name
 * lists have to be filled beforehand: several steps check indexes against their counts, and
 * MdlSkeletonEmpty carries them over. What the steps keep is copied into the record's store or its
 * vectors, and the distance and flags derived from it come last.
 */
#include "engine/model/mdlskel.h"

#include <algorithm>
#include <new>

namespace {

// The key search needs no keys, or two or more with increasing times.
bool KeyTimesOk(const uint8_t *times, uint32_t n) {
    if (n == 1)
        return false;
    // Equal neighbours are refused as well as falling ones: 0, 100, 100 fails. No keys at all
    // passes.
    for (uint32_t i = 1; i < n; ++i)
        if (MdlReadI32(times + 4 * size_t(i)) <= MdlReadI32(times + 4 * size_t(i - 1)))
            return false;
    return true;
}

// State of one load. The steps return 0 or the code of the part that failed, and leave the cursor
// just behind what they read.
struct Loader {
    CModelSkeleton *s;
    MdlCursor c;
    const uint8_t *hdr;

    // Copies the next `bytes` bytes into the record, or null when they pass the end.
    const uint8_t *Copy(uint64_t bytes) {
        // Take moves the cursor even though the bytes are then copied, so the next step begins
        // right after them.
        const uint8_t *p = c.Take(bytes);
        return p ? s->m_store.Put(p, bytes) : nullptr;
    }

    uint32_t Cylinders();
    uint32_t Bones();
    uint32_t VisTracks();
    uint32_t TimeTable();
    uint32_t Sequences();
    uint32_t TransformLists();
    uint32_t SoundEvents();
    uint32_t TexAnims();
    uint32_t Table(uint32_t count, uint32_t valueBytes, uint32_t code, MdlTrackList *out);
    uint32_t Events();
};

uint32_t Loader::Cylinders() {
    const uint32_t n = MdlRead32(hdr + 20);
    const uint8_t *recs = c.Take(uint64_t(n) * MDL_CYLINDER_BYTES);
    if (!recs)
        return MDL_LOAD_CYLINDERS;
    uint32_t next = 0;
    // Records carry their slot number and are expected in slot order. A slot without its own
    // record borrows the first: with records for 0 and 2, slot 1 gets the values of slot 0. With
    // no records the slots keep their defaults.
    for (uint32_t slot = 0; slot < 3 && n; ++slot) {
        const uint8_t *r = recs;
        if (next < n && MdlRead32(recs + MDL_CYLINDER_BYTES * next) == slot)
            r = recs + MDL_CYLINDER_BYTES * next++;
        s->m_cylinders[slot] = MdlCylinder{MdlReadF32(r + 4), MdlReadF32(r + 8), MdlReadF32(r + 12)};
    }
    return 0;
}

// The fixed-size records of all bones come first, followed by the variable track data bone by
// bone.
uint32_t Loader::Bones() {
    const uint32_t n = s->m_geoAnimCount;
    const uint8_t *recs = c.Take(uint64_t(n) * MDL_BONE_BYTES);
    // At least one bone is required; MdlLoadSkeletonChunk reads m_bones[0] without a further test.
    if (!n || !recs)
        return MDL_LOAD_BONES;
    s->m_bones.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        MdlBone &b = s->m_bones[i];
        const uint8_t *r = recs + MDL_BONE_BYTES * i;
        for (int k = 0; k < 3; ++k)
            b.pivot[k] = MdlReadF32(r + 4 * k);
        b.flags = MdlRead32(r + 12);
        const uint8_t *counts = c.Take(6);
        if (!counts)
            return MDL_LOAD_BONES;
        const uint8_t *start = counts;
        // Bytes of one key's value in each of the three tracks. With key counts 2, 0, 2 a bone's
        // data takes 6 + 2 x 16 + 2 x 16 = 70 bytes.
        static constexpr uint32_t s_valueBytes[3] = {12, 16, 12};
        for (int k = 0; k < 3; ++k) {
            const uint32_t keys = MdlRead16(counts + 2 * k);
            const uint8_t *times = c.Take(4 * uint64_t(keys));
            // The values are skipped before the times are checked, so the cursor stands at the
            // next track when all is well.
            if (!times || !c.Take(uint64_t(s_valueBytes[k]) * keys) || !KeyTimesOk(times, keys))
                return MDL_LOAD_BONES;
        }
        // Stored as one block beginning with the three counts, from which a reader can work out
        // where each track lies.
        b.track = s->m_store.Put(start, uint64_t(c.at - start));
    }
    return 0;
}

uint32_t Loader::VisTracks() {
    const uint32_t n = s->m_visTrackCount;
    // Each track owns one bit of the instance's 32-bit visibility state.
    if (n > 32)
        return MDL_LOAD_VIS_TRACKS;
    s->m_visTracks.resize(n);
    for (const uint8_t *&out : s->m_visTracks) {
        const uint8_t *h = c.at;
        // Has looks ahead without moving, so Copy can take head and keys as one piece: three keys
        // make 12 + 12 = 24 bytes.
        if (!c.Has(12))
            return MDL_LOAD_VIS_TRACKS;
        const uint32_t gate = MdlRead32(h), keys = MdlRead32(h + 4), initial = MdlRead32(h + 8);
        if (gate > 31 || initial > 1)
            return MDL_LOAD_VIS_TRACKS;
        if (!(out = Copy(12 + 4 * uint64_t(keys))))
            return MDL_LOAD_VIS_TRACKS;
    }
    return 0;
}

// Has to run before Sequences, which keeps pointers into m_timeTable. Resizing the table
// afterwards would leave them dangling.
uint32_t Loader::TimeTable() {
    const uint32_t n = MdlRead16(hdr + 60);
    const uint8_t *ticks = c.Take(4 * uint64_t(n));
    const uint8_t *codes = c.Take(n);
    if (!ticks || !codes)
        return MDL_LOAD_TIME_TABLE;
    s->m_timeTable.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const float t = float(MdlReadI32(ticks + 4 * i));
        // Ticks become seconds here: 50000 is stored as 0.5.
        s->m_timeTable[i] = MdlTimeEntry{codes[i], t * 0.00001f};
    }
    return 0;
}

uint32_t Loader::Sequences() {
    const uint32_t n = s->m_seqCount;
    const uint8_t *recs = c.Take(uint64_t(n) * MDL_SEQUENCE_BYTES);
    // A chunk without sequences is refused. Choosing a sequence for an unknown id relies on there
    // being a first one.
    if (!n || !recs)
        return MDL_LOAD_SEQUENCES;
    s->m_sequences.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = recs + MDL_SEQUENCE_BYTES * size_t(i);
        MdlSequence &q = s->m_sequences[i];
        q.lineage = r[0];
        // After the one-byte lineage number the fields lie at odd offsets, hence the read helpers
        // instead of a struct laid over the bytes.
        q.id = MdlRead32(r + 1);
        q.start = MdlRead32(r + 5);
        q.end = MdlRead32(r + 9);
        const uint32_t first = r[13], after = r[14];
        q.loop = MdlRead32(r + 15);
        q.param = MdlReadF32(r + 19);
        // Lineage member i is name i of chunk 4008; time-table entries must exist.
        if (q.lineage > s->m_lineageNames.count || first > after || after > s->m_timeTable.size())
            return MDL_LOAD_SEQUENCES;
        // `first` is included and `after` is not: 2 and 5 mean entries 2, 3 and 4. Equal values
        // give an empty table.
        q.timeCount = after - first;
        q.times = s->m_timeTable.data() + first;
    }
    return 0;
}

uint32_t Loader::TransformLists() {
    s->m_transformLists.resize(s->m_transformListCount);
    for (const uint8_t *&out : s->m_transformLists) {
        if (!c.Has(16))
            return MDL_LOAD_TRANSFORM_LISTS;
        // This word is the bone count that ModelPlayDeformersInternal loops over. Copying exactly
        // that many numbers keeps its reads inside the list.
        const uint32_t words = MdlRead32(c.at + 12);
        if (!(out = Copy(16 + 4 * uint64_t(words))))
            return MDL_LOAD_TRANSFORM_LISTS;
    }
    return 0;
}

uint32_t Loader::SoundEvents() {
    const uint32_t n = s->m_soundEventCount, files = s->m_soundFileCount;
    // Three arrays in a row: the sequence index of every event, the event records, then the file
    // records.
    const uint8_t *seqs = c.Take(4 * uint64_t(n));
    const uint8_t *events = c.Take(uint64_t(n) * MDL_SOUND_EVENT_BYTES);
    const uint8_t *records = c.Take(uint64_t(files) * MDL_SOUND_FILE_BYTES);
    if (!seqs || !events || !records)
        return MDL_LOAD_SOUND_EVENTS;
    const uint32_t names = s->m_soundNames.count;
    uint32_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Sequence indexes are searched in order; names are sound paths.
        const uint32_t seq = MdlRead32(seqs + 4 * size_t(i));
        // Equal indexes may follow each other, since a sequence can have several events. The
        // no-sequence mark passes the range test but must still fit the ascending order.
        if ((seq >= s->m_seqCount && seq != MDL_SOUND_EVENT_NO_SEQUENCE) || seq < last ||
            MdlRead32(events + MDL_SOUND_EVENT_BYTES * size_t(i) + 4) >= names)
            return MDL_LOAD_SOUND_EVENTS;
        last = seq;
    }
    for (uint32_t i = 0; i < files; ++i)
        if (MdlRead32(records + MDL_SOUND_FILE_BYTES * size_t(i)) >= names)
            return MDL_LOAD_SOUND_EVENTS;
    // Nothing goes into the record until both loops have passed.
    s->m_soundEventSeqs = reinterpret_cast<const uint32_t *>(s->m_store.Put(seqs, 4 * uint64_t(n)));
    s->m_soundEvents = s->m_store.Put(events, uint64_t(n) * MDL_SOUND_EVENT_BYTES);
    s->m_soundFiles = s->m_store.Put(records, uint64_t(files) * MDL_SOUND_FILE_BYTES);
    return 0;
}

uint32_t Loader::TexAnims() {
    const uint32_t n = s->m_texAnimCount;
    const uint8_t *heads = c.Take(uint64_t(n) * MDL_TEX_ANIM_BYTES);
    if (!heads)
        return MDL_LOAD_TEX_ANIMS;
    s->m_texAnims.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        MdlTexAnim &t = s->m_texAnims[i];
        const uint8_t *h = heads + MDL_TEX_ANIM_BYTES * size_t(i);
        for (int k = 0; k < 3; ++k)
            t.base[k] = MdlReadF32(h + 4 * k);
        t.flags = MdlRead32(h + 12);
        t.id = MdlRead32(h + 16);
        // As with the bones, the key counts lead the data and are stored with it. Counts 2 and 3
        // make 4 + 2 x 16 + 3 x 16 = 84 bytes.
        const uint8_t *counts = c.Take(4);
        if (!counts)
            return MDL_LOAD_TEX_ANIMS;
        for (int k = 0; k < 2; ++k) {
            const uint32_t keys = MdlRead16(counts + 2 * k);
            const uint8_t *times = c.Take(4 * uint64_t(keys));
            if (!times || !c.Take(12 * uint64_t(keys)) || !KeyTimesOk(times, keys))
                return MDL_LOAD_TEX_ANIMS;
        }
        t.track = s->m_store.Put(counts, uint64_t(c.at - counts));
    }
    return 0;
}

// Shared by five kinds of track that differ in the size of a value and in the code reported on
// failure. A track is an 8-byte head with the key count in its second word, the key times, and
// then the values.
uint32_t Loader::Table(uint32_t count, uint32_t valueBytes, uint32_t code, MdlTrackList *out) {
    out->resize(count);
    for (const uint8_t *&track : *out) {
        if (!c.Has(8))
            return code;
        const uint32_t keys = MdlRead32(c.at + 4);
        const uint8_t *times = c.at + 8;
        // The length must be proven before KeyTimesOk reads the times. It is computed in 64 bits,
        // where no 32-bit key count can overflow it. Three one-byte values make 8 + 5 x 3 = 23
        // bytes, with no padding before the next track.
        if (!c.Has(8 + uint64_t(4 + valueBytes) * keys) || !KeyTimesOk(times, keys))
            return code;
        track = Copy(8 + uint64_t(4 + valueBytes) * keys);
    }
    return 0;
}

uint32_t Loader::Events() {
    const uint32_t n = s->m_eventCount;
    const uint8_t *times = c.Take(4 * uint64_t(n));
    const uint8_t *records = c.Take(8 * uint64_t(n));
    if (!times || !records)
        return MDL_LOAD_EVENT_TRACK;
    for (uint32_t i = 0; i < n; ++i) {
        // Playback walks the times in order from a binary search.
        if (i && MdlReadI32(times + 4 * i) < MdlReadI32(times + 4 * (i - 1)))
            return MDL_LOAD_EVENT_TRACK;
        // When the first word is 0 the second is an index into the event model names and has to
        // exist. Other records are taken as they are.
        if (MdlRead32(records + 8 * i) == 0 && MdlRead32(records + 8 * i + 4) >= s->m_eventModelNames.count)
            return MDL_LOAD_EVENT_TRACK;
    }
    s->m_eventTimes = reinterpret_cast<const int32_t *>(s->m_store.Put(times, 4 * uint64_t(n)));
    s->m_events = reinterpret_cast<const uint32_t *>(s->m_store.Put(records, 8 * uint64_t(n)));
    return 0;
}

}  // namespace

float ModelDefaultImpostorDistance(const CModelSkeleton *skel) {
    const MdlCylinder &c = skel->m_cylinders[0];
    // Grows with the larger of the first cylinder's diameter and its top, times about 6.79: radius
    // 1 and top 3 give roughly 20.4 before the limits.
    const float d = std::max(2.0f * c.radius, c.top) * 5.2083335f / 0.767327f;
    // Written as a negation so that a distance that is not a number also ends at the minimum.
    if (!(d >= MDL_IMPOSTOR_DISTANCE_MIN))
        return MDL_IMPOSTOR_DISTANCE_MIN;
    return std::min(d, MDL_IMPOSTOR_DISTANCE_MAX);
}

// Returns 0 when the whole chunk was read, otherwise the code of the first failure with the record
// left empty.
uint32_t MdlLoadSkeletonChunk(CModelSkeleton *skel, const uint8_t *chunk, const uint8_t *end) {
    MdlSkeletonEmpty(skel);
    // The pointers are compared before they are subtracted, because a negative difference would
    // turn into a huge size.
    if (!chunk || end < chunk || size_t(end - chunk) < MDL_SKEL_HEADER_BYTES)
        return MDL_LOAD_SHORT;
    const uint8_t *h = chunk;
    Loader l{skel, {chunk + MDL_SKEL_HEADER_BYTES, end}, h};
    const uint32_t flags = MdlRead32(h + 8);
    skel->m_modelSignature = MdlRead32(h + 12);
    skel->m_visSignature = MdlRead32(h + 16);
    skel->m_seqCount = MdlRead32(h + 24);
    skel->m_classFlags = MdlRead32(h + 28);
    skel->m_impostorDistance = MdlReadF32(h + 32);
    skel->m_attachKey = MdlRead32(h + 36);
    skel->m_scale = MdlReadF32(h + 40);
    skel->m_geoAnimCount = MdlRead32(h + 44);
    skel->m_boneWord = MdlReadI32(h + 48);
    skel->m_actionPointCount = MdlRead32(h + 52);
    skel->m_visTrackCount = MdlRead32(h + 56);
    skel->m_eventCount = MdlRead16(h + 62);
    skel->m_soundEventCount = MdlRead32(h + 64);
    skel->m_soundFileCount = MdlRead32(h + 68);
    skel->m_texAnimCount = MdlRead32(h + 72);
    skel->m_transformListCount = MdlRead16(h + 82);

    uint32_t code = l.Cylinders();
    if (!code) {
        skel->m_actionPoints = l.Copy(uint64_t(skel->m_actionPointCount) * MDL_ACTION_POINT_BYTES);
        if (!skel->m_actionPoints)
            code = MDL_LOAD_ACTION_POINTS;
    }
    if (!code)
        code = l.Bones();
    if (!code)
        code = l.VisTracks();
    if (!code)
        code = l.TimeTable();
    if (!code)
        code = l.Sequences();
    if (!code)
        code = l.TransformLists();
    if (!code)
        code = l.SoundEvents();
    if (!code)
        code = l.TexAnims();
    if (!code)
        code = l.Table(MdlRead16(h + 80), 4, MDL_LOAD_COLOUR_TRACKS, &skel->m_colourTracks);
    if (!code)
        code = l.Table(h[84], 4, MDL_LOAD_CLOUDS, &skel->m_cloudScaleTracks);
    if (!code)
        code = l.Table(h[85], 4, MDL_LOAD_FLOAT_TRACKS, &skel->m_floatTracks);
    if (!code)
        code = l.Table(h[86], 1, MDL_LOAD_BYTE_TRACKS, &skel->m_byteTracks);
    if (!code)
        code = l.Table(h[87], 16, MDL_LOAD_VECTOR_TRACKS, &skel->m_vectorTracks);
    if (!code)
        code = l.Events();
    // The steps must use up the chunk exactly; even one byte left over fails the load.
    if (!code && l.c.at != end)
        code = MDL_LOAD_TRAILING;
    if (code) {
        MdlSkeletonEmpty(skel);
        return code;
    }

    // Covers zero, negative and not-a-number values. It needs the cylinders, so it cannot move up
    // to where the header is read.
    if (!(skel->m_impostorDistance > 0))
        skel->m_impostorDistance = ModelDefaultImpostorDistance(skel);
    if (flags & 0x1)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (flags & 0x6)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    const uint8_t *track = skel->m_bones[0].track;
    // A still skeleton has one sequence, one bone whose three key counts are all zero, and none of
    // the other tracks tested here. Failing a single condition marks it as animated.
    const bool still = skel->m_seqCount == 1 && skel->m_visTrackCount == 0 && skel->m_geoAnimCount == 1 &&
                       MdlRead16(track) == 0 && MdlRead16(track + 2) == 0 && MdlRead16(track + 4) == 0 &&
                       skel->m_boneWord >= 0 && skel->m_colourTracks.empty() && skel->m_texAnimCount == 0;
    if (!still)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    return 0;
}

// Resets the record in place, so pointers to it stay valid. The file part, name lists, lineage and
// parent are kept; everything else returns to its default.
void MdlSkeletonEmpty(CModelSkeleton *s) {
    MdlNameList sounds = std::move(s->m_soundNames), lineage = std::move(s->m_lineageNames),
                events = std::move(s->m_eventModelNames);
    // Moved out before the destructor runs, which then finds an empty list.
    std::vector<CModelSkeleton *> lineageRecords = std::move(s->m_lineage);
    CModelSkeleton *parent = s->m_parent;
    CModelFile common = std::move(*static_cast<CModelFile *>(s));
    // Destroying and rebuilding resets members added later too, without naming them. Anything
    // meant to survive has to be saved above and put back below.
    s->~CModelSkeleton();
    new (s) CModelSkeleton;
    *static_cast<CModelFile *>(s) = std::move(common);
    s->m_lineage = std::move(lineageRecords);
    s->m_parent = parent;
    s->m_soundNames = std::move(sounds);
    s->m_lineageNames = std::move(lineage);
    s->m_eventModelNames = std::move(events);
}
