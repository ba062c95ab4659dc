/*
 * Turns a compressed chunk file held in memory into two new chunk files, expanded and collision,
 * and writes them to separate archive streams. MdlBloat drives the work and MdlExpandFile maps
 * source chunks to output chunks, mostly through ConvertChunk, which does the locking, failure
 * logging and unlocking around a conversion callback. A failed chunk does not stop the others; its
 * result is folded into the final one. For type-5 files the work can be split over two calls, with
 * a BloatState parked in a locked map between them.
 */
#include "engine/model/mdlbloat.h"

#include <map>
#include <mutex>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlexpgeo.h"
#include "engine/model/mdlexpskel.h"

namespace {

// Everything one expansion holds open, owned by the state and released by StateFree. A null
// stream2 marks a state that has not started, and written tells a resumed call that streams 2 and
// 11 are done. A failure found in the first call is kept in failed, so that the second can return
// it.
struct BloatState {
    uint8_t type = 0;
    HRiff source = nullptr;
    HRiff expanded = nullptr;
    HRiff collision = nullptr;
    HFile stream2 = nullptr;
    HFile stream11 = nullptr;
    bool written = false;
    bool failed = false;
    char16_t path[4] = {};
};

// The download system's state word names a state kept here between its two
// calls (a word cannot hold a pointer).
std::mutex s_statesLock;
// Guarded by s_statesLock. An entry exists only between the two calls: the second call removes it
// before working on it, so the state then belongs to that call alone.
std::map<uint32_t, BloatState *> s_states;
uint32_t s_nextState = 1;

void CloseRiff(HRiff *riff) {
    if (*riff)
        HandleClose(HandleToRec(*riff));
    *riff = nullptr;
}

void CloseFile(HFile *file) {
    if (*file)
        FileClose(*file);
    *file = nullptr;
}

// Works on a half-built state too, since the close helpers skip null handles. The early exits of
// MdlBloat depend on that.
void StateFree(BloatState *s) {
    CloseRiff(&s->source);
    CloseRiff(&s->expanded);
    CloseRiff(&s->collision);
    CloseFile(&s->stream2);
    CloseFile(&s->stream11);
    delete s;
}

bool WriteStream(uint32_t fileId, uint32_t stream, const void *data, uint32_t bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return true;  // skipped, as the impostor streams are optional
    bool ok = FileWrite(file, data, bytes);
    FileClose(file);
    return ok;
}

// Chunks 4003 and 4010 of a type-5 file, bare, into streams 1 and 12.
bool UnpackUiImpostor(uint32_t fileId, HRiff source) {
    uint32_t bytes = 0;
    // A missing first chunk means there is no impostor and gives false, while the second chunk is
    // optional and does not change the result. Each lock that returned data is paired with an
    // unlock of the same chunk.
    const void *data = RiffChunkLock(source, MDL_CHUNK_UI_IMPOSTOR_1, &bytes);
    if (!data)
        return false;
    WriteStream(fileId, MDL_STREAM_UI_IMPOSTOR_1, data, bytes);
    RiffChunkUnlock(source, MDL_CHUNK_UI_IMPOSTOR_1);
    if ((data = RiffChunkLock(source, MDL_CHUNK_UI_IMPOSTOR_2, &bytes)) != nullptr) {
        WriteStream(fileId, MDL_STREAM_UI_IMPOSTOR_2, data, bytes);
        RiffChunkUnlock(source, MDL_CHUNK_UI_IMPOSTOR_2);
    }
    return true;
}

struct ChunkIn {
    const uint8_t *data;
    uint32_t bytes;
};

ChunkIn Lock(HRiff riff, uint32_t id) {
    ChunkIn c{nullptr, 0};
    c.data = static_cast<const uint8_t *>(RiffChunkLock(riff, id, &c.bytes));
    return c;
}

// Chunk `from` of the source, when present and at least `minBytes` long,
// converted into chunk `to` of `target`; a failed conversion is logged with
// `flags` as the conversion left them and its output emptied.
template <class Convert>
bool ConvertChunk(HRiff source, uint32_t from, HRiff target, uint32_t to, uint32_t minBytes, const char16_t *path,
                  const uint32_t &flags, Convert convert) {
    ChunkIn c = Lock(source, from);
    if (!c.data)
        return true;
    // A chunk shorter than minBytes counts as success: nothing is logged and no output chunk is
    // begun. The callbacks can therefore rely on minBytes when they read their first words.
    bool ok = true;
    if (c.bytes >= minBytes) {
        TArray<uint8_t> *out = RiffChunkBeginWrite(target, to);
        ok = convert(c, out);
        // The report has to come before the unlock below, because the checksum reads the source
        // bytes. The flags parameter is a reference so that it shows what the callback stored
        // during the conversion, not the value at the time of the call.
        if (!ok)
            MdlDecompReportFailure(path, from, out, c.bytes, c.data, flags);
        RiffChunkEndWrite(target, to);
    }
    RiffChunkUnlock(source, from);
    return ok;
}

// A name list or block whose version word is dropped (keepVersion false) or
// kept, the rest copied.
bool CopyVersioned(HRiff source, uint32_t from, HRiff expanded, uint32_t to, bool keepVersion,
                   const char16_t *path) {
    return ConvertChunk(source, from, expanded, to, 0, path, 0, [&](ChunkIn c, TArray<uint8_t> *out) {
        // The length is tested before the version word is read, which also keeps the subtraction
        // below from wrapping. A 10-byte chunk of version 1 gives 6 bytes without its version word
        // and 10 with it.
        if (c.bytes < 4 || MdlGetU32(c.data) != 1)
            return false;
        MdlPutBytes(out, c.data + (keepVersion ? 0 : 4), c.bytes - (keepVersion ? 0 : 4));
        return true;
    });
}

bool CollisionRecords(HRiff source, HRiff collision, const char16_t *path) {
    return ConvertChunk(source, MDL_CHUNK_PACKED_COLLISION_RECORDS, collision, MDL_CHUNK_COLLISION_RECORDS, 8, path,
                        0, [](ChunkIn c, TArray<uint8_t> *out) {
                            const uint32_t count = MdlGetU32(c.data + 4);
                            // Dividing the space left, instead of multiplying the count, keeps a
                            // huge count from overflowing. With 24 bytes, (24 - 8) / 16 allows one
                            // record; a count of 2 fails. The minimum of 8 bytes keeps the
                            // subtraction from wrapping, and bytes after the last record are not
                            // copied.
                            if (MdlGetU32(c.data) != 2 || count > (c.bytes - 8) / 16)
                                return false;
                            MdlPutBytes(out, c.data, 8 + 16 * count);
                            return true;
                        });
}

bool CollisionGroups(HRiff source, HRiff collision, const char16_t *path) {
    return ConvertChunk(source, MDL_CHUNK_PACKED_COLLISION_GROUPS, collision, MDL_CHUNK_COLLISION_GROUPS, 5, path, 0,
                        [](ChunkIn c, TArray<uint8_t> *out) {
                            MdlCursor in{c.data, c.data + c.bytes};
                            uint32_t version = 0, count = 0;
                            // A count of zero is a failure here, unlike in CollisionRecords, where
                            // it copies just the 8-byte header.
                            bool ok = MdlReadU32(&in, &version) && MdlReadU32(&in, &count) && version == 1 &&
                                      count >= 1;
                            if (ok) {
                                MdlPutU32(out, version);
                                MdlPutU32(out, count);
                            }
                            for (uint32_t i = 0; ok && i < count; ++i) {
                                // An entry is 8 bytes plus 16 for each item counted in its second
                                // word, so those 8 bytes must be present before the count is read.
                                // An entry with 3 items takes 56 bytes. The 64-bit product
                                // matters: 0x10000000 items would come to 0 in 32 bits and pass as
                                // an empty entry. Entries copied before a failure are dropped when
                                // ConvertChunk reports it.
                                ok = MdlCursorLeft(in) >= 8;
                                const uint8_t *entry = in.at;
                                ok = ok && MdlCursorTake(&in, 8 + 16ull * MdlGetU32(in.at + 4));
                                if (ok)
                                    MdlPutBytes(out, entry, uint32_t(in.at - entry));
                            }
                            return ok;
                        });
}

}  // namespace

