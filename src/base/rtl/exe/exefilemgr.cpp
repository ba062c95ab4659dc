/*
 * Keeps one reference-counted object per open OS file, either an archive of numbered streams or a
 * stand-alone file, and moves contents through buffers read and written asynchronously. One
 * manager lock guards the path table, the reference counts, the buffers and the bytes in flight.
 * Requests reach the I/O layer through StartOp; completions return through NotifyProc, which
 * settles the buffer and drops the operation's references. The ExeArchive calls manage archive
 * layout and do their I/O through the Proc callbacks. Readers open, lock, use and unlock; locking
 * waits for the read and unpacks compressed data. Throttling and waiting drop the manager lock, so
 * state found earlier may have changed afterwards.
 */
#include "base/rtl/exe/exefilemgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/compress/cmpapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/exefile.h"
#include "base/os/exe/exefileq.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlstr.h"

namespace {

constexpr uint32_t OP_READY = 0;
constexpr uint32_t OP_READING = 1;
constexpr uint32_t OP_WRITING = 2;
constexpr uint32_t KIND_STANDALONE = 0;
constexpr uint32_t KIND_ARCHIVE = 1;
// 0x4000000 is 64 MiB, the limit on bytes in flight while ExeFileCopyArchive runs.
constexpr uint64_t COPY_THROTTLE = 0x4000000;
constexpr uint8_t COPY_CANCEL_LINK = 4;  // while marking: the destination's set is newer

CRITICAL_SECTION &Lock() {
    // Allocated on first use and never freed, so the lock can still be taken while static objects
    // are being destroyed at exit.
    static CRITICAL_SECTION *s_lock = CritSectInit(new (MEMALLOC(sizeof(CRITICAL_SECTION))) CRITICAL_SECTION);
    return *s_lock;
}

struct MgrLock {
    MgrLock() { CritSectEnter(&Lock()); }
    ~MgrLock() { CritSectLeave(&Lock()); }
};

// Sum of opBytes over the operations under way: StartOp adds, NotifyProc subtracts. The immediate
// reads and writes of ProcReadNow and ProcWriteNow are not counted.
uint64_t s_bytesInFlight;
// Zero means no limit.
uint64_t s_throttle;

// Everything an operation can belong to; counted under the manager lock.
class CMgrRef {
public:
    virtual ~CMgrRef() = default;
    // Starts at one, the creator's reference. The count is a plain integer, so it may change only
    // under the manager lock.
    int32_t m_refCount = 1;
};

void AddRef(CMgrRef *ref) {
    ++ref->m_refCount;
}

// The delete can cascade: the last reference to a record destroys it, which releases its archive,
// which may close the OS file. A caller must not touch the object afterwards unless it holds
// another reference.
void Release(CMgrRef *ref) {
    ASSERT(ref->m_refCount > 0);
    if (!--ref->m_refCount)
        delete ref;
}

}  // namespace

// ------------------------------------------------------------------ buffers

struct CFileBuffer {
    // The header and its data are one allocation, and callers only ever see the data pointer.
    // References are held by the record or file that shows the buffer, by a running operation, and
    // by all locks together as one.
    int32_t refCount;
    bool corrupt;
    // CRC expected from the read under way, checked by NotifyProc and then cleared. Zero means
    // there is nothing to check.
    uint32_t m_crc;
    // Size of the trailer at the end of the data; it is included in m_totalBytes.
    uint32_t extraBytes;
    uint32_t m_ioId;
    uint32_t m_lockCount;
    // Size of the running request, kept apart from m_totalBytes because the two can differ:
    // growing a stand-alone file from 100 to 250 bytes writes just the first 100 bytes of a
    // 250-byte buffer.
    uint32_t opBytes;
    // Set only while an operation runs, and counted: it keeps the record or file object alive
    // until the completion.
    CMgrRef *owner;
    class CExeOsObj *opObject;
    // Usable bytes, which can be fewer than were allocated: PutCompressedTrailer lowers it to the
    // packed size, and corruption sets it to zero.
    uint32_t m_totalBytes;
    uint32_t m_op;
    uint32_t pad;
    uint8_t *Data() { return reinterpret_cast<uint8_t *>(this + 1); }
};
static_assert(sizeof(CFileBuffer) % 8 == 0, "data follows the header aligned");

namespace {

CFileBuffer *NewBuffer(uint32_t bytes) {
    auto *b = static_cast<CFileBuffer *>(MEMALLOCZ(sizeof(CFileBuffer) + size_t(bytes) + 2));
    b->refCount = 1;
    b->m_totalBytes = bytes;
    return b;  // data is followed by two zero bytes
}

// For a buffer the caller fills whole at once: only the record and the two
// closing zero bytes are cleared, not the data it is about to overwrite.
CFileBuffer *NewFilledBuffer(const void *data, uint32_t bytes, uint32_t room) {
    auto *b = static_cast<CFileBuffer *>(MEMALLOC(sizeof(CFileBuffer) + size_t(room) + 2));
    memset(static_cast<void *>(b), 0, sizeof(CFileBuffer));
    b->refCount = 1;
    b->m_totalBytes = room;
    if (bytes)
        memcpy(b->Data(), data, bytes);
    b->Data()[room] = 0;
    b->Data()[room + 1] = 0;
    return b;
}

// Works only for the exact pointer Data() returned; a pointer into the middle of the data would
// yield a false header.
CFileBuffer *BufferFromData(const void *data) {
    return reinterpret_cast<CFileBuffer *>(const_cast<uint8_t *>(static_cast<const uint8_t *>(data))) - 1;
}

void AddRefBuffer(CFileBuffer *b) {
    ++b->refCount;
}

void ReleaseBuffer(CFileBuffer *b) {
    if (b && !--b->refCount) {
        ASSERT(b->m_op == OP_READY);
        MemFree(b);
    }
}

// Only the first lock takes a reference and only the last unlock drops it, so a locked buffer
// outlives its replacement in the record or file that showed it.
void LockBuffer(CFileBuffer *b) {
    if (!b->m_lockCount++)
        AddRefBuffer(b);
}

void UnlockBuffer(CFileBuffer *b) {
    ASSERT(b->m_lockCount);
    if (!--b->m_lockCount)
        ReleaseBuffer(b);
}

// Waits until the bytes in flight fall below the limit. The lock is dropped for each sleep because
// NotifyProc needs it to lower the count. The test comes before the request and ignores its size,
// so one request may still carry the total past the limit.
void Throttle() {
    for (int round = 0; s_throttle && s_bytesInFlight >= s_throttle; ++round) {
        CritSectLeave(&Lock());
        ExeFileTaskSleep(round ? 1 : 0);
        CritSectEnter(&Lock());
    }
}

void NotifyProc(CExeFile *file, uint32_t code, ExeFileNotifyRec *rec, void **value);

}  // namespace

// ------------------------------------------------------------------ OS file objects

class CExeOsObj : public CMgrRef {
public:
    ~CExeOsObj() override;
    virtual void Notify(uint32_t code, uint32_t result) = 0;

    char16_t *m_path = nullptr;
    CExeFile *m_conn = nullptr;
    uint32_t m_openError = 0;
    uint32_t m_kind = KIND_STANDALONE;
    uint64_t m_sizeAtOpen = 0;
    uint64_t m_writeTime = 0;
    // Flushes and barriers awaiting completion; reads and writes of buffers are counted in
    // m_opsInFlight instead.
    uint32_t m_ioCount = 0;
    uint32_t m_opsInFlight = 0;
};

