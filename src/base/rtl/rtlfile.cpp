/*
 * Gives one handle-based interface to files stored in an archive and to standalone files on disk.
 * A path is first tried as an encoded archive id, which goes to the default archive; otherwise it
 * is resolved to a full path and opened from the operating system. Both kinds end up in a
 * CFileObj, and later calls branch on which of its two pointers is set. The default archive is
 * shared state that must be set before files are opened by id or by encoded path. Each lock must
 * be matched by an unlock before the object is destroyed.
 */
#include "base/rtl/rtlfile.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlstr.h"

namespace {

// Archive and file handles share this key, so a lookup by key does not tell them apart; GetArchive
// therefore also asserts that m_archive is set.
constexpr uint32_t FILE_KEY = HandleKey("file");

// Exactly one of m_archive and m_standalone is set, and the destructor asserts it. The object
// holds one reference on whichever it has.
class CFileObj : public CHandleObject {
public:
    ~CFileObj() override;
    CExeArchiveObj *m_archive = nullptr;
    CExeStandaloneObj *m_standalone = nullptr;
    uint32_t m_fileId = 0;
    uint32_t m_stream = 0;
    uint32_t m_flags = 0;
    ExeFileRec *m_opened = nullptr;
    // Raised by FileLock and lowered by FileUnlock; it must be back at zero on destruction.
    int32_t m_lockCount = 0;
    bool m_isArchive = false;  // an HArchive record
};

// A plain pointer that holds no reference; the destructor of the object it names clears it, so it
// does not dangle.
std::atomic<CFileObj *> s_default{nullptr};

bool PropIsDefault() {
    return PropContextGet() == nullptr;
}

CFileObj::~CFileObj() {
    ASSERT(!m_lockCount);
    if (s_default.load() == this) {
        ASSERT(PropIsDefault());
        s_default.store(nullptr);
    }
    ASSERT((m_archive != nullptr) != (m_standalone != nullptr));
    if (m_archive) {
        // The opened stream is closed before the archive it belongs to is released.
        ExeFileClose(&m_opened);
        ExeFileReleaseArchive(m_archive);
    } else {
        ExeFileReleaseStandalone(m_standalone);
    }
}

CFileObj *GetFile(HFile file) {
    CFileObj *obj = HandleGetObjectT<CFileObj>(file, FILE_KEY);
    ASSERT(obj);
    return obj;
}

// The archive of an HArchive, or the default one for a null handle.
CFileObj *GetArchive(HArchive archive) {
    // The result is null when no default is set, so callers must check it.
    if (!archive)
        return s_default.load();
    CFileObj *obj = HandleGetObjectT<CFileObj>(archive, FILE_KEY);
    ASSERT(obj);
    ASSERT(obj->m_archive);
    return obj;
}

HFile MakeFile(CFileObj *obj) {
    return HandleFromRec<HFile>(HandleCreate(obj, "HFile", FILE_KEY, nullptr, nullptr));
}

void SetError(uint32_t *error, uint32_t code) {
    if (error)
        *error = code;
}

}  // namespace

// Packs an id into two characters that are both at least 0x100, which keeps them apart from ASCII
// path text. The id minus one is split in base 0xFF00: id 1 gives 0x100, 0x100 and id 0xFF01 gives
// 0x100, 0x101.
void BuildArchiveFilePath(uint32_t fileId, char16_t out[3]) {
    ASSERT(fileId);
    ASSERT(out);
    out[0] = char16_t(0x100 + (fileId - 1) % 0xFF00);
    out[1] = char16_t(0x100 + (fileId - 1) / 0xFF00);
    out[2] = 0;
}

// Stream 0 adds nothing, so its path equals the plain file path. For others only the low 8 bits of
// the stream id are kept.
void BuildArchiveStreamPath(uint32_t fileId, uint32_t streamId, char16_t out[4]) {
    BuildArchiveFilePath(fileId, out);
    if (streamId) {
        out[2] = char16_t(0x100 + (streamId & 0xFF));
        out[3] = 0;
    }
}

// Reverses the two builders and returns 0 for anything else, which callers take to mean an
// ordinary path. 0 is free for this because file ids start at 1.
uint32_t ExtractArchiveFileId(const char16_t *data, uint32_t *streamId) {
    ASSERT(data);
    if (streamId)
        *streamId = 0;
    // The test stops at the first low character, so an empty string is not read past its
    // terminator.
    if (data[0] < 0x100 || data[1] < 0x100)
        return 0;
    // A third character must also be at least 0x100 and be the last one; data[3] is read only when
    // data[2] is not the terminator.
    if (data[2] && (data[2] < 0x100 || data[3]))
        return 0;
    if (streamId && data[2])
        *streamId = data[2] & 0xFF;
    // The constant undoes both 0x100 offsets and the minus one: 0x100 * 0xFF00 + 0x100 - 1 =
    // 0xFF00FF. For 0x100, 0x100 the result is 1.
    return uint32_t(data[0]) + uint32_t(data[1]) * 0xFF00u - 0xFF00FFu;
}

