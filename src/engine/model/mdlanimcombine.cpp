/*
 * Collects the animation files named by a compressed model and merges their sequences into one
 * list. A name is resolved, opened, parsed and compared with the model's signatures and bone
 * count, and is kept in an MdlSkelList if the merge still fits; the walk then follows the names in
 * that file's own compressed form. An entry's list index becomes the lineage byte of its merged
 * sequences, so entries must keep their order. Listed animation files stay open and locked,
 * because the parsed pointers lead straight into their bytes.
 */
#include "base/rtl/rtlfile.h"
#include "engine/model/mdlanimcombine.h"

#include <algorithm>

#include "base/os/ospath.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/model/mdlcodec.h"

namespace {

constexpr uint32_t MDL_PATH_CHARS = 520;

// Name of a file in messages.
std::u16string Printable(const std::u16string &name) {
    return FileNameOrIdString(name.c_str());
}

bool Skip(MdlCursor *c, uint64_t bytes) {
    return MdlCursorTake(c, bytes) != nullptr;
}

// Sections of keyed tracks: count records {u32 key, u32 n, n times, n values}.
bool SkipTracks(MdlCursor *c, uint32_t count, uint32_t valueBytes) {
    for (uint32_t i = 0; i < count; ++i) {
        // The 8 bytes of key and n are checked before n is read. With n = 3 and 16-byte values a
        // record takes 8 + 3 * (4 + 16) = 68 bytes.
        if (MdlCursorLeft(*c) < 8)
            return false;
        if (!Skip(c, 8 + uint64_t(MdlGetU32(c->at + 4)) * (4 + valueBytes)))
            return false;
    }
    return true;
}

// A name without an archive id opens the file itself, and stream is not used. On success the
// caller owns file, lock and riff; each failure releases what was taken and leaves file and riff
// null.
bool OpenStream(const std::u16string &name, uint32_t stream, HFile *file, HRiff *riff, const uint8_t **bytes,
                uint32_t *count) {
    *file = nullptr;
    *riff = nullptr;
    if (uint32_t id = ExtractArchiveFileId(name.c_str(), nullptr)) {
        if (!FileExists(nullptr, id, stream)) {
            LogMsgA(2, "MdlBloat: unable to find anim file 0x%x", id);
            return false;
        }
        *file = FileOpenInArchive(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    } else {
        *file = FileOpen(name.c_str(), FILE_OPEN_READ, nullptr);
    }
    if (!*file) {
        LogMsgA(2, "MdlBloat: unable to find anim file %S", Printable(name).c_str());
        return false;
    }
    *bytes = static_cast<const uint8_t *>(FileLock(*file, count));
    if (!*bytes || !*count) {
        LogMsgA(2, "MdlBloat: unable to lock file %x", ExtractArchiveFileId(name.c_str(), nullptr));
        if (*bytes)
            FileUnlock(*file, *bytes);
        FileClose(*file);
        *file = nullptr;
        *bytes = nullptr;
        return false;
    }
    *riff = RiffOpen(RIFF_OPEN_INPLACE, *count, *bytes);
    if (!*riff) {
        LogMsgA(2, "failed to create riff");
        FileUnlock(*file, *bytes);
        FileClose(*file);
        *file = nullptr;
        *bytes = nullptr;
        return false;
    }
    return true;
}

// Undoes OpenStream in reverse: the riff reads the locked bytes in place, so it must go before the
// unlock, and the unlock before the file. Null handles are skipped.
void CloseStream(HFile file, HRiff riff, const uint8_t *bytes) {
    if (riff)
        HandleClose(HandleToRec(riff));
    if (file) {
        if (bytes)
            FileUnlock(file, bytes);
        FileClose(file);
    }
}

// The full name of a listed name: archive names stay; others are joined to
// the folder of the naming file, which must have an absolute path.
bool Resolve(const char16_t *name, const char16_t *fileName, std::u16string *out) {
    if (ExtractArchiveFileId(name, nullptr)) {
        *out = name;
        return true;
    }
    // Absolute listed names are refused, and so are relative ones when the naming file is in an
    // archive or has no absolute path: there is then no folder to join them to.
    if (!PathIsRelative(name) || ExtractArchiveFileId(fileName, nullptr) || PathIsRelative(fileName))
        return false;
    char16_t dir[MDL_PATH_CHARS], joined[MDL_PATH_CHARS];
    PathGetDir(dir, fileName, MDL_PATH_CHARS);
    PathJoin(joined, dir, name, MDL_PATH_CHARS);
    *out = joined;
    return true;
}

// The name kept in the lineage: an archive name as it stands, otherwise the path relative to the
// model file, not to the animation file that named it.
bool LineageName(const std::u16string &resolved, const char16_t *modelFileName, std::u16string *out) {
    if (ExtractArchiveFileId(resolved.c_str(), nullptr)) {
        *out = resolved;
        return true;
    }
    char16_t relative[MDL_PATH_CHARS];
    if (!PathMakeRelative(relative, 0, modelFileName, 0, resolved.c_str(), MDL_PATH_CHARS))
        return false;
    *out = relative;
    return true;
}

struct SeqInfo {
    const MdlSkelEntry *skel;
    uint32_t id;
    const uint8_t *seq;
    bool dropped;
};

// Depth first: an accepted file's own names are followed before its next sibling. If the model
// names A and B, and A names C, the indexes are A 1, C 2 and B 3 after the model's 0. A refused
// file is logged and skipped.
void Walk(const char16_t *fileName, const char16_t *modelFileName, HRiff compressed, uint32_t modelSignature,
          uint32_t visSignature, uint32_t boneCount, MdlSkelList *list, uint32_t *lineageCount,
          TArray<uint8_t> *lineageNames) {
    uint32_t bytes = 0;
    const uint8_t *chunk = static_cast<const uint8_t *>(RiffChunkLock(compressed, MDL_CHUNK_PACKED_ANIM_NAMES, &bytes));
    if (!chunk)
        return;
    uint32_t count = bytes >= 8 ? MdlGetU32(chunk + 4) : 0;
    if (bytes < 8 || MdlGetU32(chunk) != 1 || !count) {
        RiffChunkUnlock(compressed, MDL_CHUNK_PACKED_ANIM_NAMES);
        return;
    }
    // Copy the names out: the walk below may recurse into other files.
    std::vector<std::u16string> names;
    MdlCursor in{chunk + 8, chunk + bytes};
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        uint16_t ch;
        bool ended = false;
        while (MdlReadU16(&in, &ch)) {
            if (!ch) {
                ended = true;
                break;
            }
            name.push_back(char16_t(ch));
        }
        if (!ended)
            break;  // a name without its terminator ends the list
        names.push_back(std::move(name));
    }
    RiffChunkUnlock(compressed, MDL_CHUNK_PACKED_ANIM_NAMES);

    for (const std::u16string &name : names) {
        MdlSkelEntry entry;
        std::u16string resolved;
        if (!Resolve(name.c_str(), fileName, &resolved)) {
            LogMsgA(2, "failed to combine skeleton %S", Printable(name).c_str());
            continue;
        }
        const char *why = nullptr;
        // This check also ends cycles: a file that names itself or a parent finds that name listed
        // already. Refused files are not remembered, so one named twice is tried twice.
        bool listed = false;
        for (const MdlSkelEntry &e : list->entries)
            if (!StrCmpI(e.resolved.c_str(), resolved.c_str()))
                listed = true;
        if (listed)
            why = "MdlBloat: animation file already combined";
        else if (list->entries.size() >= MDL_LINEAGE_MAX_SKELETONS)
            why = "MdlBloat: too many animation files";
        else if (!MdlBloatOpenAnimFile(resolved.c_str(), &entry))
            why = "MdlBloat: Parse error";
        else if (MdlGetU32(entry.header + 12) != modelSignature)
            why = "MdlBloat: Model signatures differ";
        else if (MdlGetU32(entry.header + 44) != boneCount)
            why = "MdlBloat: Animation counts differ";
        else if (MdlGetU32(entry.header + 16) != visSignature)
            why = "MdlBloat: Vis signatures differ";
        std::u16string lineage;
        if (!why && !LineageName(resolved, modelFileName, &lineage))
            why = "MdlBloat: Parse error";
        if (!why) {
            // The entry joins the list before a trial merge, whose output is thrown away, so a
            // file that overflows the time table is refused alone and the list stays mergeable. On
            // failure it is taken back out, which leaves one owner for the handles released below.
            entry.index = uint32_t(list->entries.size());
            list->entries.push_back(entry);
            TArray<uint8_t> seqs, ticks, codes;
            uint32_t seqCount;
            if (!MdlMergeSequences(list->entries, &seqs, &ticks, &codes, &seqCount)) {
                why = "MdlBloat: combined sequences exceed the time table";
                entry = list->entries.back();
                list->entries.pop_back();
            }
        }
        if (why) {
            LogMsgA(2, "%s", why);
            LogMsgA(2, "failed to combine skeleton %S", Printable(resolved).c_str());
            MdlSkelEntryRelease(&entry);
            continue;
        }
        ++*lineageCount;
        MdlPutBytes(lineageNames, lineage.c_str(), uint32_t(2 * (lineage.size() + 1)));
        HFile file;
        HRiff riff;
        const uint8_t *data;
        // A file whose compressed form can't be opened stays accepted; just the names it might
        // hold are not followed.
        if (MdlBloatOpenCompressed(resolved.c_str(), &file, &riff, &data)) {
            Walk(resolved.c_str(), modelFileName, riff, modelSignature, visSignature, boneCount, list, lineageCount,
                 lineageNames);
            CloseStream(file, riff, data);
        }
    }
}

}  // namespace