namespace {

TArray<CExeOsObj *> &Table() {
    static TArray<CExeOsObj *> *s_table = new (MEMALLOC(sizeof(TArray<CExeOsObj *>))) TArray<CExeOsObj *>(16);
    return *s_table;
}

// Paths are compared as the file system does: case matters here.
CExeOsObj *FindObj(const char16_t *path) {
    TArray<CExeOsObj *> &t = Table();
    // The match is on the exact text with no normalising, so two spellings of one path give two
    // separate objects.
    for (uint32_t i = 0; i < t.Count(); ++i)
        if (!StrCmp(t[i]->m_path, path))
            return t[i];
    return nullptr;
}

void Register(CExeOsObj *obj, const char16_t *path) {
    obj->m_path = StrDup(path);
    Table().Add(obj);
}

// Starts one asynchronous transfer and takes a reference on the buffer and on the owner;
// NotifyProc releases both. The object pointer itself is not counted, so the owner must be the
// object or a record that holds a reference to it. A buffer carries one operation at a time.
void StartOp(CFileBuffer *b, CExeOsObj *obj, CMgrRef *owner, bool read, uint64_t offset, uint32_t bytes) {
    ASSERT(b->m_op == OP_READY);
    if (read)
        ASSERT(b->m_totalBytes == bytes);
    else
        ASSERT(bytes <= b->m_totalBytes && !b->m_crc);
    AddRefBuffer(b);
    AddRef(owner);
    b->owner = owner;
    b->opObject = obj;
    b->opBytes = bytes;
    s_bytesInFlight += bytes;
    ++obj->m_opsInFlight;
    b->corrupt = false;
    b->m_ioId = read ? ExeIoFileRead(obj->m_conn, offset, b->Data(), bytes, EXE_FILE_IO_NOTIFY, b)
                     : ExeIoFileWrite(obj->m_conn, offset, b->Data(), bytes, EXE_FILE_IO_NOTIFY, b);
    ASSERT(b->m_ioId);
    // Setting the state after the request has started relies on the caller holding the manager
    // lock: NotifyProc cannot get in to look at m_op before this line has run.
    b->m_op = read ? OP_READING : OP_WRITING;
}

// Waits (without the lock) while the buffer is being read.
void WaitRead(CFileBuffer *b) {
    // The caller must have locked the buffer, or it could be freed while the manager lock is open.
    // Holding that lock through the wait would block NotifyProc, the one place that ends
    // OP_READING. The state is tested again after each wait, so it decides, not the wait's return.
    while (b->m_op == OP_READING) {
        // Copied while the lock is held, since NotifyProc sets m_ioId to zero.
        uint32_t id = b->m_ioId;
        CritSectLeave(&Lock());
        ExeFileTaskWait(id, 0xFFFFFFFF);
        CritSectEnter(&Lock());
    }
}

}  // namespace

// The table holds no reference, so the object must take itself out before it goes. One whose open
// failed was never registered, and the loop then finds nothing.
CExeOsObj::~CExeOsObj() {
    TArray<CExeOsObj *> &t = Table();
    for (uint32_t i = 0; i < t.Count(); ++i) {
        if (t[i] == this) {
            t.Delete(i);
            break;
        }
    }
    MemFree(m_path);
}

// ------------------------------------------------------------------ archives

struct ExeFileRec : public CMgrRef {
    ~ExeFileRec() override;
    // True while the archive's record list contains this record. ProcFreed clears it when the
    // stream is gone, although holders may still keep the record.
    bool m_set = false;
    uint32_t uniqueStreamId = 0;
    // Counted: an archive cannot be destroyed while a record of it is left.
    CExeArchiveObj *archive = nullptr;
    uint32_t fileId = 0;
    uint32_t streamId = 0;
    // ExeFileLock and WriteStored swap in other buffers, so this must be read again whenever the
    // manager lock has been dropped.
    CFileBuffer *buffer = nullptr;
};

// The record list does not own its records: adding and removing leave the reference counts alone,
// and each record removes itself when destroyed. Lookup by stream index finds only records whose
// stream still exists.
class CExeArchiveObj : public CExeOsObj {
public:
    ~CExeArchiveObj() override;
    void Notify(uint32_t code, uint32_t result) override;
    ExeFileRec *FindRec(uint32_t uid) const {
        for (uint32_t i = 0; i < m_records.Count(); ++i)
            if (m_records[i]->uniqueStreamId == uid)
                return m_records[i];
        return nullptr;
    }
    void AddRec(ExeFileRec *rec) {
        ASSERT(!rec->m_set);
        m_records.Add(rec);
        rec->m_set = true;
    }
    void RemoveRec(ExeFileRec *rec) {
        for (uint32_t i = 0; i < m_records.Count(); ++i) {
            if (m_records[i] == rec) {
                m_records.Delete(i);
                break;
            }
        }
        rec->m_set = false;
    }

    // Names the record whose stream is being read or written, for the length of that one
    // ExeArchive call. Through it ProcReadStream and ProcWrite learn which buffer a bare data
    // pointer belongs to.
    ExeFileRec *m_activeFile = nullptr;
    ExeArchive *m_archiveMgr = nullptr;
    bool m_writable = false;
    bool m_modified = false;
    bool m_autoCommit = true;
    TArray<ExeFileRec *> m_records{32};
};

// The record leaves the list before the archive is released, because that release may destroy the
// archive and the list with it.
ExeFileRec::~ExeFileRec() {
    if (m_set)
        archive->RemoveRec(this);
    ReleaseBuffer(buffer);
    if (archive)
        Release(archive);
}

CExeArchiveObj::~CExeArchiveObj() {
    if (m_records.Count()) {
        char text[4096];
        uint32_t used = 0;
        // A line takes at most 27 characters, two values of eight hex digits included, so stopping
        // when fewer than 32 bytes are left means no line is cut short.
        for (uint32_t i = 0; i < m_records.Count() && used + 32 < sizeof(text); ++i)
            used += uint32_t(snprintf(text + used, sizeof(text) - used, "File 0x%x:0x%x\n", m_records[i]->fileId,
                                      m_records[i]->streamId));
        text[used] = 0;
        ErrReportAddSection("Open files", text);
    }
    ASSERTMSG(!m_records.Count(), "!m_hashTable.Head()");
    if (m_archiveMgr) {
        uint64_t end = ExeArchiveClose(m_archiveMgr);
        // A modified archive loses the free space past its last extent.
        if (m_conn)
            ExeIoFileClose(m_conn, m_modified ? end : IO_FILE_DONT_TRUNCATE);
    } else if (m_conn) {
        // The archive could not be opened as one, so the file keeps the length it has.
        ExeIoFileClose(m_conn, IO_FILE_DONT_TRUNCATE);
    }
}

void CExeArchiveObj::Notify(uint32_t code, uint32_t result) {
    if (code == NOTIFY_FILE_READ || !m_archiveMgr)
        return;  // a failed read spoils that stream only
    // The archive code is told first, while the reference taken by ProcFlush or ProcBarrier still
    // holds this object.
    ExeArchiveNotify(m_archiveMgr, code, result);
    if (code == NOTIFY_FILE_FLUSH || code == NOTIFY_FILE_BARRIER) {
        ASSERT(m_ioCount);
        --m_ioCount;
        Release(this);  // may be the last reference
    }
}

