/*
 * Runs file I/O on POSIX descriptors, with flock standing in for Windows sharing modes. An open
 * yields a CExeFile; the queued calls wrap their arguments in a Request and post it, and a worker
 * later enters Run, which executes it under the file's lock and then notifies. A failed queued
 * write leaves an error on the file that later flushes and barriers report. The synchronous forms
 * use the descriptor directly on the calling thread, outside the queue's order. Close gives up the
 * lock at once, while queued requests keep the object alive.
 */
#include "base/os/exe/exefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exefileq.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/os/ospath.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlstr.h"

namespace {

// Allocated zeroed by Queue and freed by ReleaseArg. The notify procedure gets a pointer into it,
// not a copy.
struct Request {
    uint32_t op;
    bool notify;
    int fault;  // test fault decided when the write was queued
    ExeFileNotifyRec rec;
};

// Number, counted from 1, of the first write to fail; 0 turns the test fault off.
std::atomic<uint32_t> s_faultFrom{0};
std::atomic<int> s_faultErr{EIO};
std::atomic<uint32_t> s_writeCount{0};

// Maps errno values from open and flock to file codes. A lock held elsewhere gives EWOULDBLOCK and
// so a sharing violation; an unlisted value is logged and becomes EXE_FILE_PATH_INVALID.
uint32_t MapError(int err) {
    switch (err) {
    case 0:
        return EXE_FILE_SUCCESS;
    case ENOENT:
        return EXE_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return EXE_FILE_PATH_INVALID;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
        return EXE_FILE_ACCESS_DENIED;
    case EWOULDBLOCK:
    case ETXTBSY:
        return EXE_FILE_SHARING_VIOLATION;
    default:
        ExeLogMsg(1, "Unexpected Win32 error [%#x]", OsErrorFromErrno(err));
        return EXE_FILE_PATH_INVALID;
    }
}

// Error codes of failed I/O on an open file (not open errors).
uint32_t IoError(int err) {
    // An err of 0 is taken as EIO, so that a failure without a code is not passed on as no error.
    return err == ENOSPC || err == EDQUOT ? OS_ERROR_DISK_FULL : OsErrorFromErrno(err ? err : EIO);
}

}  // namespace

class CExeFile : public CExeFileTaskHandler {
public:
    CExeFile(int fd, ExeFileNotifyProc notify, void *value) : m_fd(fd), m_notify(notify), m_notifyValue(value) {
        CritSectInit(&m_lock);
    }
    ~CExeFile() override {
        if (m_fd >= 0)
            close(m_fd);  // also drops the flock
        m_fd = -1;
        CritSectDelete(&m_lock);
    }

    // Entered with taskLock held. The file's lock is taken before taskLock is left, so no later
    // task of this file can slip in between and overtake this one. The notification comes after
    // the file's lock is left: the callback does not block the file's I/O, but callbacks for one
    // file can overlap or finish in another order than their requests ran.
    void Run(void *arg, uintptr_t, uint32_t key, CRITICAL_SECTION *taskLock) override {
        auto *req = static_cast<Request *>(arg);
        CritSectEnter(&m_lock);
        CritSectLeave(taskLock);
        Execute(req);
        CritSectLeave(&m_lock);
        if (req->notify && m_notify) {
            req->rec.taskId = key;
            m_notify(this, req->op, &req->rec, &m_notifyValue);
        }
    }
    void ReleaseArg(void *arg) override { MemFree(arg); }

    // Needs m_lock held, which guards m_stickyError and keeps the file's requests apart.
    void Execute(Request *req) {
        ExeFileNotifyRec &r = req->rec;
        switch (req->op) {
        case NOTIFY_FILE_READ:
            r.result = Read(r.offset, r.buffer, r.bytes);
            break;
        case NOTIFY_FILE_WRITE:
            r.result = req->fault ? IoError(req->fault) : Write(r.offset, r.buffer, r.bytes);
            // Just the first error is kept, and it is not cleared: later writes are still tried,
            // but each later flush or barrier reports it.
            if (r.result && !m_stickyError)
                m_stickyError = r.result;
            break;
        case NOTIFY_FILE_FLUSH: {
            uint32_t result = 0;
            if (r.size != IO_FILE_DONT_TRUNCATE && ftruncate(m_fd, off_t(r.size)) != 0)
                result = IoError(errno);
            // Syncs even when the size change failed, so earlier writes still get to disk; the
            // first of the two errors is the one returned.
            if (fdatasync(m_fd) != 0 && !result)
                result = IoError(errno);
            r.result = result ? result : m_stickyError;
            break;
        }
        case NOTIFY_FILE_BARRIER:
            // Needs no I/O: requests of a file run in queue order, so when the barrier's turn
            // comes the earlier ones are done.
            r.result = m_stickyError;
            break;
        }
    }

