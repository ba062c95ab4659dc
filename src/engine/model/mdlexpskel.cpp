/*
 * Expands a packed skeleton chunk and, when animation files are found, merges their sequences into
 * it. MdlExpandSkeleton reads most sections into separate arrays, because the output stores them
 * in another order and the merge can replace the sequence and time tables. Once the input is fully
 * consumed it merges, writes the final counts into the widened head and appends the arrays. Sound
 * events are resolved after the merge, since they are stored with indexes into the final sequence
 * table.
 */
#include "engine/model/mdlexpskel.h"

#include <algorithm>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/model/mdlanimcombine.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcodec.h"

namespace {

// Flags of the compressed skeleton header (offset 8).
constexpr uint32_t SK_ACTION_POINTS = 0x8;
constexpr uint32_t SK_BONES = 0x10;
constexpr uint32_t SK_TEX_ANIMS = 0x20;
constexpr uint32_t SK_COLOR_TRACKS = 0x40;
constexpr uint32_t SK_VIS_TRACKS = 0x80;
constexpr uint32_t SK_TIME_TABLE = 0x100;
constexpr uint32_t SK_SOUND_EVENTS = 0x200;
constexpr uint32_t SK_CLOUD_SCALE_TRACKS = 0x400;
constexpr uint32_t SK_FLOAT_TRACKS = 0x800;
constexpr uint32_t SK_VECTOR_TRACKS = 0x1000;
constexpr uint32_t SK_BYTE_TRACKS = 0x2000;
constexpr uint32_t SK_TRANSFORM_LISTS = 0x4000;
constexpr uint32_t SK_EVENT_TRACK = 0x8000;

struct SoundEvent {
    int32_t time;
    uint32_t seqId;
    uint32_t index;  // among the sequences of that id, then the sequence index
    uint8_t name;
    uint8_t rest[10];  // distance scale and offset
};

// Records {head of headBytes with n at nOffset, n × itemBytes}, copied.
bool CopyRecords(MdlCursor *in, uint32_t count, uint32_t headBytes, uint32_t nOffset, uint32_t itemBytes,
                 TArray<uint8_t> *out) {
    for (uint32_t i = 0; i < count; ++i) {
        if (MdlCursorLeft(*in) < headBytes)
            return false;
        // The head is checked first because n is read from it in place. A head of 8 bytes with n =
        // 3 items of 8 bytes copies 32; the 64-bit product cannot wrap.
        if (!MdlCursorCopy(in, headBytes + uint64_t(MdlGetU32(in->at + nOffset)) * itemBytes, out))
            return false;
    }
    return true;
}

// The limit is the largest value of the head field that will take the count: 0xff for a byte,
// 0xffff for a 16-bit field.
bool ReadCount(MdlCursor *in, uint32_t *count, uint32_t limit) {
    return MdlReadU32(in, count) && *count <= limit;
}

// Splits each packed 22-byte head: the first 16 bytes go into a table at the front of out, and the
// three key counts and the tracks follow behind it, bone after bone. out has to be empty on entry.
bool Bones(MdlCursor *in, TArray<uint8_t> *out, uint32_t *boneCount, uint32_t *word) {
    if (!MdlReadU32(in, boneCount) || !MdlReadU32(in, word))
        return false;
    // Each bone takes at least its 22-byte head.
    if (*boneCount > MdlCursorLeft(*in) / 22)
        return false;
    out->SetCount(16 * *boneCount);
    for (uint32_t b = 0; b < *boneCount; ++b) {
        const uint8_t *head = MdlCursorTake(in, 22);
        if (!head)
            return false;
        memcpy(out->Ptr() + 16 * b, head, 16);
        uint16_t p = MdlGetU16(head + 16), r = MdlGetU16(head + 18), s = MdlGetU16(head + 20);
        MdlPutBytes(out, head + 16, 6);
        // The tracks lie one after another, so the order of these calls is the input order: times
        // and 12-byte values, the rotation track, then times and 12-byte values again.
        if (!MdlDecodeKeyTimes(out, in, p) || !MdlCursorCopy(in, 12ull * p, out) || !MdlDecodeRotationTrack(out, in, r) ||
            !MdlDecodeKeyTimes(out, in, s) || !MdlCursorCopy(in, 12ull * s, out))
            return false;
    }
    return true;
}

// Same layout as Bones: a table of 20-byte heads first, then for each record two key counts and
// two tracks of times and 12-byte values.
bool TexAnims(MdlCursor *in, TArray<uint8_t> *out, uint32_t *count, uint32_t *word) {
    if (!MdlReadU32(in, count) || !MdlReadU32(in, word) || *count > MdlCursorLeft(*in) / 24)
        return false;
    out->SetCount(20 * *count);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t *head = MdlCursorTake(in, 24);
        if (!head)
            return false;
        memcpy(out->Ptr() + 20 * i, head, 20);
        uint16_t t = MdlGetU16(head + 20), s = MdlGetU16(head + 22);
        MdlPutBytes(out, head + 20, 4);
        if (!MdlDecodeKeyTimes(out, in, t) || !MdlCursorCopy(in, 12ull * t, out) || !MdlDecodeKeyTimes(out, in, s) ||
            !MdlCursorCopy(in, 12ull * s, out))
            return false;
    }
    return true;
}