namespace {

bool ProcReadNow(void *value, uint64_t offset, void *buffer, uint32_t bytes) {
    return ExeIoFileReadNow(static_cast<CExeArchiveObj *>(value)->m_conn, offset, buffer, bytes);
}

// Starts the read that OpenLocked asked for, straight into the record's buffer. The record owns
// the operation, so closing the stream early does not free the memory being filled.
void ProcReadStream(void *value, uint64_t offset, void *buffer, uint32_t bytes) {
    auto *archive = static_cast<CExeArchiveObj *>(value);
    ASSERT(archive->m_activeFile && (archive->m_activeFile->buffer->Data() == buffer));
    StartOp(archive->m_activeFile->buffer, archive, archive->m_activeFile, true, offset, bytes);
}

// Data of the active record is written from its own buffer, which the operation keeps alive.
// Anything else is copied first, so the caller's memory need only last for this call; the archive
// itself then owns the operation.
void ProcWrite(void *value, uint64_t offset, const void *buffer, uint32_t bytes) {
    auto *archive = static_cast<CExeArchiveObj *>(value);
    if (archive->m_activeFile && archive->m_activeFile->buffer->Data() == buffer) {
        StartOp(archive->m_activeFile->buffer, archive, archive->m_activeFile, false, offset, bytes);
        return;
    }
    CFileBuffer *copy = NewBuffer(bytes);
    memcpy(copy->Data(), buffer, bytes);
    StartOp(copy, archive, archive, false, offset, bytes);
    ReleaseBuffer(copy);  // the operation keeps it alive
}

bool ProcWriteNow(void *value, uint64_t offset, const void *buffer, uint32_t bytes) {
    return ExeIoFileWriteNow(static_cast<CExeArchiveObj *>(value)->m_conn, offset, buffer, bytes);
}

// The count and the reference are both undone in CExeArchiveObj::Notify when the completion
// arrives; a change to one side needs the same change on the other.
void ProcFlush(void *value) {
    auto *archive = static_cast<CExeArchiveObj *>(value);
    ++archive->m_ioCount;
    AddRef(archive);
    ExeIoFileFlush(archive->m_conn, IO_FILE_DONT_TRUNCATE, true, nullptr);
}

void ProcBarrier(void *value) {
    auto *archive = static_cast<CExeArchiveObj *>(value);
    ++archive->m_ioCount;
    AddRef(archive);
    ExeIoFileBarrier(archive->m_conn, true, nullptr);
}

struct ProgressForward {
    ExeFileProgressProc proc;
    void *value;
};
// ExeArchiveOpen gets ProcProgress for the archive's whole life, while the caller's callback is
// good for one open only. It is kept here for that time, separately for each thread.
thread_local ProgressForward t_progress;

void ProcProgress(void *, uint32_t numerator, uint32_t denominator) {
    if (t_progress.proc)
        t_progress.proc(t_progress.value, numerator, denominator);
}

// A deleted or relinked stream's index goes to the next new stream: its
// record lives on for those who hold it, but is no longer found by the index.
void ProcFreed(void *value, uint32_t mftIndex) {
    auto *archive = static_cast<CExeArchiveObj *>(value);
    if (ExeFileRec *rec = archive->FindRec(mftIndex)) {
        archive->RemoveRec(rec);
        rec->uniqueStreamId = 0;
    }
}

ExeFileFolderSyncHook s_folderSyncHook;

// Makes the folder entry of a newly created file durable.
void SyncFolderOf(const char16_t *fullPath) {
    char native[260 * 3 + 1];
    if (!OsPathToNative(native, fullPath, sizeof(native)))
        return;
    char *slash = strrchr(native, '/');
    if (!slash)
        return;
    // For "/data/a.bin" the name becomes "/data"; for "/a.bin" the slash is the first character
    // and must stay, or the path would be empty.
    if (slash == native)
        slash[1] = 0;  // the root folder
    else
        *slash = 0;
    int result = -1;
    int fd = open(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        result = fsync(fd);
        close(fd);
    }
    // A failure is logged and passed to the hook, but the archive still opens.
    if (result != 0)
        ExeLogMsg(2, "Syncing the folder of a new archive failed");
    if (s_folderSyncHook)
        s_folderSyncHook(native, result == 0);
}

// A path that cannot be converted counts as not existing.
bool NativeExists(const char16_t *fullPath) {
    char native[260 * 3 + 1];
    struct stat st;
    return OsPathToNative(native, fullPath, sizeof(native)) && stat(native, &st) == 0;
}

// Write access takes precedence: with both flags set, the shared flag has no effect.
uint32_t IoFlags(uint32_t flags) {
    if (flags & FILE_OPEN_WRITE)
        return EXE_FILE_OPEN_WRITE;
    return (flags & FILE_OPEN_SHARED) ? EXE_FILE_OPEN_SHARED_READ : 0;
}

}  // namespace

// Returns the object already open for the path with one more reference, or opens the file and
// builds a new one. The manager lock is held throughout, so two callers cannot create two objects
// for the same path, and the progress callback runs under that lock.
CExeArchiveObj *ExeFileOpenArchive(const char16_t *fullPath, uint32_t flags, uint32_t *error,
                                   ExeFileProgressProc progress, void *progressValue) {
    ASSERT(fullPath && fullPath[0]);
    uint32_t dummy;
    if (!error)
        error = &dummy;
    *error = FILE_SUCCESS;
    MgrLock lock;
    if (CExeOsObj *obj = FindObj(fullPath)) {
        if (obj->m_kind != KIND_ARCHIVE) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        // An open can yield a connection and an error together; such a file serves readers, and
        // every request to write gets the stored error.
        if ((flags & FILE_OPEN_WRITE) && obj->m_openError) {
            *error = obj->m_openError;
            return nullptr;
        }
        AddRef(obj);
        return static_cast<CExeArchiveObj *>(obj);
    }
    // Has to be asked before the open, which may create the file. Opening for reading counts as
    // existed, so the folder is synced only for a file that was missing when opened for writing.
    const bool existed = !(flags & FILE_OPEN_WRITE) || NativeExists(fullPath);
    auto *archive = new CExeArchiveObj;
    archive->m_kind = KIND_ARCHIVE;
    archive->m_conn = ExeIoFileOpen(fullPath, NotifyProc, &archive->m_openError, IoFlags(flags), archive,
                                    &archive->m_sizeAtOpen, &archive->m_writeTime);
    if (!archive->m_conn) {
        *error = archive->m_openError;
        Release(archive);
        return nullptr;
    }
    if (!existed)
        SyncFolderOf(fullPath);
    Register(archive, fullPath);
    archive->m_writable = (flags & FILE_OPEN_WRITE) && !archive->m_openError;
    ExeArchiveProcs procs{};
    procs.value = archive;
    procs.readNow = ProcReadNow;
    procs.readStream = ProcReadStream;
    // Without the write callbacks the archive code is left with reading alone.
    if (!archive->m_openError) {
        procs.write = ProcWrite;
        procs.writeNow = ProcWriteNow;
        procs.flush = ProcFlush;
        procs.barrier = ProcBarrier;
    }
    procs.progress = ProcProgress;
    procs.freed = ProcFreed;
    t_progress = {progress, progressValue};
    archive->m_archiveMgr = ExeArchiveOpen(archive->m_sizeAtOpen, archive->m_writable, procs);
    // Cleared at once, since the callback and its value belong to the caller of this open.
    t_progress = {nullptr, nullptr};
    if (!archive->m_archiveMgr) {
        // Destroys the object: it closes the file uncut and leaves the table, so a later open
        // starts afresh.
        Release(archive);
        *error = FILE_ERROR_INVALID_ARCHIVE;
        return nullptr;
    }
    // Only a write, link or delete lets the close cut the file at the end of
    // used space; merely opening it for writing does not.
    archive->m_modified = false;
    return archive;
}