    // Loops because pread may return less than asked. Reaching the end of the file is no error:
    // 100 bytes asked 40 before the end give one pread of 40, then one of 0, then 60 zeros and
    // result 0.
    uint32_t Read(uint64_t offset, void *buffer, uint32_t bytes) {
        auto *p = static_cast<uint8_t *>(buffer);
        uint32_t done = 0;
        uint32_t result = 0;
        while (done < bytes) {
            ssize_t n = pread(m_fd, p + done, bytes - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                result = IoError(errno);
            if (n <= 0)
                break;
            done += uint32_t(n);
        }
        // Past the end of the file (or after an error) the buffer reads as zeros.
        memset(p + done, 0, bytes - done);
        return result;
    }

    uint32_t Write(uint64_t offset, const void *buffer, uint32_t bytes) {
        auto *p = static_cast<const uint8_t *>(buffer);
        uint32_t done = 0;
        while (done < bytes) {
            ssize_t n = pwrite(m_fd, p + done, bytes - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // A pwrite that returns 0 sets no errno and would make the loop spin forever, so it
            // counts as EIO.
            if (n <= 0) {
                int err = n < 0 ? errno : EIO;
                if (err == ENOSPC || err == EDQUOT)
                    DiskFull();
                return IoError(err);
            }
            done += uint32_t(n);
        }
        return 0;
    }

    // The count advances only while a fault is armed. With s_faultFrom at 2 the first write makes
    // it 1 and passes; the second makes it 2 and fails, as does each one after it.
    static int TakeFault() {
        uint32_t faultFrom = s_faultFrom.load();
        if (faultFrom && s_writeCount.fetch_add(1) + 1 >= faultFrom)
            return s_faultErr.load();
        return 0;
    }

    [[noreturn]] static void DiskFull() {
        // The archive is consistent on disk at every moment; end the process
        // rather than go on without the space to store what the player does.
        ExeLogMsg(3, "Disk full!");
        fprintf(stderr, "Error: Disk full!\n");
        MemSetCrashing();
        // _exit skips exit handlers and static destructors, which could otherwise run under
        // threads that are still working.
        _exit(1);
    }

    // The buffer is not copied: it must stay valid, and for a write unchanged, until the request
    // has run. Returns the task id from the post.
    uint32_t Queue(uint32_t op, bool notify, void *object, uint64_t offset, void *buffer, uint32_t bytes,
                   uint64_t size) {
        auto *req = static_cast<Request *>(MEMALLOCZ(sizeof(Request)));
        req->op = op;
        req->notify = notify;
        req->rec.object = object;
        req->rec.offset = offset;
        req->rec.buffer = buffer;
        req->rec.bytes = bytes;
        req->rec.size = size;
        // Decided here and not in Execute, so the caller's order of queueing settles which write
        // fails, and a later change of the fault setting does not touch it.
        if (op == NOTIFY_FILE_WRITE)
            req->fault = TakeFault();
        return ExeFileTaskPost(this, req, 0);
    }

    int m_fd;
    CRITICAL_SECTION m_lock;
    ExeFileNotifyProc m_notify;
    void *m_notifyValue;
    uint32_t m_stickyError = 0;  // first failed write, under m_lock
};

// Tries read-write with an exclusive lock first, then, unless EXE_FILE_OPEN_WRITE demands writing,
// read-only with a shared lock. A file from the second attempt comes with a nonzero error, so
// callers must test the pointer to know whether the open worked.
CExeFile *ExeIoFileOpen(const char16_t *fullPath, ExeFileNotifyProc notifyProc, uint32_t *error, uint32_t flags,
                        void *notifyValue, uint64_t *size, uint64_t *time) {
    ASSERT(fullPath);
    ASSERT(error);
    ASSERT((flags & (EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_SHARED_READ)) !=
           (EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_SHARED_READ));
    // Three UTF-8 bytes per UTF-16 unit is the worst case, plus the terminator.
    char native[MAX_PATH * 3 + 1];
    if (!OsPathToNative(native, fullPath, sizeof(native))) {
        *error = EXE_FILE_PATH_INVALID;
        return nullptr;
    }
    int fd = -1;
    if (flags & EXE_FILE_OPEN_SHARED_READ) {
        *error = EXE_FILE_SHARING_VIOLATION;
    } else {
        // Read-write with no sharing: an exclusive lock on the descriptor.
        int oflags = O_RDWR | O_CLOEXEC;
        if ((flags & EXE_FILE_OPEN_WRITE) && !(flags & EXE_FILE_OPEN_NO_CREATE))
            oflags |= O_CREAT;
        fd = open(native, oflags, 0666);
        int err = fd < 0 ? errno : 0;
        // flock locks belong to the open file description, so a second open in this same process
        // conflicts too. LOCK_NB makes it fail instead of waiting.
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before close, which may overwrite errno.
            err = errno;
            close(fd);
            fd = -1;
        }
        *error = MapError(err);
        if (fd < 0 && (flags & EXE_FILE_OPEN_WRITE))
            return nullptr;
    }
    // Failure here replaces the first attempt's error; success leaves it in place to tell the
    // caller the file is read-only.
    if (fd < 0) {
        fd = open(native, O_RDONLY | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0) {
            err = errno;
            close(fd);
            fd = -1;
        }
        if (fd < 0) {
            *error = MapError(err);
            return nullptr;
        }
    }
    struct stat st;
    // A directory can be opened read-only, so the type has to be checked on the descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = EXE_FILE_NOT_FOUND;
        return nullptr;
    }
    if (size)
        *size = uint64_t(st.st_size);
    // Converts to Windows file time, 100 ns units since 1601; 11644473600 is the seconds from 1601
    // to 1970. A time of 1 s and 500 ns gives 116444736010000005.
    if (time)
        *time = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
    return new CExeFile(fd, notifyProc, notifyValue);
}

