/*
 * Collects the file lists the server sends for a map, turns them into download requests and keeps
 * a stored record of mission versions. Message 414 picks one of two buffers, 412 appends to it,
 * and 413 decodes both and starts the download, whose completion arrives in
 * MissionCliManifestDone. Message 421 compares the server's versions with the stored ones and
 * queues the missions that differ; AskNext requests them one by one. State lives in the shared
 * MissionCliTables, which tracks one manifest download at a time. The versions are loaded on first
 * use and written back only when changed.
 */
#include "mission/cli/mscliman.h"

#include <cstring>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "base/services/riff.h"
#include "composite/cpsapi.h"
#include "const/constskill.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "net/cli/gcstore.h"

namespace {

// How one manifest type is downloaded, indexed by the type in message 413. A larger priority
// displaces a running download of a smaller one. Without callBack, MissionCliManifestDone is not
// registered for the type; completed is handed on unchanged with the registration.
struct ManifestType {
    uint32_t flags;
    uint32_t priority;
    bool callBack;
    bool completed;
};
const ManifestType s_types[MANIFEST_TYPES] = {
    {0x3, 3, true, true},
    {0x11, 2, true, true},
    {0x1, 3, false, true},
    {0x9, 1, true, false},
};
constexpr uint32_t FLAG_WAIT_FOR_LOADING_SCREEN = DOWNLOAD_FLAG_LOW_PRIORITY;
constexpr uint32_t BLOB_BYTES = 1024;
constexpr uint32_t CHUNK_HEADER = 0, CHUNK_MASK = 1, CHUNK_VERSIONS = 2;
constexpr uint32_t HEADER_BYTES = 12;
constexpr uint32_t VERSIONS_BYTES = MISSIONS * 4;

void RealCallWhenDone(void (*proc)(), bool completed) {
    DownloadCallWhenDone(proc, completed);
}
void RealCancelCallback(void (*proc)()) {
    DownloadCancelCallback(proc);
}
const MissionCliDownloadProcs s_realProcs = {DownloadRequestFiles, RealCallWhenDone, RealCancelCallback,
                                             DownloadCancelAll, DownloadIsLoadingScreenActive};
const MissionCliDownloadProcs *s_procs = &s_realProcs;

void EmptyBuffers(MissionCliTables *t) {
    t->manifestBuffers[0].clear();
    t->manifestBuffers[1].clear();
}

// Both sentinels lie one past the valid range, so "manifestType < MANIFEST_TYPES" tests for a
// tracked download and also guards the index into s_types.
void ForgetDownload(MissionCliTables *t) {
    t->manifestType = MANIFEST_TYPES;
    t->manifestMission = MISSIONS;
    t->manifestValue = 0;
}

// The callback is withdrawn before the downloads are cancelled, so that cancelling cannot reach
// MissionCliManifestDone and count the manifest as finished.
void CancelDownload(MissionCliTables *t) {
    s_procs->cancelCallback(MissionCliManifestDone);
    s_procs->cancelAll();
    ForgetDownload(t);
}

// ---- Mission versions (archive file 5) ----

void ClearMask(MissionVersions &v) {
    memset(v.mask, 0, sizeof(v.mask));
    v.resetTime = TimeGetFileTime();
}

// Does its work once, until MissionCliManifestStop resets the flags. A file that is absent or
// fails a check is replaced by an empty table marked as changed, so the next Save writes a good
// one.
void Load(MissionCliTables *t) {
    MissionVersions &v = t->versions;
    if (v.flags & MISSION_VERSIONS_LOADED)
        return;
    bool accepted = false;
    TArray<uint8_t> bytes;
    if (GcStoreRead(MISSION_VERSIONS_FILE_ID, 0, &bytes) && bytes.Count()) {
        if (HRiff riff = RiffOpen(0, bytes.Count(), bytes.Ptr())) {
            uint32_t headerBytes = 0, maskBytes = 0, versionBytes = 0;
            const uint8_t *header =
                static_cast<const uint8_t *>(RiffChunkLock(riff, CHUNK_HEADER, &headerBytes));
            const void *mask = RiffChunkLock(riff, CHUNK_MASK, &maskBytes);
            const void *versions = RiffChunkLock(riff, CHUNK_VERSIONS, &versionBytes);
            uint32_t count = 0;
            // The header is the 8-byte reset time followed by the 4-byte mission count. The count
            // stays 0 if the size is wrong, which fails the comparison with MISSIONS below.
            if (header && headerBytes == HEADER_BYTES)
                memcpy(&count, header + 8, 4);
            // Everything is checked before the first copy, so a file with one bad chunk leaves no
            // half-filled table. A file written for another number of missions is refused as well.
            if (RiffGetFileType(riff) == MISSION_VERSIONS_FILE_TYPE && count == MISSIONS && mask &&
                maskBytes == MISSION_MASK_BYTES && versions && versionBytes == VERSIONS_BYTES) {
                memcpy(&v.resetTime, header, 8);
                memcpy(v.mask, mask, MISSION_MASK_BYTES);
                memcpy(v.versions, versions, VERSIONS_BYTES);
                accepted = true;
            }
            for (uint32_t id : {CHUNK_HEADER, CHUNK_MASK, CHUNK_VERSIONS})
                RiffChunkUnlock(riff, id);
            HandleClose(HandleToRec(riff));
        }
    }
    if (accepted) {
        v.flags &= ~MISSION_VERSIONS_CHANGED;
        // The seen marks expire 24 hours after the last reset, while the versions read from the
        // file are kept.
        if (TimeGetFileTime() - v.resetTime > MISSION_MASK_RESET_UNITS) {
            ClearMask(v);
            v.flags |= MISSION_VERSIONS_CHANGED;
        }
    } else {
        v = MissionVersions{};
        v.flags = MISSION_VERSIONS_CHANGED;
    }
    v.flags |= MISSION_VERSIONS_LOADED;
}

void Save(MissionCliTables *t) {
    MissionVersions &v = t->versions;
    // Both flags are required: a table that was never loaded must not overwrite the stored file
    // with blanks, and an unchanged one needs no write. Callers can therefore call this freely.
    if ((v.flags & (MISSION_VERSIONS_LOADED | MISSION_VERSIONS_CHANGED)) !=
        (MISSION_VERSIONS_LOADED | MISSION_VERSIONS_CHANGED))
        return;
    v.flags &= ~MISSION_VERSIONS_CHANGED;
    HRiff riff = RiffCreate(MISSION_VERSIONS_FILE_TYPE);
    uint8_t header[HEADER_BYTES];
    uint32_t count = MISSIONS;
    memcpy(header, &v.resetTime, 8);
    memcpy(header + 8, &count, 4);
    struct Chunk {
        uint32_t id;
        const void *data;
        uint32_t bytes;
    };
    for (const Chunk &c : {Chunk{CHUNK_HEADER, header, HEADER_BYTES}, Chunk{CHUNK_MASK, v.mask, MISSION_MASK_BYTES},
                           Chunk{CHUNK_VERSIONS, v.versions, VERSIONS_BYTES}}) {
        TArray<uint8_t> *chunk = RiffChunkBeginWrite(riff, c.id);
        chunk->AddRange(static_cast<const uint8_t *>(c.data), c.bytes);
        RiffChunkEndWrite(riff, c.id);
    }
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));
    GcStoreWrite(MISSION_VERSIONS_FILE_ID, 0, out.Ptr(), out.Count());
}