void ExeFileAddRefArchive(CExeArchiveObj *archive) {
    ASSERT(archive);
    MgrLock lock;
    AddRef(archive);
}

void ExeFileReleaseArchive(CExeArchiveObj *archive) {
    ASSERT(archive);
    MgrLock lock;
    Release(archive);
}

bool ExeFileExists(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId) {
    ASSERT(archive);
    MgrLock lock;
    return ExeArchiveFind(archive->m_archiveMgr, fileId, streamId) != 0;
}

bool ExeFileLink(CExeArchiveObj *archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    MgrLock lock;
    archive->m_modified = true;
    return ExeArchiveLink(archive->m_archiveMgr, linkFileId, existingFileId);
}

bool ExeFileDelete(CExeArchiveObj *archive, uint32_t fileId) {
    ASSERT(archive);
    MgrLock lock;
    archive->m_modified = true;
    return ExeArchiveDelete(archive->m_archiveMgr, fileId);
}

bool ExeFileGetLinkRange(CExeArchiveObj *archive, uint32_t fileId, uint32_t *lowest, uint32_t *highest) {
    ASSERT(archive);
    MgrLock lock;
    return ExeArchiveGetLinkRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void ExeFileSetAutoCommit(CExeArchiveObj *archive, bool autoCommit) {
    ASSERT(archive);
    MgrLock lock;
    archive->m_autoCommit = autoCommit;
    ExeArchiveSetAutoCommit(archive->m_archiveMgr, autoCommit);
}

void ExeFileListFiles(CExeArchiveObj *archive, TArray<ExeArchiveFileRec> *files) {
    ASSERT(archive);
    MgrLock lock;
    ExeArchiveListFiles(archive->m_archiveMgr, files);
}

uint64_t ExeFileGetArchiveTime(CExeArchiveObj *archive) {
    ASSERT(archive);
    return archive->m_writeTime;
}

bool ExeFileArchiveIsSound(CExeArchiveObj *archive) {
    ASSERT(archive);
    MgrLock lock;
    return !ExeArchiveHasFailed(archive->m_archiveMgr);
}

// Polls, dropping the lock between rounds so that completions can get through. Changes for which
// no commit has begun do not keep it waiting; ExeFileConfirmWrites does take those into account.
void ExeFileWaitForCommit(CExeArchiveObj *archive) {
    ASSERT(archive);
    for (;;) {
        {
            MgrLock lock;
            bool busy = ExeArchiveIsCommitting(archive->m_archiveMgr) || archive->m_ioCount ||
                        archive->m_opsInFlight;
            if (!busy)
                return;
        }
        ExeFileTaskSleep(1);
    }
}

// Never waits: it starts a pending commit if it can and reports the state at this moment, so a
// caller repeats it while the answer is pending. Failure is tested again after the commit is
// started because that step may itself fail.
ExeFileWriteState ExeFileConfirmWrites(CExeArchiveObj *archive) {
    ASSERT(archive);
    MgrLock lock;
    ExeArchive *a = archive->m_archiveMgr;
    if (ExeArchiveHasFailed(a))
        return EXE_FILE_WRITES_FAILED;
    if (ExeArchiveIsDirty(a) && !ExeArchiveIsCommitting(a))
        ExeArchiveSetAutoCommit(a, archive->m_autoCommit);  // commits what is pending
    if (ExeArchiveHasFailed(a))
        return EXE_FILE_WRITES_FAILED;
    bool busy = ExeArchiveIsDirty(a) || ExeArchiveIsCommitting(a) || archive->m_ioCount || archive->m_opsInFlight;
    return busy ? EXE_FILE_WRITES_PENDING : EXE_FILE_WRITES_LANDED;
}

// ------------------------------------------------------------------ streams

namespace {

// Caller holds the manager lock and has throttled.
bool OpenLocked(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, uint32_t flags, ExeFileRec **opened) {
    uint32_t size, extra;
    uint32_t uid = ExeArchiveGetStream(archive->m_archiveMgr, fileId, streamId, &size, &extra);
    // A missing stream is an error for a reader, but not when writing is also asked for: the call
    // succeeds and the record stays null.
    if (!uid)
        return (flags & FILE_OPEN_WRITE) != 0;
    // Everyone who has the stream open shares one record and buffer, and the buffer may still be
    // in the middle of its read.
    if (ExeFileRec *rec = archive->FindRec(uid)) {
        AddRef(rec);
        *opened = rec;
        return true;
    }
    auto *rec = new ExeFileRec;  // the caller's reference
    rec->uniqueStreamId = uid;
    rec->archive = archive;
    AddRef(archive);
    rec->fileId = fileId;
    rec->streamId = streamId;
    rec->buffer = NewBuffer(size);
    rec->buffer->extraBytes = extra;
    archive->AddRec(rec);
    *opened = rec;
    if (size) {
        // Set just around the read, where ProcReadStream picks it up. An empty stream needs no
        // read and is ready at once.
        archive->m_activeFile = rec;
        uint32_t crc = ExeArchiveRead(archive->m_archiveMgr, uid, rec->buffer->Data());
        archive->m_activeFile = nullptr;
        rec->buffer->m_crc = crc;  // the completion needs the lock we hold
    }
    return true;
}

}  // namespace

// Without a read or write flag this is only an existence test, and with write alone it succeeds
// without opening anything. Both leave the record null, so a true result does not mean that there
// is a record.
bool ExeFileOpen(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, uint32_t flags, ExeFileRec **opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(!*opened);
    MgrLock lock;
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ExeArchiveFind(archive->m_archiveMgr, fileId, streamId) != 0;
    if (!(flags & FILE_OPEN_READ))
        return true;
    Throttle();
    return OpenLocked(archive, fileId, streamId, flags, opened);
}

// Closing during a read is allowed: the operation's own reference keeps the record until
// NotifyProc drops it.
void ExeFileClose(ExeFileRec **opened) {
    ASSERT(opened);
    if (!*opened)
        return;
    MgrLock lock;
    Release(*opened);
    *opened = nullptr;
}

// A buffer being written counts as ready, because its data is complete in memory.
bool ExeFileIsReady(ExeFileRec *file) {
    ASSERT(file);
    MgrLock lock;
    ASSERT(file->buffer);
    return file->buffer->m_op != OP_READING;
}

namespace {

// Uncompressed size from the trailer: 0 none, 1 found, -1 corrupt.
int ParseTrailer(const uint8_t *data, uint32_t total, uint32_t extra, uint32_t *uncompressed) {
    // The trailer is a chain of records filling the last `extra` bytes. Each starts with a 16-bit
    // length, which includes its own four header bytes, and a 16-bit type, both low byte first.
    if (extra > total)
        return -1;
    const uint8_t *p = data + total - extra;
    uint32_t left = extra;
    int found = 0;
    while (left) {
        if (left < 4)
            return -1;
        uint32_t length = uint32_t(p[0] | p[1] << 8);
        uint32_t type = uint32_t(p[2] | p[3] << 8);
        // A length below four would not get past the header, and a length of zero would loop
        // forever.
        if (length < 4 || length > left)
            return -1;
        if (type == EXE_FILE_TRAILER_COMPRESSED) {
            // The four bytes after the header are the size, low byte first: 00 10 00 00 gives
            // 0x1000, or 4096 bytes. Types not known here are passed over unless their top bit is
            // set, which makes the stream count as corrupt.
            if (length != 8)
                return -1;
            *uncompressed = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
            found = 1;
        } else if (type & 0x8000) {
            return -1;
        }
        p += length;
        left -= length;
    }
    return found;
}

}  // namespace

// Returns the stream's data, waiting for its read if need be. Every path leaves one lock for
// ExeFileUnlock to undo, corruption included: that gives a valid pointer with a size of zero.
// Decompression is done once, on the first lock, and runs under the manager lock.
const void *ExeFileLock(ExeFileRec *file, uint32_t *bytes) {
    ASSERT(file);
    ASSERT(bytes);
    MgrLock lock;
    CFileBuffer *b;
    for (;;) {
        b = file->buffer;
        ASSERT(b);
        // Locked before the wait so that the buffer survives if another thread replaces it in the
        // record meanwhile.
        LockBuffer(b);
        WaitRead(b);
        if (file->buffer == b)
            break;
        UnlockBuffer(b);  // replaced while we waited: start again
    }
    bool corrupt = b->corrupt;
    if (!corrupt) {
        uint32_t uncompressed = 0;
        int trailer = b->extraBytes ? ParseTrailer(b->Data(), b->m_totalBytes, b->extraBytes, &uncompressed) : 0;
        if (trailer < 0) {
            corrupt = true;
        } else if (trailer == 0) {
            *bytes = b->m_totalBytes - b->extraBytes;
            return b->Data();
        } else if (uncompressed > EXE_FILE_MAX_STREAM_BYTES) {
            corrupt = true;
        } else {
            uint32_t payload = b->m_totalBytes - b->extraBytes;
            CFileBuffer *nb = NewBuffer(uncompressed);
            // A payload larger than its unpacked size cannot come from CompressionPays, so it is
            // refused without trying to unpack it.
            if (payload <= uncompressed && CmpDecompress(nb->Data(), uncompressed, b->Data(), payload, nullptr, 0)) {
                // Drops this call's lock and then the record's reference. The packed buffer lives
                // on if a write is still using it. The new one has no trailer, so later locks
                // return it directly.
                UnlockBuffer(b);
                ReleaseBuffer(file->buffer);
                file->buffer = nb;  // later locks see the decompressed data
                LockBuffer(nb);
                *bytes = uncompressed;
                return nb->Data();
            }
            ReleaseBuffer(nb);
            corrupt = true;
        }
    }
    ExeLogMsg(2, "File 0x%x stream 0x%x is corrupt", file->fileId, file->streamId);
    // The mark stays on the buffer, so later locks of it come straight here and also get zero
    // bytes.
    b->m_totalBytes = 0;
    b->extraBytes = 0;
    b->corrupt = true;
    *bytes = 0;
    if (file->archive->m_writable)
        ExeArchiveRequestRepair(file->archive->m_archiveMgr);
    return b->Data();
}

void ExeFileUnlock(const void *data) {
    ASSERT(data);
    MgrLock lock;
    UnlockBuffer(BufferFromData(data));
}

// Turns locked data into 16-bit text that starts with a byte order mark, which the returned size
// includes. The caller's lock moves to the result, so there is still just one to undo with
// ExeFileUnlock. Null data with zero bytes is accepted and gives a text holding only the mark.
const char16_t *ExeFileLockText(const void *data, uint32_t bytes, uint32_t *bytesOut) {
    ASSERT(data || !bytes);
    ASSERT(bytesOut);
    auto *p = static_cast<const uint8_t *>(data);
    CFileBuffer *nb;
    if (bytes >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        MgrLock lock;
        *bytesOut = bytes;
        return reinterpret_cast<const char16_t *>(data);  // already text: keep the lock
    }
    if (bytes >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        // An odd last byte is dropped: 7 bytes give 6, and the loop swaps the pairs at 0, 2 and 4.
        nb = NewBuffer(bytes & ~1u);
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            nb->Data()[i] = p[i + 1];
            nb->Data()[i + 1] = p[i];
        }
    } else {
        // One unit per byte plus the mark: 3 bytes become 8. The two zero bytes that NewBuffer
        // leaves after the data end the text.
        nb = NewBuffer(2 * bytes + 2);
        char16_t *text = reinterpret_cast<char16_t *>(nb->Data());
        text[0] = 0xFEFF;
        for (uint32_t i = 0; i < bytes; ++i)
            text[i + 1] = OsAnsiCharToWide(p[i]);
    }
    MgrLock lock;
    if (data)
        UnlockBuffer(BufferFromData(data));
    LockBuffer(nb);
    ReleaseBuffer(nb);  // the lock holds it
    *bytesOut = nb->m_totalBytes;
    return reinterpret_cast<const char16_t *>(nb->Data());
}