std::u16string FileNameOrIdString(const char16_t *path) {
    ASSERT(path);
    if (const uint32_t id = ExtractArchiveFileId(path, nullptr)) {
        char text[16];
        // The width of 8 includes the "0x", so id 1 prints as 0x000001; the longest result, ten
        // characters, fits the buffer.
        snprintf(text, sizeof text, "%#08x", id);
        return std::u16string(text, text + strlen(text));
    }
    return path;
}

HArchive ArchiveOpen(const char16_t *path, uint32_t flags, uint32_t *error, ExeFileProgressProc progress,
                     void *progressValue) {
    ASSERT(path);
    // An archive has to be a file on disk, so an encoded id is refused.
    if (ExtractArchiveFileId(path, nullptr)) {
        SetError(error, FILE_ERROR_ARGUMENT);
        return nullptr;
    }
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH);
        return nullptr;
    }
    uint32_t err = 0;
    CExeArchiveObj *archive = ExeFileOpenArchive(full, flags, &err, progress, progressValue);
    SetError(error, err);
    if (!archive)
        return nullptr;
    auto *obj = new CFileObj;
    obj->m_archive = archive;
    obj->m_flags = flags;
    obj->m_isArchive = true;
    return HandleFromRec<HArchive>(HandleCreate(obj, "HArchive", FILE_KEY, nullptr, nullptr));
}

// Null clears the default. No reference is taken, so the archive stays the default only until its
// handle object is destroyed.
void ArchiveSetDefault(HArchive archive) {
    ASSERT(PropIsDefault());
    s_default.store(archive ? GetArchive(archive) : nullptr);
}

HArchive ArchiveGetDefault() {
    return nullptr;  // a null HArchive names the default archive everywhere
}

void ArchiveSetAutoCommit(HArchive archive, bool autoCommit) {
    if (CFileObj *obj = GetArchive(archive))
        ExeFileSetAutoCommit(obj->m_archive, autoCommit);
}

void ArchiveClose(HArchive archive) {
    HandleCloseSafe(HandleToRec(archive));
}

CExeArchiveObj *FileGetArchiveObject(HArchive archive) {
    CFileObj *obj = GetArchive(archive);
    return obj ? obj->m_archive : nullptr;
}

HFile FileOpenInArchive(HArchive archive, uint32_t fileId, uint32_t streamId, uint32_t flags, uint32_t *error) {
    CFileObj *source = GetArchive(archive);
    if (!fileId || !source) {
        SetError(error, FILE_ERROR_ARGUMENT);
        return nullptr;
    }
    ASSERT(source->m_archive);
    // Only the read and write bits are compared: asking to write through an archive opened just
    // for reading asserts.
    ASSERT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags));
    auto *obj = new CFileObj;
    obj->m_archive = source->m_archive;
    // Pairs with the release in the destructor, so it must come before the failure path below,
    // which deletes the object.
    ExeFileAddRefArchive(obj->m_archive);
    obj->m_fileId = fileId;
    obj->m_stream = streamId;
    obj->m_flags = flags;
    if (!ExeFileOpen(obj->m_archive, fileId, streamId, flags, &obj->m_opened)) {
        delete obj;
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    SetError(error, FILE_SUCCESS);
    return MakeFile(obj);
}

HFile FileOpenById(uint32_t fileId, uint32_t flags, uint32_t *error) {
    if (!s_default.load()) {
        SetError(error, FILE_ERROR_ARGUMENT);
        return nullptr;
    }
    return FileOpenInArchive(nullptr, fileId, 0, flags, error);
}

HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error) {
    ASSERT(path);
    // Set by the extraction even when it fails, and used only for an encoded path.
    uint32_t streamId;
    if (uint32_t fileId = ExtractArchiveFileId(path, &streamId)) {
        if (!s_default.load()) {
            SetError(error, FILE_ERROR_ARGUMENT);
            return nullptr;
        }
        return FileOpenInArchive(nullptr, fileId, streamId, flags, error);
    }
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH);
        return nullptr;
    }
    uint32_t err = 0;
    CExeStandaloneObj *file = ExeFileOpenStandalone(full, flags, &err);
    SetError(error, err);
    if (!file)
        return nullptr;
    auto *obj = new CFileObj;
    obj->m_standalone = file;
    obj->m_flags = flags;
    return MakeFile(obj);
}