bool SoundEvents(MdlCursor *in, std::vector<SoundEvent> *events, TArray<uint8_t> *files, uint32_t *fileCount) {
    uint32_t word;
    if (!MdlReadU32(in, &word) || !MdlReadU32(in, fileCount))
        return false;
    const uint32_t count = word & 0xffff;
    // Bit 16 widens the per-id index from one byte to two, which shifts the name byte from offset
    // 9 to 10 and makes the record 21 bytes instead of 20. The last 10 bytes are the same in both.
    const bool wide = word & 0x10000;
    const uint32_t size = wide ? 21 : 20;
    const uint8_t *records = MdlCursorTake(in, uint64_t(size) * count);
    if (!records && count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *r = records + size * i;
        SoundEvent e;
        e.time = int32_t(MdlGetU32(r));
        e.seqId = MdlGetU32(r + 4);
        e.index = wide ? MdlGetU16(r + 8) : r[8];
        e.name = r[wide ? 10 : 9];
        memcpy(e.rest, r + size - 10, 10);
        events->push_back(e);
    }
    return MdlCursorCopy(in, 12ull * *fileCount, files);
}

bool EventTrack(MdlCursor *in, TArray<uint8_t> *out, uint32_t *count) {
    if (!ReadCount(in, count, 0xffff))
        return false;
    // The input keeps three parallel arrays; the output keeps the times together but pairs type
    // and index, each widened to 32 bits, so 6 bytes per event become 12.
    const uint8_t *times = MdlCursorTake(in, 4ull * *count);
    const uint8_t *types = MdlCursorTake(in, *count);
    const uint8_t *indexes = MdlCursorTake(in, *count);
    if (*count && (!times || !types || !indexes))
        return false;
    MdlPutBytes(out, times, 4 * *count);
    for (uint32_t i = 0; i < *count; ++i) {
        MdlPutU32(out, types[i]);
        MdlPutU32(out, indexes[i]);
    }
    return true;
}

}  // namespace