std::u16string MdlDecompPrintablePath(const char16_t *filePath) {
    return FileNameOrIdString(filePath);
}

uint32_t MdlDecompChecksum(uint32_t bytes, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    // Unsigned arithmetic wraps at 32 bits. No bytes give the starting value back; the single byte
    // 1 gives 0xa20b56f5 ^ 4 ^ 1 = 0xa20b56f0, doubled to 0x4416ade0.
    uint32_t value = 0xa20b56f5;
    for (uint32_t i = 0; i < bytes; ++i) {
        value = value ^ (uint32_t(p[i]) * 4) ^ p[i];
        value *= 2;
    }
    return value;
}

void MdlDecompReportFailure(const char16_t *filePath, uint32_t chunkId, TArray<uint8_t> *output, uint32_t bytes,
                            const void *data, uint32_t flags) {
    std::u16string name = MdlDecompPrintablePath(filePath);
    LogMsgA(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", name.c_str(), chunkId, bytes, flags);
    LogMsgA(2, "checksum %x", MdlDecompChecksum(bytes, data));
    output->Free();
}

bool MdlExpandFile(const char16_t *filePath, HRiff source, HRiff expanded, HRiff collision) {
    bool ok = true;
    uint32_t geomFlags = 0;
    // The results are joined with &=, which does not short-circuit, so later chunks are still
    // converted after a failure. The geometry and the skeleton have to run before the class flags
    // chunk, which stores the flags they fill in.
    ok &= ConvertChunk(source, MDL_CHUNK_PACKED_GEOMETRY, expanded, MDL_CHUNK_GEOMETRY, 0, filePath, geomFlags,
                       [&](ChunkIn c, TArray<uint8_t> *out) {
                           return MdlExpandGeometry(c.data, c.data + c.bytes, out, &geomFlags);
                       });
    const uint32_t names[][2] = {{MDL_CHUNK_PACKED_BASE_TEX_NAMES, MDL_CHUNK_BASE_TEX_NAMES},
                                 {MDL_CHUNK_PACKED_SOUND_NAMES, MDL_CHUNK_SOUND_NAMES},
                                 {MDL_CHUNK_PACKED_AMAT_NAMES, MDL_CHUNK_AMAT_NAMES},
                                 {MDL_CHUNK_PACKED_EVENT_MODEL_NAMES, MDL_CHUNK_EVENT_MODEL_NAMES}};
    for (const auto &n : names)
        ok &= CopyVersioned(source, n[0], expanded, n[1], false, filePath);
    ok &= CopyVersioned(source, MDL_CHUNK_PACKED_OPAQUE, expanded, MDL_CHUNK_OPAQUE, true, filePath);

    MdlSkelExpandInfo skel;
    ok &= ConvertChunk(source, MDL_CHUNK_PACKED_SKELETON, expanded, MDL_CHUNK_SKELETON, 0, filePath, skel.classFlags,
                       [&](ChunkIn c, TArray<uint8_t> *out) {
                           if (MdlExpandSkeleton(c.data, c.data + c.bytes, out, filePath, source, &skel))
                               return true;
                           // A skeleton that failed may have filled in part of its lists. Zero
                           // counts keep the lineage and cylinder chunks from being written out of
                           // them.
                           skel.cylinderCount = 0;
                           skel.lineageCount = 0;
                           return false;
                       });
    if (skel.lineageCount) {
        TArray<uint8_t> *out = RiffChunkBeginWrite(expanded, MDL_CHUNK_LINEAGE_NAMES);
        MdlPutU32(out, skel.lineageCount);
        out->AddArray(skel.lineageNames);
        RiffChunkEndWrite(expanded, MDL_CHUNK_LINEAGE_NAMES);
    }
    // Written whether or not the source has geometry or a skeleton; without geometry its flag word
    // stays 0.
    TArray<uint8_t> *out = RiffChunkBeginWrite(collision, MDL_CHUNK_CLASS_FLAGS);
    MdlPutU32(out, 1);
    MdlPutU32(out, geomFlags);
    MdlPutU32(out, skel.classFlags);
    RiffChunkEndWrite(collision, MDL_CHUNK_CLASS_FLAGS);
    ok &= CollisionRecords(source, collision, filePath);
    if (skel.cylinderCount) {
        out = RiffChunkBeginWrite(collision, MDL_CHUNK_CYLINDERS);
        MdlPutU32(out, 1);
        MdlPutU32(out, skel.cylinderCount);
        out->AddArray(skel.cylinders);
        RiffChunkEndWrite(collision, MDL_CHUNK_CYLINDERS);
    }
    ok &= CollisionGroups(source, collision, filePath);
    return ok;
}

bool MdlBloat(uint32_t fileId, uint32_t bytes, const void *data, uint32_t *state) {
    BloatState *s = nullptr;
    if (state && *state) {
        std::lock_guard<std::mutex> lock(s_statesLock);
        auto it = s_states.find(*state);
        if (it != s_states.end()) {
            // The state leaves the map under the lock. A word that names no entry falls through to
            // a new state and starts over.
            s = it->second;
            s_states.erase(it);
        }
    }
    if (!s)
        s = new BloatState;
    // Ends the job on every path but the parked one: it frees the state and zeroes the caller's
    // word, so the next call starts fresh.
    auto finish = [&](bool result) {
        StateFree(s);
        if (state)
            *state = 0;
        return result;
    };

    if (!s->stream2) {
        s->type = RiffGetType(bytes, data);
        // Other chunk-file types have nothing to expand, which counts as success, and no stream is
        // opened for them.
        if (s->type != 2 && s->type != 5)
            return finish(true);
        s->stream2 = FileOpenInArchive(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        if (!s->stream2) {
            LogMsgA(2, "MdlBloat: cannot write the expanded stream of %#x", fileId);
            return finish(false);
        }
        BuildArchiveFilePath(fileId, s->path);
        s->source = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
        s->expanded = RiffCreate(s->type);
        s->stream11 = FileOpenInArchive(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
        if (!s->source || !s->stream11) {
            LogMsgA(2, "MdlBloat: cannot write the collision stream of %#x", fileId);
            return finish(false);
        }
        s->collision = RiffCreate(2);
    }
    if (!s->written) {
        s->failed = !MdlExpandFile(s->path, s->source, s->expanded, s->collision);
        TArray<uint8_t> file;
        RiffSerialize(s->expanded, &file);
        if (!FileWrite(s->stream2, file.Ptr(), file.Count()))
            s->failed = true;
        file.Clear();
        RiffSerialize(s->collision, &file);
        if (!FileWrite(s->stream11, file.Ptr(), file.Count()))
            s->failed = true;
        s->written = true;
        // Parks the state before the impostor streams are written and returns true even if a chunk
        // failed; the second call returns the failure. Without a state word, a type-5 file goes
        // straight on to the impostor.
        if (state && s->type == 5) {
            std::lock_guard<std::mutex> lock(s_statesLock);
            uint32_t id = s_nextState++;
            // Zero in the caller's word means that no state is kept, so the counter skips it when
            // it wraps.
            if (!id)
                id = s_nextState++;
            s_states[id] = s;
            *state = id;
            return true;
        }
    }
    if (s->type == 5)
        UnpackUiImpostor(fileId, s->source);
    return finish(!s->failed);
}

bool IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenInArchive(nullptr, fileId, MDL_STREAM_COMPRESSED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    bool found = false;
    if (data) {
        if (HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data)) {
            found = UnpackUiImpostor(fileId, riff);
            // The chunk file was opened in place on the locked bytes, so it closes before they are
            // unlocked.
            HandleClose(HandleToRec(riff));
        }
        FileUnlock(file, data);
    }
    FileClose(file);
    return found;
}