namespace {

// Ends a stored compressed stream: the payload of `payload` bytes, then the
// trailer record naming the uncompressed size.
void PutCompressedTrailer(CFileBuffer *c, uint32_t payload, uint32_t bytes) {
    uint8_t *t = c->Data() + payload;
    t[0] = 8;
    t[1] = 0;
    t[2] = uint8_t(EXE_FILE_TRAILER_COMPRESSED);
    t[3] = uint8_t(EXE_FILE_TRAILER_COMPRESSED >> 8);
    t[4] = uint8_t(bytes);
    t[5] = uint8_t(bytes >> 8);
    t[6] = uint8_t(bytes >> 16);
    t[7] = uint8_t(bytes >> 24);
    c->m_totalBytes = payload + 8;
    c->extraBytes = 8;
}

// Compression is kept only when it saves at least 8 bytes.
bool CompressionPays(uint32_t packedBytes, uint32_t bytes) {
    // The eight bytes pay for the trailer, so the stored form is never longer than the data: 100
    // bytes packed to 92 are kept and come to 100 again, while 93 are not. The first test keeps
    // the subtraction from wrapping.
    return packedBytes < bytes && bytes - packedBytes >= 8;
}

// Replaces or creates a stream and leaves the caller holding its record. Compressing and computing
// the CRC come before the lock so that other threads are not held up. The write itself runs on
// after the return.
bool WriteStored(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes,
                 uint32_t flags, const void *packed, uint32_t packedBytes, const uint32_t *dataCrc,
                 ExeFileRec **opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(data || !bytes);
    // The stored form, made before the manager lock is taken: compressed with
    // a trailer when that saves at least 8 bytes.
    CFileBuffer *stored = nullptr;
    if (packed) {
        if (CompressionPays(packedBytes, bytes)) {
            // Allocates eight bytes more than the payload; they stay unset until the trailer is
            // put there.
            stored = NewFilledBuffer(packed, packedBytes, packedBytes + 8);
            PutCompressedTrailer(stored, packedBytes, bytes);
        }
    } else if (!(flags & EXE_FILE_WRITE_UNCOMPRESSED) && bytes > 16) {
        CFileBuffer *c = NewBuffer(bytes + 8);
        uint32_t size = 0;
        CmpCompress(c->Data(), &size, data, bytes, nullptr, 0, 0);
        if (CompressionPays(size, bytes)) {
            PutCompressedTrailer(c, size, bytes);
            stored = c;
        } else {
            ReleaseBuffer(c);
        }
    }
    const bool asIs = !stored;
    if (asIs)
        stored = NewFilledBuffer(data, bytes, bytes);
    // The CRC covers the bytes as stored, trailer included, which is the span NotifyProc checks
    // after a read. The caller's CRC describes the plain data, so it serves only when that is
    // stored unchanged.
    const uint32_t crc = asIs && dataCrc ? *dataCrc : CrcCompute(0, stored->Data(), stored->m_totalBytes);
    MgrLock lock;
    Throttle();
    archive->m_modified = true;
    // Looked up after Throttle, which may have let another thread delete or relink the stream.
    const uint32_t current = ExeArchiveFind(archive->m_archiveMgr, fileId, streamId);
    ExeFileRec *rec = *opened;
    // The index alone is not enough: a freed record has index zero, and a stream that no longer
    // exists is also found as zero. Testing m_set tells the two apart.
    if (rec && !(rec->m_set && rec->uniqueStreamId == current)) {
        // The stream the caller holds was deleted or relinked since: the
        // caller's hold moves to what the id names now.
        Release(rec);
        *opened = rec = nullptr;
    }
    if (!rec && current)
        rec = archive->FindRec(current);
    bool isNew = !rec;
    if (isNew) {
        rec = new ExeFileRec;
        rec->archive = archive;
        AddRef(archive);
        rec->fileId = fileId;
        rec->streamId = streamId;
        // The new record's reference is the caller's when it takes the stream open.
    }
    if (!*opened) {
        if (!isNew)
            AddRef(rec);
        *opened = rec;
    }

    // Readers who locked the old buffer keep it through their own reference and go on seeing the
    // old contents.
    ReleaseBuffer(rec->buffer);
    rec->buffer = stored;
    archive->m_activeFile = rec;
    uint32_t uid = ExeArchiveWriteWithCrc(archive->m_archiveMgr, fileId, streamId, stored->Data(),
                                          stored->m_totalBytes, stored->extraBytes, crc);
    archive->m_activeFile = nullptr;
    // The index is known only once the archive has taken the stream, so a new record can join the
    // list only now.
    if (isNew) {
        ASSERT(!archive->FindRec(uid));
        rec->uniqueStreamId = uid;
        archive->AddRec(rec);
    } else {
        ASSERT(rec->uniqueStreamId == uid);
    }
    // Reports whether the archive has failed so far, not that the data is on disk;
    // ExeFileConfirmWrites answers that.
    return !ExeArchiveHasFailed(archive->m_archiveMgr);
}

}  // namespace