MdlSkelList::~MdlSkelList() {
    for (MdlSkelEntry &e : entries)
        MdlSkelEntryRelease(&e);
}

void MdlSkelEntryRelease(MdlSkelEntry *entry) {
    // A set header marks that the skeleton chunk is still locked. The handles are cleared at the
    // end, so a second release of the same entry finds nothing to close.
    if (entry->riff && entry->header)
        RiffChunkUnlock(entry->riff, MDL_CHUNK_SKELETON);
    CloseStream(entry->file, entry->riff, entry->bytes);
    entry->file = nullptr;
    entry->riff = nullptr;
    entry->bytes = nullptr;
    entry->header = nullptr;
}

bool MdlPartialSkeleton(const uint8_t *chunk, uint32_t bytes, MdlSkelEntry *entry) {
    MdlCursor c{chunk, chunk + bytes};
    const uint8_t *h = MdlCursorTake(&c, MDL_SKEL_HEAD_BYTES);
    if (!h)
        return false;
    // The counts come from the data, so sizes are computed in 64 bits; in 32 bits a large count
    // could wrap to a small size.
    if (!Skip(&c, 16ull * MdlGetU32(h + 20)) || !Skip(&c, 24ull * MdlGetU32(h + 52)))
        return false;
    const uint32_t boneCount = MdlGetU32(h + 44);
    if (!Skip(&c, 16ull * boneCount))
        return false;
    for (uint32_t b = 0; b < boneCount; ++b) {
        if (MdlCursorLeft(c) < 6)
            return false;
        // Three u16 counts head each bone's record: with 2, 1 and 0 it takes 6 + 32 + 20 = 58
        // bytes.
        uint64_t size = 6 + 16ull * MdlGetU16(c.at) + 20ull * MdlGetU16(c.at + 2) + 16ull * MdlGetU16(c.at + 4);
        if (!Skip(&c, size))
            return false;
    }
    const uint32_t visCount = MdlGetU32(h + 56);
    for (uint32_t v = 0; v < visCount; ++v) {
        if (MdlCursorLeft(c) < 12)
            return false;
        uint32_t n = MdlGetU32(c.at + 4);
        if (n > 0xffff) {
            LogMsgA(2, "PartialSkeleton decomp error");
            return false;
        }
        if (!Skip(&c, 12 + 4ull * n))
            return false;
    }
    const uint32_t timeCount = MdlGetU16(h + 60);
    const uint8_t *ticks = MdlCursorTake(&c, 4ull * timeCount);
    const uint8_t *codes = MdlCursorTake(&c, timeCount);
    const uint32_t seqCount = MdlGetU32(h + 24);
    const uint8_t *seqs = MdlCursorTake(&c, uint64_t(MDL_SEQ_BYTES) * seqCount);
    if ((timeCount && (!ticks || !codes)) || !seqCount || !seqs)
        return false;
    for (uint32_t s = 0; s < seqCount; ++s) {
        const uint8_t *seq = seqs + MDL_SEQ_BYTES * s;
        // The id must not be zero, and first <= end <= timeCount must hold, so the range that the
        // merge copies lies inside the time table.
        if (!MdlGetU32(seq + 1) || seq[13] > seq[14] || seq[14] > timeCount)
            return false;
    }
    const uint32_t listCount = MdlGetU16(h + 82);
    for (uint32_t i = 0; i < listCount; ++i) {
        if (MdlCursorLeft(c) < 16 || !Skip(&c, 16 + 4ull * MdlGetU32(c.at + 12)))
            return false;
    }
    if (!Skip(&c, 22ull * MdlGetU32(h + 64)) || !Skip(&c, 12ull * MdlGetU32(h + 68)))
        return false;
    const uint32_t texCount = MdlGetU32(h + 72);
    if (!Skip(&c, 20ull * texCount))
        return false;
    for (uint32_t i = 0; i < texCount; ++i) {
        if (MdlCursorLeft(c) < 4 || !Skip(&c, 4 + 16ull * (uint32_t(MdlGetU16(c.at)) + MdlGetU16(c.at + 2))))
            return false;
    }
    if (!SkipTracks(&c, MdlGetU16(h + 80), 4) || !SkipTracks(&c, h[84], 4) || !SkipTracks(&c, h[85], 4) ||
        !SkipTracks(&c, h[86], 1) || !SkipTracks(&c, h[87], 16))
        return false;
    // A wrong count in an earlier section can show up here as bytes left over.
    if (!Skip(&c, 12ull * MdlGetU16(h + 62)) || c.at != c.end)
        return false;
    // Filled in after the last check, so a refused chunk leaves entry as it was. The pointers lead
    // into chunk, which must stay locked as long as they are used.
    entry->header = h;
    entry->ticks = ticks;
    entry->codes = codes;
    entry->timeCount = timeCount;
    entry->seqs = seqs;
    entry->seqCount = seqCount;
    return true;
}