// One bit per mission, lowest bit first: mission 12 is bit 4 of byte 1. The caller must ensure
// that mission is below MISSIONS.
bool IsSeen(const MissionVersions &v, uint32_t mission) {
    return v.mask[mission / 8] & (1u << (mission % 8));
}

void MarkSeen(MissionCliTables *t, uint32_t mission, uint32_t value) {
    // StartDownload stores the mission of message 413 without a range check, so the bound is
    // enforced here before the arrays are indexed.
    if (mission >= MISSIONS)
        return;
    Load(t);
    MissionVersions &v = t->versions;
    if (IsSeen(v, mission) && v.versions[mission] == value)
        return;
    v.mask[mission / 8] |= uint8_t(1u << (mission % 8));
    v.versions[mission] = value;
    v.flags |= MISSION_VERSIONS_CHANGED;
}

// Sends one request per call: message 155 for the front of the queue, or message 154 with the seen
// mask once the queue is empty. The versions must be loaded first, or the mask sent would not be
// the stored one.
void AskNext(MissionCliTables *t) {
    if (!t->manifestQueue.empty()) {
        uint32_t mission = t->manifestQueue.front();
        t->manifestQueue.pop_front();
        uintptr_t msg[] = {155, mission};
        MissionCliMsgSend(msg, 2);
        return;
    }
    // The mask goes by address in a pointer-sized word of the send record:
    // nothing is cut to 32 bits.
    uintptr_t msg[] = {154, MISSION_MASK_BYTES, reinterpret_cast<uintptr_t>(t->versions.mask)};
    MissionCliMsgSend(msg, 3);
}