bool ExeFileWrite(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes,
                  uint32_t flags, ExeFileRec **opened) {
    return WriteStored(archive, fileId, streamId, data, bytes, flags, nullptr, 0, nullptr, opened);
}

bool ExeFileWritePacked(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, const void *data,
                        uint32_t bytes, uint32_t dataCrc, const void *packed, uint32_t packedBytes,
                        ExeFileRec **opened) {
    // The packed form is used only if it saves enough; otherwise the plain data is stored, so the
    // two must hold the same content.
    ASSERT(packed && packedBytes);
    return WriteStored(archive, fileId, streamId, data, bytes, 0, packed, packedBytes, &dataCrc, opened);
}

// ------------------------------------------------------------------ stand-alone files

class CExeStandaloneObj : public CExeOsObj {
public:
    struct Deferred {
        uint64_t offset;
        uint32_t bytes;
        // The request must not start until everything written before it has been flushed.
        bool flushBeforeIssue;
        CFileBuffer *buffer;  // null: set the size to offset
    };
    ~CExeStandaloneObj() override {
        ReleaseBuffer(m_buffer);
        // Cuts off what is left of longer, older contents when the last write made the file
        // shorter and nothing has cut it yet.
        if (m_conn)
            ExeIoFileClose(m_conn, m_contentSize < m_endOfWrites ? m_contentSize : IO_FILE_DONT_TRUNCATE);
    }
    void Notify(uint32_t code, uint32_t result) override;
    void Issue(const Deferred &req);
    void IssueNow(const Deferred &req);
    void IssueFlush(uint64_t size) {
        ++m_flushCount;
        ++m_ioCount;
        AddRef(this);
        ExeIoFileFlush(m_conn, size, true, nullptr);
    }

    CFileBuffer *m_buffer = nullptr;
    uint32_t m_flushCount = 0;
    uint32_t m_writeCount = 0;
    TArray<Deferred> m_deferred{8};
    // How far the file reaches, counting its size at opening and the writes issued since; setting
    // a size can lower it.
    uint64_t m_endOfWrites = 0;
    // Length of the latest contents, updated as soon as a write is requested, before the I/O has
    // finished.
    uint64_t m_contentSize = 0;
};

// Starts a request without further checks. Writes go one at a time, which is what keeps them in
// order. A request without a buffer becomes a flush that carries the new size.
void CExeStandaloneObj::IssueNow(const Deferred &req) {
    if (!req.buffer) {
        m_endOfWrites = req.offset;
        IssueFlush(req.offset);
        return;
    }
    ASSERT(!m_writeCount);
    ++m_writeCount;
    m_endOfWrites = std::max(m_endOfWrites, req.offset + req.bytes);
    StartOp(req.buffer, this, this, false, req.offset, req.bytes);
}

// Runs the request at once if nothing is under way, and queues it otherwise. Anything already
// queued also forces queuing, so requests never overtake each other.
void CExeStandaloneObj::Issue(const Deferred &req) {
    bool truncate = !req.buffer;
    ASSERT(!truncate || (!req.bytes && !req.flushBeforeIssue));
    bool busy = m_flushCount || m_writeCount || m_deferred.Count();
    if (!busy && !req.flushBeforeIssue) {
        IssueNow(req);
        return;
    }
    if (!m_deferred.Count())
        AddRef(this);  // the list holds the object
    // Each queued entry holds its buffer, since a later write may replace m_buffer before the
    // entry's turn comes.
    if (req.buffer)
        AddRefBuffer(req.buffer);
    m_deferred.Add(req);
    // With nothing running, no completion would ever move the queue, so the flush is started here
    // and its completion issues the request.
    if (req.flushBeforeIssue && !m_flushCount && !m_writeCount)
        IssueFlush(IO_FILE_DONT_TRUNCATE);
}

// Drives the queue: each completion starts at most one further step. When the next entry needs a
// flush, a finished write starts that flush and leaves the entry in front; the flush's completion
// then issues it.
void CExeStandaloneObj::Notify(uint32_t code, uint32_t result) {
    if (code == NOTIFY_FILE_READ)
        return;
    if (result)
        ExeLogMsg(2, "Writing a file failed (%#x)", result);
    if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_flushCount);
        --m_flushCount;
    } else if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writeCount);
        --m_writeCount;
    }
    if ((code == NOTIFY_FILE_FLUSH || code == NOTIFY_FILE_WRITE) && m_deferred.Count()) {
        Deferred next = m_deferred[0];
        if (code == NOTIFY_FILE_WRITE && next.flushBeforeIssue) {
            IssueFlush(IO_FILE_DONT_TRUNCATE);
        } else if (!(code == NOTIFY_FILE_FLUSH && m_flushCount) && !m_writeCount) {
            m_deferred.Delete(0);
            // The operation takes its own references, so the queue can drop those it held on the
            // buffer and, once empty, on the object.
            IssueNow(next);
            ReleaseBuffer(next.buffer);
            if (!m_deferred.Count())
                Release(this);  // still referenced by what was just issued
        }
    }
    if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_ioCount);
        --m_ioCount;
        Release(this);
    }
}