bool MdlBloatOpenAnimFile(const char16_t *name, MdlSkelEntry *entry) {
    entry->resolved = name;
    uint32_t count;
    if (!OpenStream(entry->resolved, 2, &entry->file, &entry->riff, &entry->bytes, &count))
        return false;
    uint32_t bytes = 0;
    const auto *chunk = static_cast<const uint8_t *>(RiffChunkLock(entry->riff, MDL_CHUNK_SKELETON, &bytes));
    if (chunk && MdlPartialSkeleton(chunk, bytes, entry))
        return true;
    if (chunk)
        RiffChunkUnlock(entry->riff, MDL_CHUNK_SKELETON);
    // The chunk was unlocked just above, and a null header keeps the release from unlocking it
    // again.
    entry->header = nullptr;
    MdlSkelEntryRelease(entry);
    return false;
}

bool MdlBloatOpenCompressed(const char16_t *name, HFile *file, HRiff *riff, const uint8_t **bytes) {
    uint32_t count;
    return OpenStream(name, MDL_STREAM_COMPRESSED, file, riff, bytes, &count);
}

// The model's own entry must be in list already: an accepted file takes the list size as its
// index, and 0 stands for the model.
void MdlBloatCombineAnimFiles(const char16_t *fileName, const char16_t *modelFileName, HRiff compressed,
                              uint32_t modelSignature, uint32_t visSignature, uint32_t boneCount, MdlSkelList *list,
                              uint32_t *lineageCount, TArray<uint8_t> *lineageNames) {
    Walk(fileName, modelFileName, compressed, modelSignature, visSignature, boneCount, list, lineageCount,
         lineageNames);
}