// ---- Manifest download ----

void StartDownload(MissionCliTables *t, uint32_t type, uint32_t mission, uint32_t value) {
    MissionCliContext *c = MissionCliContextGet();
    if (c->map == MISSION_MAPS || type >= MANIFEST_TYPES) {
        LogMsgA(2, "Mission message 413 dropped: %s", c->map == MISSION_MAPS ? "no map" : "manifest type");
        return;
    }
    const ManifestType &row = s_types[type];
    // The manifest is dropped here, not put off: its buffers are emptied and nothing is kept to
    // start it later.
    if ((row.flags & FLAG_WAIT_FOR_LOADING_SCREEN) && s_procs->isLoadingScreenActive()) {
        EmptyBuffers(t);
        return;
    }
    // For example, type 0 (priority 3) cancels a running type 3 (priority 1), while type 3
    // arriving during type 1 (priority 2) is discarded. At equal priority the new request goes
    // ahead without a cancel and takes over the tracking fields.
    if (t->manifestType < MANIFEST_TYPES) {
        uint32_t running = s_types[t->manifestType].priority;
        if (row.priority > running) {
            CancelDownload(t);
        } else if (row.priority < running) {
            EmptyBuffers(t);
            return;
        }
    }
    std::vector<uint32_t> files, composites;
    // Buffer 1 holds plain file ids, buffer 0 composite ids that are resolved to files below. A
    // list cut short is only logged; the ids read before the cut are still requested.
    if (!MissionCliManifestDecode(t->manifestBuffers[1].data(), uint32_t(t->manifestBuffers[1].size()), &files) ||
        !MissionCliManifestDecode(t->manifestBuffers[0].data(), uint32_t(t->manifestBuffers[0].size()), &composites))
        LogMsgA(2, "Mission message 413: manifest of mission %u cut short", mission);
    if (type == 0 && c->map == MISSION_MAP_OUTPOST)
        CompositeGetAllFiles(&files);
    if (!composites.empty())
        CompositeGetFiles(uint32_t(composites.size()), composites.data(), &files);
    // Notes which requested files are skill icons, for the broadcast when a type 0 download
    // completes. This finds nothing unless MissionCliBuildSkillIconSet has filled the set
    // beforehand.
    if (type != 2 && c->map == MISSION_MAP_GAME) {
        for (uint32_t id : files) {
            if (t->skillIconSet.count(id))
                t->skillIconFiles.push_back(id);
        }
    }
    // MissionCliManifestDone reads these fields, so they are set before it is registered. With the
    // phase back at none, further 412 data is dropped until a new 414 selects a buffer.
    t->manifestValue = value;
    t->manifestMission = mission;
    t->manifestType = type;
    t->manifestPhase = MANIFEST_PHASE_NONE;
    s_procs->requestFiles(uint32_t(files.size()), files.data(), row.flags);
    if (row.callBack)
        s_procs->callWhenDone(MissionCliManifestDone, row.completed);
    EmptyBuffers(t);
}

}  // namespace