// Opens the file or shares the object already open for the path. With the read flag it also starts
// loading the whole file, unless a buffer is there already from an earlier load or write.
CExeStandaloneObj *ExeFileOpenStandalone(const char16_t *fullPath, uint32_t flags, uint32_t *error) {
    ASSERT(fullPath && fullPath[0]);
    uint32_t dummy;
    if (!error)
        error = &dummy;
    *error = FILE_SUCCESS;
    MgrLock lock;
    Throttle();
    CExeStandaloneObj *file;
    if (CExeOsObj *obj = FindObj(fullPath)) {
        if (obj->m_kind != KIND_STANDALONE) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && obj->m_openError) {
            *error = obj->m_openError;
            return nullptr;
        }
        file = static_cast<CExeStandaloneObj *>(obj);
        AddRef(file);
    } else {
        file = new CExeStandaloneObj;
        file->m_conn = ExeIoFileOpen(fullPath, NotifyProc, &file->m_openError, IoFlags(flags), file,
                                     &file->m_sizeAtOpen, &file->m_writeTime);
        if (!file->m_conn) {
            *error = file->m_openError;
            Release(file);
            return nullptr;
        }
        Register(file, fullPath);
        file->m_contentSize = file->m_endOfWrites = file->m_sizeAtOpen;
    }
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        uint64_t size = file->m_sizeAtOpen;
        if (size > EXE_FILE_MAX_STREAM_BYTES) {
            ExeLogMsg(2, "File too large to load");
            // An empty buffer marked corrupt stands in for the contents, so ExeFileStandaloneLock
            // still works and returns zero bytes.
            file->m_buffer = NewBuffer(0);
            file->m_buffer->corrupt = true;
        } else {
            file->m_buffer = NewBuffer(uint32_t(size));
            if (size)
                StartOp(file->m_buffer, file, file, true, 0, uint32_t(size));
        }
    }
    return file;
}

void ExeFileReleaseStandalone(CExeStandaloneObj *file) {
    ASSERT(file);
    MgrLock lock;
    Release(file);
}