CExeFile *ExeIoFileOpenEx(const char16_t *fullPath, ExeFileNotifyProc notifyProc, uint32_t *error, uint32_t access,
                          uint32_t disposition, uint32_t share, uint32_t attributes, void *notifyValue,
                          uint64_t *size, uint64_t *time) {
    (void)attributes;
    ASSERT(fullPath);
    ASSERT(error);
    char native[MAX_PATH * 3 + 1];
    if (!OsPathToNative(native, fullPath, sizeof(native))) {
        *error = EXE_FILE_PATH_INVALID;
        return nullptr;
    }
    bool write = access & GENERIC_WRITE;
    int oflags = (write ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY) | O_CLOEXEC;
    // OPEN_EXISTING falls to the default and adds no flag, so a missing file ends as
    // EXE_FILE_NOT_FOUND. CREATE_NEW on an existing file fails with EEXIST, reported as
    // EXE_FILE_ACCESS_DENIED.
    switch (disposition) {
    case CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        oflags |= O_TRUNC;
        break;
    default:
        break;
    }
    int fd = open(native, oflags, 0666);
    int err = fd < 0 ? errno : 0;
    // Sharing: readers that let others read share the lock; anything else is exclusive.
    bool shared = !write && (share & FILE_SHARE_READ);
    if (fd >= 0 && flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        err = errno;
        close(fd);
        fd = -1;
    }
    *error = MapError(err);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = EXE_FILE_NOT_FOUND;
        return nullptr;
    }
    if (size)
        *size = uint64_t(st.st_size);
    if (time)
        *time = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
    return new CExeFile(fd, notifyProc, notifyValue);
}

void ExeIoFileClose(CExeFile *file, uint64_t size) {
    ASSERT(file);
    if (size != IO_FILE_DONT_TRUNCATE) {
        // Waits for the request now running, but not for those still queued, which run after the
        // size is set.
        CCritSectLock lock(&file->m_lock);
        if (ftruncate(file->m_fd, off_t(size)) != 0)
            ExeLogMsg(2, "Setting a file's size failed %#x", IoError(errno));
    }
    // The descriptor lives on until the last queued request is done, but the
    // caller is finished with the file: let the next opener in at once.
    flock(file->m_fd, LOCK_UN);
    // The caller must not use file after this, as the object may already be gone.
    ExeFileTaskRelease(file);
}