bool MdlMergeSequences(const std::vector<MdlSkelEntry> &entries, TArray<uint8_t> *seqs, TArray<uint8_t> *ticks,
                       TArray<uint8_t> *codes, uint32_t *seqCount) {
    std::vector<SeqInfo> infos;
    for (const MdlSkelEntry &e : entries)
        for (uint32_t s = 0; s < e.seqCount; ++s) {
            const uint8_t *seq = e.seqs + MDL_SEQ_BYTES * s;
            // A nonzero first byte is a lineage index into another list, which means nothing in
            // this one, so such sequences are left out.
            if (seq[0] == 0)
                infos.push_back({&e, MdlGetU32(seq + 1), seq, false});
        }
    std::stable_sort(infos.begin(), infos.end(), [](const SeqInfo &a, const SeqInfo &b) {
        return a.id != b.id ? a.id < b.id : a.skel->index < b.skel->index;
    });
    // Within one id the skeleton listed first wins, but its own repeats stay: id 200 three times
    // in the model and once in a file leaves the model's three, in their old order.
    for (size_t i = 0; i < infos.size();) {
        size_t j = i;
        while (j < infos.size() && infos[j].id == infos[i].id) {
            infos[j].dropped = infos[j].skel->index != infos[i].skel->index;
            ++j;
        }
        i = j;
    }
    size_t kept = 0;
    for (const SeqInfo &s : infos)
        kept += !s.dropped;
    if (kept > 0xffff) {
        LogMsgA(2, "skeleton exceeds maximum sequences after combination");
        infos.resize(0xffff);
    }
    seqs->Clear();
    ticks->Clear();
    codes->Clear();
    *seqCount = 0;
    uint32_t total = 0;
    for (const SeqInfo &s : infos) {
        if (s.dropped)
            continue;
        uint32_t first = s.seq[13], end = s.seq[14];
        uint32_t n = end >= first ? end - first : 0;
        // Positions are stored as bytes, so 100 + 200 time entries are refused. The output arrays
        // are then left partly filled.
        if (total + n > MDL_LINEAGE_MAX_TIMES || end > s.skel->timeCount)
            return false;
        // The record keeps its 23 bytes, 1 + 12 + 1 + 1 + 8, with a new lineage and time range. A
        // range of 2..3 that lands after 5 merged entries becomes 5..6.
        MdlPutU8(seqs, uint8_t(s.skel->index));
        MdlPutBytes(seqs, s.seq + 1, 12);
        MdlPutU8(seqs, uint8_t(total));
        MdlPutU8(seqs, uint8_t(total + n));
        MdlPutBytes(seqs, s.seq + 15, 8);
        MdlPutBytes(ticks, s.skel->ticks + 4 * first, 4 * n);
        MdlPutBytes(codes, s.skel->codes + first, n);
        total += n;
        ++*seqCount;
    }
    return true;
}