bool ExeFileStandaloneIsReady(CExeStandaloneObj *file) {
    ASSERT(file);
    MgrLock lock;
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

// The file must have been opened for reading or written before, or there is no buffer to lock.
// ExeFileUnlock undoes the lock.
const void *ExeFileStandaloneLock(CExeStandaloneObj *file, uint32_t *bytes) {
    ASSERT(file);
    ASSERT(bytes);
    MgrLock lock;
    CFileBuffer *b = file->m_buffer;
    ASSERT(b);
    LockBuffer(b);
    // The size is taken only after the wait, because a failed read sets it to zero.
    WaitRead(b);
    *bytes = b->m_totalBytes;
    return b->Data();
}

// Makes the new data the file's contents at once for later locks, then queues the I/O. With
// truncate a change of length is carried out here in ordered steps; a file of unchanged length is
// simply overwritten.
void ExeFileStandaloneWrite(CExeStandaloneObj *file, const void *data, uint32_t bytes, bool truncate) {
    ASSERT(file);
    ASSERT(data || !bytes);
    MgrLock lock;
    Throttle();
    CFileBuffer *nb = NewBuffer(bytes);
    if (bytes)
        memcpy(nb->Data(), data, bytes);
    ReleaseBuffer(file->m_buffer);
    file->m_buffer = nb;
    uint64_t old = file->m_contentSize;
    using D = CExeStandaloneObj::Deferred;
    if (truncate && old != bytes) {
        if (old >= bytes) {
            if (bytes)
                file->Issue(D{0, bytes, false, nb});
            // The cut is queued behind the write: going from 100 to 40 bytes, the 40 are written
            // first and then the size is set to 40.
            file->Issue(D{bytes, 0, false, nullptr});
        } else {
            // The new tail first; the old contents are overwritten only after
            // it is on disk.
            uint32_t tailBytes = bytes - uint32_t(old);
            CFileBuffer *tail = NewBuffer(tailBytes);
            memcpy(tail->Data(), static_cast<const uint8_t *>(data) + old, tailBytes);
            file->Issue(D{old, tailBytes, false, tail});
            ReleaseBuffer(tail);
            // From 100 to 250 bytes, 150 go to offset 100; their completion starts a flush, and
            // only after it are the first 100 written. An empty file has no old part, so the tail
            // is all there is.
            if (old)
                file->Issue(D{0, uint32_t(old), true, nb});
        }
    } else if (bytes) {
        file->Issue(D{0, bytes, false, nb});
    }
    // Without truncate, writing 40 bytes over 100 leaves m_endOfWrites at 100, and the destructor
    // cuts the file to 40 when it closes.
    file->m_contentSize = bytes;
}

uint64_t ExeFileGetTime(CExeStandaloneObj *file) {
    ASSERT(file);
    return file->m_writeTime;
}

// Refuses while an object for the same path is open, and holds the lock so that none can be opened
// before the file is gone.
bool ExeFileDeleteOs(const char16_t *fullPath, uint32_t *error) {
    ASSERT(fullPath);
    uint32_t dummy;
    if (!error)
        error = &dummy;
    MgrLock lock;
    if (FindObj(fullPath)) {
        *error = FILE_ERROR_SHARING;
        return false;
    }
    char native[260 * 3 + 1];
    if (!OsPathToNative(native, fullPath, sizeof(native)) || unlink(native) != 0) {
        *error = FILE_ERROR_ACCESS;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}

void ExeFileSetFolderSyncHook(ExeFileFolderSyncHook hook) {
    MgrLock lock;
    s_folderSyncHook = hook;
}

void ExeFileSetThrottle(uint64_t bytesInFlight) {
    MgrLock lock;
    s_throttle = bytesInFlight;
}

// ------------------------------------------------------------------ completions

namespace {

// Entry point for every completion, given the object that was passed when the file was opened.
// Flushes and barriers have no buffer and go only to the object, which may be gone on return.
void NotifyProc(CExeFile *, uint32_t code, ExeFileNotifyRec *rec, void **value) {
    MgrLock lock;
    auto *obj = static_cast<CExeOsObj *>(*value);
    if (code != NOTIFY_FILE_READ && code != NOTIFY_FILE_WRITE) {
        obj->Notify(code, rec->result);  // may release the object last
        return;
    }
    auto *b = static_cast<CFileBuffer *>(rec->object);
    ASSERT(b->m_op == (code == NOTIFY_FILE_READ ? OP_READING : OP_WRITING));
    // The object can be used until the owner is released below, even if this call drops its
    // queue's reference.
    obj->Notify(code, rec->result);
    b->m_op = OP_READY;
    b->m_ioId = 0;
    s_bytesInFlight -= b->opBytes;
    --b->opObject->m_opsInFlight;
    if (code == NOTIFY_FILE_READ) {
        // A read fails on an I/O error or when a CRC was given and does not match. Zeroing the
        // sizes makes later locks return nothing.
        if (rec->result || (b->m_crc && CrcCompute(0, b->Data(), b->m_totalBytes) != b->m_crc)) {
            b->corrupt = true;
            b->m_totalBytes = 0;
            b->extraBytes = 0;
        }
        // Cleared because StartOp accepts a buffer for writing only without a pending CRC.
        b->m_crc = 0;
    }
    CMgrRef *owner = b->owner;
    b->owner = nullptr;
    b->opObject = nullptr;
    // May destroy the record and with it the record's hold on the buffer. The operation's own
    // reference is still there, so the buffer is valid until the next line, whose check needs the
    // ready state set above.
    Release(owner);
    ReleaseBuffer(b);
}

}  // namespace

// ------------------------------------------------------------------ copying archives

namespace {

bool CopyStream(CExeArchiveObj *src, CExeArchiveObj *dst, uint32_t srcId, uint32_t dstId, uint32_t streamId) {
    MgrLock lock;
    Throttle();
    ExeFileRec *rec = nullptr;
    if (!OpenLocked(src, srcId, streamId, FILE_OPEN_READ, &rec) || !rec)
        return false;
    CFileBuffer *b = rec->buffer;
    LockBuffer(b);
    WaitRead(b);
    // Corrupt and empty streams are not written to the destination.
    bool ok = !b->corrupt && b->m_totalBytes;
    if (ok) {
        // Stored bytes go over unchanged, trailer and all.
        dst->m_modified = true;
        // The destination has no active record at this point, so ProcWrite copies the bytes and
        // the source buffer can be unlocked right away.
        ExeArchiveWrite(dst->m_archiveMgr, dstId, streamId, b->Data(), b->m_totalBytes, b->extraBytes);
    }
    UnlockBuffer(b);
    Release(rec);
    return ok;
}

}  // namespace

void ExeFileCopyArchive(CExeArchiveObj *src, CExeArchiveObj *dst, TArray<ExeArchiveFileRec> *srcFiles,
                        bool (*progress)(void *value, uint64_t done, uint64_t total), void *value, bool *canceled) {
    // Changes the caller's list: it is sorted again and its flags are overwritten. The manager
    // lock is not held across the copy, so other threads can work in between and the progress
    // callback runs without it.
    ASSERT(src && dst && srcFiles);
    ASSERT(srcFiles->Count());
    ASSERT(progress);
    ASSERT(canceled);
    *canceled = false;
    TArray<ExeArchiveFileRec> dstFiles{64};
    ExeFileListFiles(dst, &dstFiles);
    auto byKey = [](const ExeArchiveFileRec &a, const ExeArchiveFileRec &b) {
        return a.lowestFileId != b.lowestFileId ? a.lowestFileId < b.lowestFileId : a.stream < b.stream;
    };
    std::sort(srcFiles->Ptr(), srcFiles->Term(), byKey);
    std::sort(dstFiles.Ptr(), dstFiles.Term(), byKey);
    uint64_t total = 0;
    uint32_t d = 0;
    for (uint32_t s = 0; s < srcFiles->Count(); ++s) {
        ExeArchiveFileRec &r = (*srcFiles)[s];
        r.flags = 1;
        // Both lists are in key order, so one forward pass pairs them up. Entries that are less in
        // neither direction have the same lowest id and stream.
        while (d < dstFiles.Count() && byKey(dstFiles[d], r))
            ++d;
        if (d < dstFiles.Count() && !byKey(r, dstFiles[d])) {
            // The destination holds this stream, older or newer: not copied.
            // When its copy is the newer one, its set is not relinked either.
            r.flags = r.highestFileId < dstFiles[d].highestFileId ? COPY_CANCEL_LINK : 0;
            ++d;
        }
    }
    // The copy of each linked set ends at its record with the greatest offset.
    for (uint32_t s = 0; s < srcFiles->Count();) {
        uint32_t e = s, last = s;
        bool any = false, cancel = false;
        // A set is a run of neighbours with the same highest id, which counts on the key order
        // having put them together.
        while (e < srcFiles->Count() && (*srcFiles)[e].highestFileId == (*srcFiles)[s].highestFileId) {
            ExeArchiveFileRec &r = (*srcFiles)[e];
            any = any || (r.flags & 1);
            cancel = cancel || (r.flags & COPY_CANCEL_LINK);
            r.flags &= ~COPY_CANCEL_LINK;
            if (r.offset > (*srcFiles)[last].offset)
                last = e;
            ++e;
        }
        if (any && !cancel)
            (*srcFiles)[last].flags |= 3;
        for (uint32_t k = s; k < e; ++k) {
            // A set whose destination copy is newer is left as it is there;
            // a set that is relinked is copied whole, or the streams the
            // destination held under its older set would be lost.
            ExeArchiveFileRec &r = (*srcFiles)[k];
            // Suppose a set has streams at offsets 100 and 300 and the destination holds an older
            // copy of the first. The marks start as 0 and 1; the second becomes 3 as the last, the
            // first becomes 1, and both are copied.
            r.flags = cancel || !any ? 0 : r.flags | 1;
            if (r.flags & 1)
                total += r.size;
        }
        s = e;
    }
    // Copies in the order the streams lie in the source. The record marked as last in its set has
    // the greatest offset, so the others of the set have been copied before it.
    std::sort(srcFiles->Ptr(), srcFiles->Term(),
              [](const ExeArchiveFileRec &a, const ExeArchiveFileRec &b) { return a.offset < b.offset; });
    ExeFileSetAutoCommit(dst, false);
    ExeFileSetThrottle(COPY_THROTTLE);
    uint64_t done = 0;
    for (uint32_t i = 0; i < srcFiles->Count(); ++i) {
        const ExeArchiveFileRec &r = (*srcFiles)[i];
        if (i)
            ASSERT((*srcFiles)[i - 1].offset <= r.offset);
        if (!(r.flags & 1))
            continue;
        // The streams gather under an id with the top bit set, 0x1234 becoming 0x80001234, so the
        // destination's own ids keep their contents until the set is complete.
        uint32_t temp = r.highestFileId | 0x80000000u;
        CopyStream(src, dst, r.highestFileId, temp, r.stream);
        done += r.size;
        // Canceling stops before the relink, even after a set's last stream, so that set's final
        // ids are not moved to the new copy.
        if (!progress(value, done, total)) {
            *canceled = true;
            break;
        }
        if ((r.flags & 3) == 3) {
            uint32_t lo, hi;
            while (ExeFileGetLinkRange(dst, r.lowestFileId, &lo, &hi)) {
                ExeFileDelete(dst, hi);
                ExeFileDelete(dst, hi | 0x80000000u);
                if (lo == hi)
                    break;
            }
            // Both ends of the source's id range are linked to the gathered streams; the temporary
            // id goes last because both links are made from it.
            ExeFileLink(dst, r.highestFileId, temp);
            ExeFileLink(dst, r.lowestFileId, temp);
            ExeFileDelete(dst, temp);
        }
    }
    // Reached after a cancel too. The throttle is shared by all files, and it ends at no limit
    // with auto commit on, whatever was set before the copy.
    ExeFileSetThrottle(0);
    ExeFileSetAutoCommit(dst, true);
}