// Unlike the queued read, it returns false when the end of the file cuts the read short, though
// the rest of the buffer is zeroed just the same. It takes neither the queue nor m_lock, so it may
// run ahead of queued writes.
bool ExeIoFileReadNow(CExeFile *file, uint64_t offset, void *buffer, uint32_t bytes) {
    ASSERT(file);
    ASSERT(buffer || !bytes);
    auto *p = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t n = pread(file->m_fd, p + done, bytes - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    memset(p + done, 0, bytes - done);
    return done == bytes;
}

bool ExeIoFileWriteNow(CExeFile *file, uint64_t offset, const void *buffer, uint32_t bytes) {
    ASSERT(file);
    ASSERT(buffer || !bytes);
    // Synchronous writes count towards the test fault as well.
    if (CExeFile::TakeFault())
        return false;
    return file->Write(offset, buffer, bytes) == 0;
}

uint32_t ExeIoFileRead(CExeFile *file, uint64_t offset, void *buffer, uint32_t bytes, uint32_t flags,
                       void *object) {
    ASSERT(file);
    ASSERT(buffer || !bytes);
    // The synchronous path sends no notification, whatever the other flags say.
    if (flags & EXE_FILE_IO_SYNC) {
        ExeIoFileReadNow(file, offset, buffer, bytes);
        return 0;
    }
    return file->Queue(NOTIFY_FILE_READ, flags & EXE_FILE_IO_NOTIFY, object, offset, buffer, bytes,
                       IO_FILE_DONT_TRUNCATE);
}

uint32_t ExeIoFileWrite(CExeFile *file, uint64_t offset, const void *buffer, uint32_t bytes, uint32_t flags,
                        void *object) {
    ASSERT(file);
    ASSERT(buffer || !bytes);
    if (flags & EXE_FILE_IO_SYNC) {
        ExeIoFileWriteNow(file, offset, buffer, bytes);
        return 0;
    }
    // The const is dropped just to fit the record shared with reads; Write takes the buffer as
    // const again.
    return file->Queue(NOTIFY_FILE_WRITE, flags & EXE_FILE_IO_NOTIFY, object, offset, const_cast<void *>(buffer),
                       bytes, IO_FILE_DONT_TRUNCATE);
}

uint32_t ExeIoFileFlush(CExeFile *file, uint64_t size, bool notify, void *object) {
    ASSERT(file);
    return file->Queue(NOTIFY_FILE_FLUSH, notify, object, 0, nullptr, 0, size);
}

uint32_t ExeIoFileBarrier(CExeFile *file, bool notify, void *object) {
    ASSERT(file);
    return file->Queue(NOTIFY_FILE_BARRIER, notify, object, 0, nullptr, 0, IO_FILE_DONT_TRUNCATE);
}

// Reverses the conversion done at open: 116444736010000005 leaves 10000005 units, thus 1 s and 500
// ns. UTIME_OMIT keeps the access time as it is.
void ExeIoFileSetTime(CExeFile *file, uint64_t time) {
    ASSERT(file);
    uint64_t units = time - 11644473600ull * 10000000ull;
    timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[0].tv_sec = 0;
    ts[1].tv_sec = time_t(units / 10000000ull);
    ts[1].tv_nsec = long(units % 10000000ull) * 100;
    futimens(file->m_fd, ts);
}

void ExeIoFileSetWriteFault(uint32_t failFromWrite, int err) {
    s_writeCount.store(0);
    s_faultErr.store(err);
    // Stored last, so that a write that finds a newly armed fault also finds the cleared count and
    // the new error.
    s_faultFrom.store(failFromWrite);
}

namespace {

void *SlotAlloc(uint32_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

// A function pointer may be cast to another function type and back, but must be called through its
// real type; whoever reads a slot has to cast to the exact signature.
template <class Proc>
ExeApiProc AsSlot(Proc proc) {
    return reinterpret_cast<ExeApiProc>(proc);
}

}  // namespace

// The casts hide signature mismatches from the compiler, so a changed parameter list here must be
// matched by the slot's users.
void ExeIoFileRegister() {
    ExeApiSetSlot(EXE_API_FILE_ALLOC, AsSlot(&SlotAlloc));
    ExeApiSetSlot(EXE_API_FILE_OPEN, AsSlot(&ExeIoFileOpen));
    ExeApiSetSlot(EXE_API_FILE_OPEN_EX, AsSlot(&ExeIoFileOpenEx));
    ExeApiSetSlot(EXE_API_FILE_CLOSE, AsSlot(&ExeIoFileClose));
    ExeApiSetSlot(EXE_API_FILE_READ, AsSlot(&ExeIoFileRead));
    ExeApiSetSlot(EXE_API_FILE_WRITE, AsSlot(&ExeIoFileWrite));
    ExeApiSetSlot(EXE_API_FILE_FLUSH, AsSlot(&ExeIoFileFlush));
    ExeApiSetSlot(EXE_API_FILE_BARRIER, AsSlot(&ExeIoFileBarrier));
    ExeApiSetSlot(EXE_API_FILE_SET_TIME, AsSlot(&ExeIoFileSetTime));
}