// Appends to out without clearing it. The bytes 03 00, 64 00 00 00, 00, FE 86 01 give three ids:
// 100, then 100 + 0 + 1 = 101, then 101 + 390 + 255 = 746. Bytes after the last counted id are
// ignored.
bool MissionCliManifestDecode(const uint8_t *data, uint32_t bytes, std::vector<uint32_t> *out) {
    if (bytes == 0)
        return true;  // nothing was sent for this buffer
    if (bytes < 2)
        return false;
    uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    if (!count)
        return true;
    uint32_t at = 2;
    auto take = [&](uint32_t n, uint32_t *v) {
        // at never passes bytes, so the unsigned subtraction cannot wrap, whereas at + n could for
        // a large buffer.
        if (bytes - at < n)
            return false;
        *v = 0;
        for (uint32_t i = 0; i < n; ++i)
            *v |= uint32_t(data[at + i]) << (8 * i);
        at += n;
        return true;
    };
    uint32_t id;
    if (!take(4, &id))
        return false;
    out->push_back(id);
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t b, v;
        if (!take(1, &b))
            return false;
        // Steps 1 to 254 fit in the byte itself, stored less one. 254 announces two more bytes for
        // steps 255 to 65790, and 255 announces four bytes with the full step.
        if (b <= 253) {
            id += b + 1;
        } else if (b == 254) {
            if (!take(2, &v))
                return false;
            id += v + 255;
        } else {
            if (!take(4, &v))
                return false;
            id += v;
        }
        out->push_back(id);
    }
    return true;
}

// The count has 16 bits, so ids may hold at most 65535 entries; a longer list would be written
// with a truncated count.
void MissionCliManifestEncode(const std::vector<uint32_t> &ids, std::vector<uint8_t> *out) {
    auto put = [out](uint32_t v, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            out->push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(ids.size()), 2);
    if (ids.empty())
        return;
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        // A repeated id gives step 0 and a descending one wraps around; both take the four-byte
        // form, and the decoder's 32-bit addition wraps back to the right id.
        uint32_t step = ids[i] - ids[i - 1];
        if (step >= 1 && step <= 254) {
            put(step - 1, 1);
        } else if (step >= 255 && step - 255 <= 0xFFFF) {
            put(254, 1);
            put(step - 255, 2);
        } else {
            put(255, 1);
            put(step, 4);
        }
    }
}

// Only the pointer is kept, so the caller's table must outlive its use here.
void MissionCliManifestSetDownloadProcs(const MissionCliDownloadProcs *procs) {
    s_procs = procs ? procs : &s_realProcs;
}

void MissionCliManifestOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    switch (id) {
    case 414: {
        uint32_t phase = r.U32();
        // The phase indexes manifestBuffers, so only 0 and 1 may pass.
        if (phase >= MANIFEST_PHASE_NONE) {
            LogMsgA(2, "Mission message 414 dropped: invalid manifest phase %u", phase);
            return;
        }
        t->manifestPhase = phase;
        t->manifestBuffers[phase].clear();
        return;
    }
    case 412: {
        if (t->manifestPhase == MANIFEST_PHASE_NONE) {
            LogMsgA(2, "Mission message 412 dropped: no manifest phase");
            return;
        }
        uint32_t count = 0;
        const uint8_t *data = r.Blob(BLOB_BYTES, &count);
        std::vector<uint8_t> &buffer = t->manifestBuffers[t->manifestPhase];
        if (buffer.size() + count > MANIFEST_MAX_BYTES) {
            // No count a manifest can hold needs more: the server would have
            // the buffer grow for as long as it sends.
            LogMsgA(2, "Mission message 412 dropped: manifest past %u bytes", MANIFEST_MAX_BYTES);
            return;
        }
        buffer.insert(buffer.end(), data, data + count);
        return;
    }
    case 413: {
        // Separate declarators are evaluated left to right, which keeps the reads in record order.
        // As arguments of one call their order would be unspecified.
        uint32_t type = r.U32(), mission = r.U32(), value = r.U32();
        StartDownload(t, type, mission, value);
        return;
    }
    case 421: {
        // The comparison below needs the stored versions, so they are loaded before the list is
        // read. Saving waits until after the loop, so the whole list costs one write at most.
        Load(t);
        uint32_t n = r.U32();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t mission = r.U32(), value = r.U32();  // the protocol checked the mission
            if (value == t->versions.versions[mission])
                MarkSeen(t, mission, value);
            else
                t->manifestQueue.push_back(mission);
        }
        Save(t);
        AskNext(t);
        return;
    }
    default:
        return;
    }
}

