// Temporary: the collision stream's opener and readers, enough for the
// overlay tests until the collision module takes their place.
#include "engine/model/mdlint.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"

namespace {

constexpr uint32_t COLLISION_STREAM = 11;
constexpr uint8_t COLLISION_FILE_TYPE = 2;

// Runs read on the open stream, or not at all if the file is null, is of another type or does not
// open as a stream. The stream is closed before the bytes under it are unlocked, so read must not
// keep the handle. The file stays open and remains the caller's to close.
template <class Read>
void WithStream(HFile file, Read read) {
    if (!file)
        return;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    if (data && RiffGetType(bytes, data) == COLLISION_FILE_TYPE) {
        if (HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data)) {
            read(riff);
            HandleClose(HandleToRec(riff));
        }
    }
    FileUnlock(file, data);
}

// The chunk's count and records when its version matches and they fit.
const uint8_t *Records(HRiff riff, uint32_t id, uint32_t version, uint32_t recordBytes, uint32_t *count) {
    uint32_t bytes = 0;
    const auto *c = static_cast<const uint8_t *>(RiffChunkLock(riff, id, &bytes));
    if (c)
        RiffChunkUnlock(riff, id);  // the bytes stay while the stream is open
    *count = 0;
    // The test for 8 bytes comes first so that the count can be read and bytes - 8 below cannot
    // wrap.
    if (!c || bytes < 8 || MdlRead32(c) != version)
        return nullptr;
    const uint32_t n = MdlRead32(c + 4);
    // The product is taken in 64 bits: 0x10000000 records of 16 bytes would wrap to 0 in 32 bits
    // and pass as fitting.
    if (uint64_t(n) * recordBytes > bytes - 8)
        return nullptr;
    *count = n;
    return c + 8;
}

}  // namespace

// A name that yields an archive id is opened from the archive's collision stream, and one that
// yields 0 is opened as an ordinary path. A failure is logged and returns null; a file returned is
// for the caller to close.
HFile ModelOpenCollisionFile(const char16_t *fileName, uint32_t *error) {
    uint32_t e = 0;
    const uint32_t id = ExtractArchiveFileId(fileName, nullptr);
    HFile file = id ? FileOpenInArchive(nullptr, id, COLLISION_STREAM, FILE_OPEN_READ, &e)
                    : FileOpen(fileName, FILE_OPEN_READ, &e);
    if (!file)
        LogMsgA(2, "Model: collision data for model file '%S' could not be opened (%u)",
                MdlPrintableName(fileName).c_str(), e);
    if (error)
        *error = e;
    return file;
}

void ModelReadCollisionFile(HFile file, uint32_t *skelClassFlags, uint32_t *geomClassFlags,
                            TArray<ModelCollisionRecord> *records, TArray<ModelCollisionCylinder> *cylinders) {
    // Outputs are touched only once the stream is open, so a caller that wants defaults for a
    // missing file must set them itself. Each output may be null.
    WithStream(file, [&](HRiff riff) {
        if (skelClassFlags)
            *skelClassFlags = 0;
        if (geomClassFlags)
            *geomClassFlags = 0;
        uint32_t bytes = 0;
        const auto *c = static_cast<const uint8_t *>(RiffChunkLock(riff, 4012, &bytes));
        if (c)
            RiffChunkUnlock(riff, 4012);
        // In the chunk the geometry's flags come first, at byte 4, and the skeleton's follow at
        // byte 8, the reverse of the parameter order.
        if (c && bytes >= 12 && MdlRead32(c) == 1) {
            if (skelClassFlags)
                *skelClassFlags = MdlRead32(c + 8);
            if (geomClassFlags)
                *geomClassFlags = MdlRead32(c + 4);
        }
        uint32_t n = 0;
        if (records)
            if (const uint8_t *r = Records(riff, 4004, 2, 16, &n))
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t *p = r + 16 * size_t(i);
                    // A record is four single bytes followed by three floats, 16 bytes in all.
                    // Records are appended to what the array already holds.
                    records->Add({p[0], p[1], p[2], p[3], MdlReadF32(p + 4), MdlReadF32(p + 8), MdlReadF32(p + 12)});
                }
        if (cylinders)
            if (const uint8_t *r = Records(riff, 4007, 1, 16, &n))
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t *p = r + 16 * size_t(i);
                    cylinders->Add({MdlReadF32(p), MdlReadF32(p + 4), MdlReadF32(p + 8), MdlRead32(p + 12)});
                }
    });
}

uint32_t ModelCollisionGroupFlags(uint32_t kind) {
    static constexpr uint32_t s_flags[5] = {0xC, 0xD, 0xE, 0x4, 0x8};
    // Kinds outside the table give 0.
    return kind < 5 ? s_flags[kind] : 0;
}

// All three arrays are required. Entry i of flags and of planeCounts describe the same group,
// while planes is one flat run: a group's planes start at the sum of the counts before it.
void ModelReadCollisionGroups(HFile file, TArray<uint32_t> *flags, TArray<uint32_t> *planeCounts,
                              TArray<ModelCollisionPlane> *planes) {
    WithStream(file, [&](HRiff riff) {
        uint32_t bytes = 0;
        const auto *c = static_cast<const uint8_t *>(RiffChunkLock(riff, 4011, &bytes));
        if (c)
            RiffChunkUnlock(riff, 4011);
        if (!c || bytes < 8 || MdlRead32(c) != 1)
            return;
        const uint8_t *at = c + 8, *end = c + bytes;
        // Groups vary in length, so they are walked in order, and the walk ends early when no
        // whole group header is left.
        for (uint32_t g = MdlRead32(c + 4); g && end - at >= 8; --g) {
            const uint32_t kind = MdlRead32(at), n = MdlRead32(at + 4);
            // The planes must fit in what follows the group header: with 40 bytes left, 32 remain,
            // so n may be at most 2. On a failure the groups already added stay.
            if (kind > 4 || uint64_t(n) * 16 > uint64_t(end - at - 8))
                break;
            flags->Add(ModelCollisionGroupFlags(kind));
            planeCounts->Add(n);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t *p = at + 8 + 16 * size_t(i);
                planes->Add({MdlReadF32(p), MdlReadF32(p + 4), MdlReadF32(p + 8), MdlReadF32(p + 12)});
            }
            at += 8 + 16 * size_t(n);
        }
    });
}