bool MdlExpandSkeleton(const uint8_t *chunk, const uint8_t *end, TArray<uint8_t> *out, const char16_t *filePath,
                       HRiff source, MdlSkelExpandInfo *info) {
    const uint32_t bytes = uint32_t(end - chunk);
    if (bytes <= 4)
        return true;
    if (bytes < MDL_SKEL_COMPRESSED_HEAD_BYTES)
        return false;
    info->classFlags = MdlGetU32(chunk + 28);
    const uint32_t flags = MdlGetU32(chunk + 8);
    uint32_t seqCount = MdlGetU32(chunk + 24);
    if (!seqCount)
        return false;
    MdlPutBytes(out, chunk, MDL_SKEL_COMPRESSED_HEAD_BYTES);
    MdlPutZeros(out, MDL_SKEL_HEAD_BYTES - MDL_SKEL_COMPRESSED_HEAD_BYTES);
    // From here on the order of the reads is fixed by the format, and the flag bits do not follow
    // it.
    MdlCursor in{chunk + MDL_SKEL_COMPRESSED_HEAD_BYTES, end};

    const uint32_t cylinderCount = MdlGetU32(chunk + 20);
    const uint8_t *cylinders = MdlCursorTake(&in, 16ull * cylinderCount);
    if (!cylinders && cylinderCount)
        return false;
    MdlPutBytes(out, cylinders, 16 * cylinderCount);
    info->cylinders.Clear();
    MdlPutBytes(&info->cylinders, cylinders, 16 * cylinderCount);
    info->cylinderCount = cylinderCount;

    uint32_t count;
    if (flags & SK_ACTION_POINTS) {
        if (!MdlReadU32(&in, &count) || !MdlCursorCopy(&in, 24ull * count, out))
            return false;
        MdlSetU32(out, 52, count);
    }
    TArray<uint8_t> bones;
    uint32_t boneCount = 0, boneWord = 0;
    if ((flags & SK_BONES) && !Bones(&in, &bones, &boneCount, &boneWord))
        return false;
    MdlSetU32(out, 44, boneCount);
    MdlSetU32(out, 48, boneWord);

    TArray<uint8_t> ticks, codes;
    uint32_t timeCount = 0;
    if (flags & SK_TIME_TABLE) {
        if (!ReadCount(&in, &timeCount, 0xffff))
            return false;
        const uint8_t *t = MdlCursorTake(&in, 4ull * timeCount);
        const uint8_t *c = MdlCursorTake(&in, timeCount);
        if (timeCount && (!t || !c))
            return false;
        MdlPutBytes(&ticks, t, 4 * timeCount);
        MdlPutBytes(&codes, c, timeCount);
    }
    const uint8_t *seqIn = MdlCursorTake(&in, 22ull * seqCount);
    if (!seqIn)
        return false;
    TArray<uint8_t> seqs;
    for (uint32_t s = 0; s < seqCount; ++s) {
        const uint8_t *r = seqIn + 22 * s;
        // The leading byte puts the id at offset 1, where the sound lookup reads it, and the first
        // and end entries at 13 and 14. The last two words trade places, and 22 input bytes become
        // 23.
        MdlPutU8(&seqs, 0);
        MdlPutBytes(&seqs, r, 14);      // id, start, end, first, end entry
        MdlPutBytes(&seqs, r + 18, 4);  // loop offset
        MdlPutBytes(&seqs, r + 14, 4);  // parameter
    }

    TArray<uint8_t> lists, colours, floats, bytesTracks, vectors, events, vis, cloudScales, texAnims, files;
    std::vector<SoundEvent> sounds;
    uint32_t fileCount = 0, texCount = 0, texWord = 0, eventCount = 0;
    if (flags & SK_TRANSFORM_LISTS) {
        if (!ReadCount(&in, &count, 0xffff) || !CopyRecords(&in, count, 16, 12, 4, &lists))
            return false;
        MdlSetU16(out, 82, uint16_t(count));
    }
    if ((flags & SK_SOUND_EVENTS) && !SoundEvents(&in, &sounds, &files, &fileCount))
        return false;
    if (flags & SK_COLOR_TRACKS) {
        if (!ReadCount(&in, &count, 0xffff) || !CopyRecords(&in, count, 8, 4, 8, &colours))
            return false;
        MdlSetU16(out, 80, uint16_t(count));
    }
    if (flags & SK_TEX_ANIMS) {
        if (!TexAnims(&in, &texAnims, &texCount, &texWord))
            return false;
        MdlSetU32(out, 72, texCount);
        MdlSetU32(out, 76, texWord);
    }
    if (flags & SK_FLOAT_TRACKS) {
        if (!ReadCount(&in, &count, 0xff) || !CopyRecords(&in, count, 8, 4, 8, &floats))
            return false;
        MdlSetU8(out, 85, uint8_t(count));
    }
    if (flags & SK_BYTE_TRACKS) {
        if (!ReadCount(&in, &count, 0xff) || !CopyRecords(&in, count, 8, 4, 5, &bytesTracks))
            return false;
        MdlSetU8(out, 86, uint8_t(count));
    }
    if (flags & SK_VECTOR_TRACKS) {
        if (!ReadCount(&in, &count, 0xff) || !CopyRecords(&in, count, 8, 4, 20, &vectors))
            return false;
        MdlSetU8(out, 87, uint8_t(count));
    }
    if (flags & SK_EVENT_TRACK) {
        if (!EventTrack(&in, &events, &eventCount))
            return false;
        MdlSetU16(out, 62, uint16_t(eventCount));
    }
    if (flags & SK_VIS_TRACKS) {
        if (!MdlReadU32(&in, &count) || !CopyRecords(&in, count, 12, 4, 4, &vis))
            return false;
        MdlSetU32(out, 56, count);
    }
    if (flags & SK_CLOUD_SCALE_TRACKS) {
        if (!ReadCount(&in, &count, 0xff) || !CopyRecords(&in, count, 8, 4, 8, &cloudScales))
            return false;
        MdlSetU8(out, 84, uint8_t(count));
    }
    // Checked before the merge, so a chunk with bytes left over does not get as far as the
    // animation files.
    if (in.at != end)
        return false;

    // Combine with the animation files.
    info->lineageCount = 0;
    info->lineageNames.Clear();
    TArray<uint8_t> mergedSeqs, mergedTicks, mergedCodes;
    uint32_t mergedCount = 0;
    bool merged = false;
    if (source && filePath) {
        MdlSkelList list;
        MdlSkelEntry own;
        own.resolved = filePath;
        // The entry borrows pointers into out and the local arrays, so none of them may grow while
        // the list is in use.
        own.header = out->Ptr();
        own.ticks = ticks.Ptr();
        own.codes = codes.Ptr();
        own.timeCount = timeCount;
        own.seqs = seqs.Ptr();
        own.seqCount = seqCount;
        bool ownValid = true;
        // Entry ranges must lie inside the time table: with 4 entries, 1 to 4 is fine and 2 to 5
        // is not. A bad range does not fail the chunk, it only skips the merge.
        for (uint32_t s = 0; s < seqCount; ++s) {
            const uint8_t *seq = seqs.Ptr() + MDL_SEQ_BYTES * s;
            if (seq[13] > seq[14] || seq[14] > timeCount)
                ownValid = false;
        }
        if (ownValid) {
            list.entries.push_back(own);
            MdlBloatCombineAnimFiles(filePath, filePath, source, MdlGetU32(chunk + 12), MdlGetU32(chunk + 16),
                                     boneCount, &list, &info->lineageCount, &info->lineageNames);
            if (list.entries.size() >= 2) {
                merged = MdlMergeSequences(list.entries, &mergedSeqs, &mergedTicks, &mergedCodes, &mergedCount);
                if (!merged) {
                    // A failed merge falls back to the skeleton's own sequences, so the lineage
                    // must not name files that were not used.
                    info->lineageCount = 0;
                    info->lineageNames.Clear();
                }
            }
            list.entries[0] = MdlSkelEntry();  // entry 0 owns nothing
        }
    }
    if (merged) {
        seqs.Clear();
        seqs.AddArray(mergedSeqs);
        ticks.Clear();
        ticks.AddArray(mergedTicks);
        codes.Clear();
        codes.AddArray(mergedCodes);
        seqCount = mergedCount;
        timeCount = codes.Count();
    }
    // Both counts can have changed in the merge, which is why they are set only now; the one at 24
    // replaces the packed value copied with the head.
    MdlSetU16(out, 60, uint16_t(timeCount));
    MdlSetU32(out, 24, seqCount);

    out->AddArray(bones);
    out->AddArray(vis);
    out->AddArray(ticks);
    out->AddArray(codes);
    out->AddArray(seqs);
    out->AddArray(lists);

    // Sound events against the final sequences (sorted by id).
    std::vector<SoundEvent> kept;
    for (SoundEvent e : sounds) {
        // Finds the first sequence with the event's id, to which the index among equal ids is then
        // added. With ids 4, 4, 7, an event for id 4 and index 1 lands on sequence 1; index 2
        // lands on id 7 and does not match.
        uint32_t lo = 0, hi = seqCount;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (MdlGetU32(seqs.Ptr() + MDL_SEQ_BYTES * mid + 1) < e.seqId)
                lo = mid + 1;
            else
                hi = mid;
        }
        uint64_t at = uint64_t(lo) + e.index;
        if (at < seqCount && MdlGetU32(seqs.Ptr() + MDL_SEQ_BYTES * at + 1) == e.seqId) {
            e.index = uint32_t(at);
        } else if (e.seqId == MDL_SOUND_NO_SEQUENCE_ID) {
            // An event with the reserved id needs no sequence: it is kept with a marker index and
            // time zero. Others without a match are logged and dropped, which does not fail the
            // chunk.
            e.index = MDL_SOUND_NO_SEQUENCE;
            e.time = 0;
        } else {
            std::u16string name = filePath ? MdlDecompPrintablePath(filePath) : std::u16string();
            LogMsgA(2, "Model (%S): Sound effect missing sequence %u:%u", name.c_str(), e.seqId, e.index);
            continue;
        }
        kept.push_back(e);
    }
    // Stable, so events with the same sequence and time stay in input order.
    std::stable_sort(kept.begin(), kept.end(), [](const SoundEvent &a, const SoundEvent &b) {
        return a.index != b.index ? a.index < b.index : a.time < b.time;
    });
    // Two parallel arrays in the same order: first the sequence indexes, then 18-byte records with
    // the name widened to 32 bits.
    for (const SoundEvent &e : kept)
        MdlPutU32(out, e.index);
    for (const SoundEvent &e : kept) {
        MdlPutU32(out, uint32_t(e.time));
        MdlPutU32(out, e.name);
        MdlPutBytes(out, e.rest, 10);
    }
    out->AddArray(files);
    // Only the kept events count, as the dropped ones have no records.
    MdlSetU32(out, 64, uint32_t(kept.size()));
    MdlSetU32(out, 68, fileCount);

    out->AddArray(texAnims);
    out->AddArray(colours);
    out->AddArray(cloudScales);
    out->AddArray(floats);
    out->AddArray(bytesTracks);
    out->AddArray(vectors);
    out->AddArray(events);
    return true;
}