// Type 3 records its mission and asks for the next, which keeps the background chain going. Type 0
// reports with message 143 on every map, but marks the mission and announces icons only on
// MISSION_MAP_GAME. Other types just end the tracking.
void MissionCliManifestDone() {
    MissionCliTables *t = MissionCliTablesGet();
    MissionCliContext *c = MissionCliContextGet();
    if (t->manifestType == 3) {
        MarkSeen(t, t->manifestMission, t->manifestValue);
        Save(t);
        AskNext(t);
    } else if (t->manifestType == 0) {
        if (c->map == MISSION_MAP_GAME) {
            MarkSeen(t, t->manifestMission, t->manifestValue);
            Save(t);
            if (!t->skillIconFiles.empty()) {
                // The message points into skillIconFiles, so the list may be cleared only after
                // the broadcast.
                MissionCliSkillFiles msg = {uint32_t(t->skillIconFiles.size()), t->skillIconFiles.data()};
                FrameBroadcastMsg(UI_MSG_MISSION_SKILL_FILES, &msg, nullptr);
                t->skillIconFiles.clear();
            }
        }
        uintptr_t msg[] = {143};
        MissionCliMsgSend(msg, 1);
    }
    // Comes last because the branches above still need the mission and value of the finished
    // download.
    ForgetDownload(t);
}

void MissionCliManifestStop() {
    MissionCliTables *t = MissionCliTablesGet();
    if (t->manifestType < MANIFEST_TYPES)
        CancelDownload(t);
    // Saving must precede the reset, which discards unsaved marks. The next use then loads the
    // table from the file again.
    Save(t);
    t->versions = MissionVersions{};
}

static void LanguageChanged(uint32_t sendId, uint32_t language) {
    if (language > 10)
        return;
    if (MissionCliIsConnected()) {
        uintptr_t msg[] = {sendId, language};
        MissionCliMsgSend(msg, 2);
    }
    // Done without a connection too: the seen marks are dropped and stored at once, so they are
    // also gone for the next session.
    MissionCliTables *t = MissionCliTablesGet();
    Load(t);
    ClearMask(t->versions);
    t->versions.flags |= MISSION_VERSIONS_CHANGED;
    Save(t);
}

void MissionCliSetTextLanguage(uint32_t language) {
    LanguageChanged(156, language);
}

void MissionCliSetAudioLanguage(uint32_t language) {
    LanguageChanged(157, language);
}

// seen must not be null, as it is always written. A mission out of range gives false and 0; an
// unseen one can still return a stored version, so check both results.
uint32_t MissionCliVersionGet(uint32_t missionId, bool *seen) {
    MissionCliTables *t = MissionCliTablesGet();
    Load(t);
    *seen = missionId < MISSIONS && IsSeen(t->versions, missionId);
    return missionId < MISSIONS ? t->versions.versions[missionId] : 0;
}

void MissionCliBuildSkillIconSet() {
    MissionCliTables *t = MissionCliTablesGet();
    if (!t->skillIconSet.empty())
        return;
    for (uint32_t s = 0; s < SKILLS; ++s) {
        const ConstSkill &skill = ConstSkillGet(s);
        for (uint32_t id : {skill.iconFileId, skill.iconFileIdAlt}) {
            // A file id of 0 is skipped as no icon, so it can never match a manifest entry.
            if (id)
                t->skillIconSet.insert(id);
        }
    }
}

void MissionCliVersionCheck() {
    MissionCliTables *t = MissionCliTablesGet();
    // AskNext may send the mask straight from the table, so the table has to be loaded first.
    Load(t);
    AskNext(t);
}