void FileClose(HFile file) {
    HandleCloseSafe(HandleToRec(file));
}

bool FileIsReady(HFile file) {
    CFileObj *obj = GetFile(file);
    ASSERT(obj->m_flags & FILE_OPEN_READ);
    if (obj->m_standalone)
        return ExeFileStandaloneIsReady(obj->m_standalone);
    // With no opened stream there is nothing to wait for, so the file counts as ready.
    return !obj->m_opened || ExeFileIsReady(obj->m_opened);
}

const void *FileLock(HFile file, uint32_t *bytes) {
    CFileObj *obj = GetFile(file);
    ASSERT(bytes);
    ASSERT(obj->m_flags & FILE_OPEN_READ);
    if (obj->m_standalone) {
        ++obj->m_lockCount;
        return ExeFileStandaloneLock(obj->m_standalone, bytes);
    }
    ASSERT(obj->m_opened);  // the stream existed at open
    ++obj->m_lockCount;
    return ExeFileLock(obj->m_opened, bytes);
}

// Takes a lock through FileLock, so it too must be balanced by a FileUnlock. The raw byte count
// stays local; the caller's count comes from the text step.
const char16_t *FileLockText(HFile file, uint32_t *bytes) {
    uint32_t raw;
    const void *data = FileLock(file, &raw);
    return ExeFileLockText(data, raw, bytes);
}

void FileUnlock(HFile file, const void *data) {
    CFileObj *obj = GetFile(file);
    ASSERT(obj->m_flags & FILE_OPEN_READ);
    ASSERT(obj->m_lockCount > 0);
    --obj->m_lockCount;
    ExeFileUnlock(data);
}

bool FileWrite(HFile file, const void *buffer, uint32_t bytes) {
    CFileObj *obj = GetFile(file);
    ASSERT(obj->m_flags & FILE_OPEN_WRITE);
    ASSERT(buffer || !bytes);
    if (obj->m_standalone) {
        // The truncate choice made at open is passed along with each write. This branch returns
        // true in every case; only an archive write can return false.
        ExeFileStandaloneWrite(obj->m_standalone, buffer, bytes, (obj->m_flags & FILE_OPEN_TRUNCATE) != 0);
        return true;
    }
    ASSERT(obj->m_fileId);
    // The opened record is passed by address, so the write can replace it.
    return ExeFileWrite(obj->m_archive, obj->m_fileId, obj->m_stream, buffer, bytes, 0, &obj->m_opened);
}

// A file inside an archive reports the time of the archive, not one of its own.
uint64_t FileGetWriteTime(HFile file) {
    CFileObj *obj = GetFile(file);
    return obj->m_standalone ? ExeFileGetTime(obj->m_standalone) : ExeFileGetArchiveTime(obj->m_archive);
}

bool FileExists(HArchive archive, uint32_t fileId, uint32_t streamId) {
    ASSERT(fileId);
    CFileObj *obj = GetArchive(archive);
    return obj && fileId && ExeFileExists(obj->m_archive, fileId, streamId);
}

// Accepts only encoded id paths; an ordinary disk path gives id 0 and asserts.
bool FileExistsPath(HArchive archive, const char16_t *path) {
    uint32_t streamId;
    uint32_t fileId = ExtractArchiveFileId(path, &streamId);
    ASSERT(fileId);
    return FileExists(archive, fileId, streamId);
}

bool FileDelete(HArchive archive, uint32_t fileId) {
    CFileObj *obj = GetArchive(archive);
    return obj && ExeFileDelete(obj->m_archive, fileId);
}

bool FileDeletePath(const char16_t *path, uint32_t *error) {
    ASSERT(path);
    // The stream part is ignored, so a path naming one stream deletes by file id alone.
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        CFileObj *obj = s_default.load();
        if (!obj) {
            SetError(error, FILE_ERROR_ARGUMENT);
            return false;
        }
        bool ok = ExeFileDelete(obj->m_archive, fileId);
        SetError(error, ok ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return ok;
    }
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH);
        return false;
    }
    return ExeFileDeleteOs(full, error);
}

bool FileGetLinkRange(HArchive archive, uint32_t fileId, uint32_t *lowest, uint32_t *highest) {
    ASSERT(lowest);
    ASSERT(highest);
    *lowest = 0;
    *highest = 0;
    // Both outputs are already zero here, so a caller without an archive gets false and the range
    // 0 to 0.
    CFileObj *obj = GetArchive(archive);
    return obj && ExeFileGetLinkRange(obj->m_archive, fileId, lowest, highest);
}

void RtlSetCrashing() {
    MemSetCrashing();
}
