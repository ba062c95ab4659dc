/*
 * Reads bytes from disk, memory or an empty source through one buffered front. Read cuts requests
 * to the window set by the start offset and length, then copies from an aligned block or goes
 * straight to the kind. Blocks are filled by FillInto, which calls the kind's read and seek
 * through the observed wrappers. With double buffering on, a thread shared between files fills the
 * next block while the reader uses the current one, and a semaphore hands that block back and
 * forth. Open comes first, EnableDoubleBuffer after it, and Close last.
 */
#include "Sono/src/sono_file.h"

#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"

namespace {

// Recursive, so a thread that already holds it can take it again; each lock needs its own unlock
// from the same thread.
std::recursive_mutex s_diskBusy;

// Swaps nibbles, then bit pairs, then single bits. For example 0x01 becomes 0x10, then 0x40, then
// 0x80.
uint8_t ReverseBits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Calls must be paired on one thread. While it is held, disk reads from threads other than the
// system's init thread wait in SonoDiskFile::KindRead.
void SonoFileDiskBusy(bool on) {
    if (on)
        s_diskBusy.lock();
    else
        s_diskBusy.unlock();
}

SonoFile::SonoFile()
    : length(0), baseLength(0), fullSize(0), userHandle(nullptr), userValue(nullptr), name{}, key{}, keyLength(0), keyPosition(0),
      blockSize(SONO_FILE_DEFAULT_BLOCK), position(0), startOffset(0), blockStart(0), blockFill(0), blockValid(false),
      readAny(false), flags(SONO_FILE_SEEKABLE | SONO_FILE_KEEP_NAME), system(nullptr), buffer(nullptr),
      threadLink{}, thread(nullptr), fillSemaphore(nullptr), blockData(nullptr), aheadData(nullptr), aheadStart(0),
      aheadFill(0), aheadValid(false), aheadResult(SONO_RESULT_OK), percentBuffered(0), kindPosition(0),
      fillRequested(false) {
    // The link carries the file as its owner, which is how the file thread gets from a list entry
    // back to the file.
    SonoLinkInit(&threadLink, this);
}

// Releases only the block buffer. The semaphore, the place in the file thread's list and the
// kind's handle are given up in Close, which has to run first.
SonoFile::~SonoFile() {
    SONO_FREE(buffer);
}

// Default for kinds without tags. The list pointer is cleared so the caller is not left with a
// stale one.
SonoResult SonoFile::GetTags(SonoTagList **outList) {
    if (outList)
        *outList = nullptr;
    return SONO_RESULT_UNSUPPORTED;
}

SonoResult SonoFile::KindCancel() {
    return SONO_RESULT_OK;
}

// Keeps the pointer, not a copy, so the observers must outlive their use by the system's files.
// Null turns observing off.
SonoResult SonoSystemSetFileObservers(SonoSystem *system, const SonoFileObservers *observers) {
    if (!system)
        return SONO_RESULT_BAD_ARGUMENT;
    system->fileObservers = observers;
    return SONO_RESULT_OK;
}

const SonoFileObservers *SonoFile::Observers() const {
    return system ? system->fileObservers : nullptr;
}

// The observer runs even when the read fails, and sees the bytes as the kind gave them, before
// Read swaps or decodes them. It may run on the file thread. The count is read afterwards whatever
// the result, so callers start it at zero.
SonoResult SonoFile::KindReadObserved(void *out, uint32_t bytes, uint32_t *outRead) {
    const SonoResult r = KindRead(out, bytes, outRead);
    if (const SonoFileObservers *o = Observers(); o && o->read)
        o->read(userHandle, out, *outRead, 0, userValue);
    return r;
}

SonoResult SonoFile::KindSeekObserved(uint32_t at) {
    const SonoResult r = KindSeek(at);
    if (const SonoFileObservers *o = Observers(); o && o->seek)
        o->seek(userHandle, at, userValue);
    return r;
}

// Resets the per-open state, lets the kind open its source, then settles the length. A newLength
// of 0 means the length is taken from the kind. On failure of the kind's open the buffer is
// released again.
SonoResult SonoFile::Open(const void *nameOrData, uint32_t newLength, bool unicode, const char *newKey) {
    // Only flags that belong to a single open are cleared; whether the file can seek and keeps its
    // name carries over.
    flags &= ~(SONO_FILE_SWAP_BYTES | SONO_FILE_STARVING | SONO_FILE_CANCEL | SONO_FILE_UNICODE);
    if (unicode)
        flags |= SONO_FILE_UNICODE;
    position = 0;
    kindPosition = 0;
    blockValid = false;
    readAny = false;
    length = baseLength = fullSize = newLength;
    keyLength = 0;
    keyPosition = 0;
    if (newKey) {
        size_t n = std::strlen(newKey);
        // A longer key is cut to the field. The copy has no terminator, so keyLength alone tells
        // where it ends.
        keyLength = int32_t(n < size_t(SONO_FILE_KEY_MAX) ? n : size_t(SONO_FILE_KEY_MAX));
        std::memcpy(key, newKey, size_t(keyLength));
    }
    if (blockSize > 0 && !buffer) {
        buffer = static_cast<uint8_t *>(SONO_CALLOC(blockSize));
        if (!buffer)
            return SONO_RESULT_OUT_OF_MEMORY;
        blockData = buffer;
    }
    name[0] = 0;
    // fullSize goes in holding newLength. The disk kind passes it on to be filled by the system
    // open, the memory kind leaves it as it is, and the empty kind sets it to 0.
    SonoResult r = KindOpen(nameOrData, &fullSize);
    if (r != SONO_RESULT_OK) {
        SONO_FREE(buffer);
        buffer = nullptr;
        return r;
    }
    // Fills in the caller's name only if the kind stored none. The memory kind clears the
    // keep-name flag in its open, so its data is not copied here as if it were text.
    if ((flags & SONO_FILE_KEEP_NAME) && !name[0] && nameOrData && !unicode) {
        std::strncpy(name, static_cast<const char *>(nameOrData), sizeof(name) - 1);
        name[sizeof(name) - 1] = 0;
    }
    userHandle = userValue = nullptr;
    // The observer gets the address of fullSize, so a size it changes is the one used below when
    // no length was given.
    if (const SonoFileObservers *o = Observers(); o && o->open)
        o->open(name, unicode ? 1 : 0, &fullSize, &userHandle, &userValue);
    if (length == 0)
        length = fullSize;
    // Remembers the length before any start offset, for SetStartOffset to begin from.
    baseLength = length;
    return SONO_RESULT_OK;
}

// The order matters: cancelling stops the fill loop early, the wait lets a pending fill end, and
// leaving the thread's list keeps it from touching this file. Only then can the handle, the
// semaphore and the buffers go.
SonoResult SonoFile::Close() {
    Cancel();
    WaitForFill();
    if (thread)
        SonoFileThread::Leave(this);
    const SonoResult r = KindClose();
    if (fillSemaphore) {
        SonoSemaphoreDelete(fillSemaphore);
        fillSemaphore = nullptr;
    }
    if (const SonoFileObservers *o = Observers(); o && o->close)
        o->close(userHandle, userValue);
    SONO_FREE(buffer);
    buffer = blockData = aheadData = nullptr;
    blockValid = aheadValid = false;
    return r;
}

SonoResult SonoFile::Cancel() {
    flags |= SONO_FILE_CANCEL;
    return KindCancel();
}

// Starts again from baseLength, so repeated calls do not add up. With 1000 bytes in all, an offset
// of 300 leaves a length of 700, and a later offset of 0 brings back 1000. An offset past the end
// leaves 0. The read position is not moved.
SonoResult SonoFile::SetStartOffset(uint32_t offset) {
    startOffset = offset;
    length = baseLength;
    const uint32_t rest = fullSize > offset ? fullSize - offset : 0;
    if (rest < length)
        length = rest;
    return SONO_RESULT_OK;
}

// The position is absolute inside the class; callers see it counted from the start offset.
SonoResult SonoFile::Tell(uint32_t *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = position - startOffset;
    return SONO_RESULT_OK;
}

// Origins are 0 for the window's start, 1 for the current position and 2 for the window's end. A
// buffered file only records the target here, while an unbuffered one moves the kind at once.
SonoResult SonoFile::Seek(int32_t offset, int32_t origin) {
    uint32_t base = 0;
    switch (origin) {
    case 0:
        base = startOffset;
        break;
    case 1:
        base = position;
        break;
    case 2:
        base = startOffset + length;
        break;
    default:
        return SONO_RESULT_BAD_ARGUMENT;
    }
    // 32-bit positions as the files have them: a negative target wraps high
    // and is brought back to 0.
    uint32_t target = base + uint32_t(offset);
    const uint32_t end = length == SONO_FILE_UNKNOWN_LENGTH ? SONO_FILE_UNKNOWN_LENGTH : startOffset + length;
    // From position 10 an offset of -20 wraps to 4294967286, which is past the end of a small file
    // and becomes 0. A positive offset that overshoots stops at the end instead.
    if (target > end)
        target = offset < 0 ? 0 : end;
    if (!(flags & SONO_FILE_SEEKABLE) && blockSize > 0) {
        // Before the first read, a file that cannot seek may still start anywhere in its first
        // block.
        if (!readAny && target >= blockSize)
            return SONO_RESULT_CANNOT_SEEK;
        const uint32_t next = blockStart + blockSize;
        // After that only the current block and the one following it can be reached. With
        // blockSize 2048 and blockStart 4096, next is 6144, so targets from 4096 to 8191 pass.
        if (readAny && (uint64_t(target) + blockSize < next || uint64_t(target) >= uint64_t(next) + blockSize))
            return SONO_RESULT_CANNOT_SEEK;
    }
    // Puts the key index where the target falls in the repeating key: with a key of 3 bytes,
    // position 10 uses index 1.
    keyPosition = keyLength ? int32_t(target % uint32_t(keyLength)) : 0;
    position = target;
    if (blockSize > 0)
        return SONO_RESULT_OK;  // the block is read again when needed
    const SonoResult r = KindSeekObserved(target);
    kindPosition = target;
    return r;
}

// Used by both the reader and the file thread. They share kindPosition and the kind itself, so a
// reader must let a pending fill end before it calls this.
SonoResult SonoFile::FillInto(uint8_t *dst, uint32_t at, uint32_t *outFilled) {
    *outFilled = 0;
    // Fills that follow on from each other need no seek, which is what lets a file that cannot
    // seek be read block by block.
    if (kindPosition != at) {
        if (!(flags & SONO_FILE_SEEKABLE) && readAny)
            return SONO_RESULT_CANNOT_SEEK;
        const SonoResult r = KindSeekObserved(at);
        if (r != SONO_RESULT_OK)
            return r;
        kindPosition = at;
    }
    // Never ask a kind for bytes past the window: the empty kind refuses that.
    uint32_t want = blockSize;
    if (length != SONO_FILE_UNKNOWN_LENGTH) {
        const uint64_t end = uint64_t(startOffset) + length;
        // With a window ending at 5000 and blocks of 2048, the fill at 4096 asks for 904 bytes. At
        // or past the end it asks for none.
        want = end > at ? uint32_t(end - at < want ? end - at : want) : 0;
    }
    uint32_t filled = 0;
    SonoResult r = SONO_RESULT_OK;
    while (filled < want && !(flags & SONO_FILE_CANCEL)) {
        uint32_t n = 0;
        r = KindReadObserved(dst + filled, want - filled, &n);
        // A kind may deliver in pieces, so the loop goes on until the block is full. No bytes, or
        // a count larger than was asked for, ends it without being added.
        if (n == 0 || n > want - filled)
            break;
        filled += n;
        if (r != SONO_RESULT_OK)
            break;
    }
    kindPosition += filled;
    *outFilled = filled;
    // The end of the data is not an error for a block. The short fill count carries it, and Read
    // reports the end when it runs out of bytes in the block.
    return r == SONO_RESULT_END_OF_DATA ? SONO_RESULT_OK : r;
}

SonoResult SonoFile::FillBlock(uint32_t at) {
    const SonoResult r = FillInto(blockData, at, &blockFill);
    blockStart = at;
    // A failed fill is tried again by the next read, not kept as a short
    // block that would read as the end of the file.
    blockValid = r == SONO_RESULT_OK || blockFill > 0;
    readAny = true;
    return r;
}

// Taking the semaphore waits for the thread's signal. It is signalled again at once because the
// next RequestAhead has to take it.
void SonoFile::WaitForFill() {
    if (!fillSemaphore || !(flags & SONO_FILE_FILL_PENDING))
        return;
    flags |= SONO_FILE_STARVING;
    SonoSemaphoreWait(fillSemaphore);
    SonoSemaphoreSignal(fillSemaphore);
    flags &= ~uint32_t(SONO_FILE_STARVING | SONO_FILE_FILL_PENDING);
}

// Takes the semaphore on the thread's behalf; FinishFillAhead gives it back. Called with no fill
// pending, otherwise the wait here lasts until that fill ends.
void SonoFile::RequestAhead(uint32_t at) {
    aheadValid = false;
    if (length != SONO_FILE_UNKNOWN_LENGTH && uint64_t(at) >= uint64_t(startOffset) + length)
        return;  // nothing left to read ahead
    aheadStart = at;
    SonoSemaphoreWait(fillSemaphore);
    flags |= SONO_FILE_FILL_PENDING;
    // Stored after aheadStart with release order, so a thread that sees the request through an
    // acquiring load also sees where to read.
    fillRequested.store(true, std::memory_order_release);
    thread->Wake();
}

void SonoFile::FillAheadData() {
    aheadResult = FillInto(aheadData, aheadStart, &aheadFill);
    aheadValid = true;
}

void SonoFile::FinishFillAhead() {
    fillRequested.store(false, std::memory_order_relaxed);
    SonoSemaphoreSignal(fillSemaphore);
}

// Makes the block at this position current, then asks for the one after it. Without a thread it is
// a plain fill.
SonoResult SonoFile::TakeBlock(uint32_t at) {
    if (!thread)
        return FillBlock(at);
    // Needed before looking at the ahead fields or filling directly, since the thread may still be
    // writing them and moving the kind.
    WaitForFill();
    SonoResult r = SONO_RESULT_OK;
    if (aheadValid && aheadStart == at) {
        // The buffers trade places without copying: the block just used up becomes the target of
        // the next fill.
        uint8_t *t = blockData;
        blockData = aheadData;
        aheadData = t;
        blockStart = at;
        blockFill = aheadFill;
        blockValid = true;
        r = aheadResult;
    } else {
        r = FillBlock(at);
    }
    if (r != SONO_RESULT_OK)
        return r;
    RequestAhead(at + blockSize);
    const uint32_t bufferSize = 2 * blockSize;
    const uint32_t ahead = blockStart + blockFill > position ? blockStart + blockFill - position : 0;
    // Counts only the current block against both buffers. With blocks of 2048 and the position at
    // the start of a full one, 2048 * 100 / 4096 gives 50.
    percentBuffered = uint32_t(uint64_t(ahead) * 100 / bufferSize);
    return SONO_RESULT_OK;
}

// Does nothing for an unbuffered file or one that already has a thread.
SonoResult SonoFile::EnableDoubleBuffer(uint32_t size, const void *existing) {
    if (blockSize == 0 || thread)
        return SONO_RESULT_OK;
    SonoResult r = SonoSemaphoreCreate(&fillSemaphore);
    if (r != SONO_RESULT_OK)
        return r;
    // Leaves the semaphore free to take, as no fill is running yet; the first RequestAhead would
    // otherwise wait for a signal nobody sends.
    SonoSemaphoreSignal(fillSemaphore);
    if (size < SONO_FILE_DEFAULT_BLOCK)
        size = SONO_FILE_DEFAULT_BLOCK;
    // Rounds down to whole old blocks, but never below one. With blockSize 2048, a size of 5000
    // gives 4096, provided the default minimum has not raised it.
    const uint32_t newBlock = size < blockSize ? blockSize : size - size % blockSize;
    auto *fresh = static_cast<uint8_t *>(SONO_CALLOC(2 * newBlock));
    if (!fresh)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The block the reader is in stays readable from the new buffer.
    if (existing && blockValid)
        std::memcpy(fresh, existing, blockFill < newBlock ? blockFill : newBlock);
    else
        blockValid = false;
    // Released only after the copy above, in case the existing data lies in this buffer.
    SONO_FREE(buffer);
    buffer = blockData = fresh;
    aheadData = fresh + newBlock;
    aheadValid = false;
    if (blockValid && blockFill > newBlock)
        blockFill = newBlock;
    // Blocks keep their alignment to the new block size.
    if (blockValid && blockStart % newBlock != 0)
        blockValid = false;
    blockSize = newBlock;
    r = SonoFileThread::Join(this);
    if (r != SONO_RESULT_OK)
        return r;
    // With no current block there is no next one to ask for; the first TakeBlock will do so.
    if (blockValid)
        RequestAhead(blockStart + blockSize);
    return SONO_RESULT_OK;
}

// Delivers up to count elements and moves the position by the bytes copied. Swapping and decoding
// happen in the caller's memory after all bytes are there, so the blocks keep the source's bytes.
SonoResult SonoFile::Read(void *out, uint32_t elementSize, uint32_t count, uint32_t *outRead) {
    if (outRead)
        *outRead = 0;
    if (!out || elementSize == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint64_t want = uint64_t(elementSize) * count;
    if (want > 0x7FFFFFFFu)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t total = uint32_t(want);
    SonoResult result = SONO_RESULT_OK;
    if (length != SONO_FILE_UNKNOWN_LENGTH) {
        const uint64_t end = uint64_t(startOffset) + length;
        // A position beyond the window is an error, while one exactly at its end falls through and
        // gives the end of data with nothing read.
        if (position > end)
            return SONO_RESULT_DATA_BAD;
        if (position + uint64_t(total) > end) {
            // At position 900 of 1000, a request for 200 bytes delivers 100 and still returns the
            // end of data.
            total = uint32_t(end - position);
            result = SONO_RESULT_END_OF_DATA;
        }
    }
    auto *dst = static_cast<uint8_t *>(out);
    uint32_t done = 0;
    while (done < total) {
        const uint32_t remaining = total - done;
        if (blockSize == 0 ||
            (!thread && (flags & SONO_FILE_SEEKABLE) && position % blockSize == 0 && remaining > blockSize)) {
            // Large reads go straight to the caller, whole blocks at a time.
            if (kindPosition != position) {
                const SonoResult r = KindSeekObserved(position);
                if (r != SONO_RESULT_OK)
                    return r;
                kindPosition = position;
            }
            // With 5000 bytes left and blocks of 2048, 4096 are asked for directly and the last
            // 904 come through the block buffer.
            const uint32_t ask = blockSize ? remaining - remaining % blockSize : remaining;
            uint32_t n = 0;
            const SonoResult r = KindReadObserved(dst + done, ask, &n);
            if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
                return r;
            kindPosition += n;
            position += n;
            done += n;
            readAny = true;
            if (n == 0) {
                result = SONO_RESULT_END_OF_DATA;
                break;
            }
            continue;
        }
        const uint32_t at = position - position % blockSize;
        if (!blockValid || blockStart != at) {
            const SonoResult r = TakeBlock(at);
            if (r != SONO_RESULT_OK)
                return r;
        }
        const uint32_t inBlock = position - blockStart;
        const uint32_t avail = blockFill > inBlock ? blockFill - inBlock : 0;
        // The block holds nothing at this position, because its fill came up short.
        if (avail == 0) {
            result = SONO_RESULT_END_OF_DATA;
            break;
        }
        const uint32_t n = remaining < avail ? remaining : avail;
        std::memcpy(dst + done, blockData + inBlock, n);
        position += n;
        done += n;
    }
    if ((flags & SONO_FILE_SWAP_BYTES) && (elementSize == 2 || elementSize == 4)) {
        // Reverses the bytes of whole elements only. With 7 bytes and an element size of 4, the
        // last 3 stay as they are.
        for (uint32_t i = 0; i + elementSize <= done; i += elementSize)
            for (uint32_t a = 0, b = elementSize - 1; a < b; ++a, --b) {
                const uint8_t t = dst[i + a];
                dst[i + a] = dst[i + b];
                dst[i + b] = t;
            }
    }
    if (keyLength > 0) {
        for (uint32_t i = 0; i < done; ++i) {
            // Each byte is combined with its key byte by exclusive or and then has its bits
            // reversed; the other order would give different bytes. The key index carries over to
            // the next read.
            dst[i] = ReverseBits(uint8_t(dst[i] ^ key[keyPosition]));
            if (++keyPosition >= keyLength)
                keyPosition = 0;
        }
    }
    // Counts whole elements: 7 bytes of size 4 report 1, though the position has moved by 7.
    if (outRead)
        *outRead = done / elementSize;
    return result;
}

// ---- the file thread ----

namespace {

std::mutex s_threadLock;  // guards the shared thread's making and ending
SonoFileThread *s_shared;

}  // namespace

// Makes one pass over the listed files and fills those with a request. The list lock is held
// except during the fill itself, so other files can join or leave meanwhile.
SonoResult SonoFileThread::Routine(void *self) {
    auto *t = static_cast<SonoFileThread *>(self);
    SonoLockEnter(t->lock);
    for (SonoLink *at = t->files.next; at != &t->files; at = t->cursor) {
        // The next entry is kept in the thread object rather than in a local, so that Leave can
        // move it on if that very file goes away during a fill.
        t->cursor = at->next;
        auto *file = static_cast<SonoFile *>(at->owner);
        if (!file->FillRequested())
            continue;
        // The reader may need the lock meanwhile; the file stays listed
        // until its close has waited for this fill.
        SonoLockLeave(t->lock);
        file->FillAheadData();
        SonoLockEnter(t->lock);
        // Signalled under the lock: a closing file leaves the list (and
        // deletes its semaphore) only after this.
        file->FinishFillAhead();
    }
    SonoLockLeave(t->lock);
    return SONO_RESULT_OK;
}

// The first file makes the shared thread and later ones only add themselves to its list. The outer
// mutex is taken before the list lock, as in Leave.
SonoResult SonoFileThread::Join(SonoFile *file) {
    std::lock_guard<std::mutex> guard(s_threadLock);
    if (!s_shared) {
        void *block = SONO_CALLOC(sizeof(SonoFileThread));
        if (!block)
            return SONO_RESULT_OUT_OF_MEMORY;
        auto *t = static_cast<SonoFileThread *>(block);
        t->files = SonoLink{};
        SonoLinkInit(&t->files);
        t->cursor = &t->files;
        t->kind = 5;
        t->fileCount = 0;
        // The memory comes from a plain allocation, so the thread member is constructed in place
        // and needs its destructor called by hand wherever the block is freed.
        new (&t->thread) SonoThread();
        SonoResult r = SonoLockCreate(&t->lock, false);
        if (r == SONO_RESULT_OK)
            r = t->thread.Create("Sono file thread", Routine, t, SONO_THREAD_PRIORITY_ABOVE_NORMAL, 0, true, 0);
        if (r != SONO_RESULT_OK) {
            t->thread.~SonoThread();
            if (t->lock)
                SonoLockDelete(t->lock);
            SONO_FREE(block);
            return r;
        }
        // Published only once the lock and the thread both exist, so a failed start leaves nothing
        // for the next Join to find.
        s_shared = t;
    }
    SonoLockEnter(s_shared->lock);
    SonoLinkAddBefore(&s_shared->files, &file->threadLink);
    ++s_shared->fileCount;
    SonoLockLeave(s_shared->lock);
    file->thread = s_shared;
    return SONO_RESULT_OK;
}

void SonoFileThread::Leave(SonoFile *file) {
    std::lock_guard<std::mutex> guard(s_threadLock);
    SonoFileThread *t = file->thread;
    file->thread = nullptr;
    SonoLockEnter(t->lock);
    // Routine may be about to visit this file; stepping the cursor past it keeps the pass on a
    // listed entry.
    if (t->cursor == &file->threadLink)
        t->cursor = file->threadLink.next;
    SonoUnlink(&file->threadLink);
    // The last file to leave ends the thread. The outer mutex stays held until the end, so no Join
    // can pick up a thread that is being taken down.
    const bool last = --t->fileCount == 0;
    SonoLockLeave(t->lock);
    if (!last)
        return;
    t->thread.Close();
    t->thread.~SonoThread();
    SonoLockDelete(t->lock);
    if (s_shared == t)
        s_shared = nullptr;
    SONO_FREE(t);
}

SonoResult SonoFileThread::Wake() {
    return thread.Wake();
}

// ---- disk ----

SonoDiskFile::SonoDiskFile() : handle(nullptr) {}

// Because this stores the full path as the name, Open does not put the caller's shorter form
// there.
SonoResult SonoDiskFile::KindOpen(const void *nameOrData, uint32_t *outSize) {
    const char *fileName = static_cast<const char *>(nameOrData);
    if (!fileName)
        return SONO_RESULT_BAD_ARGUMENT;
    // 16-bit names have no counterpart in this platform's file calls.
    if (flags & SONO_FILE_UNICODE)
        return SONO_RESULT_UNSUPPORTED;
    if (!fileName[0])
        return SONO_RESULT_NOT_FOUND;
    char full[2048];
    if (SonoOsFullPath(fileName, full, sizeof(full)) != SONO_RESULT_OK)
        return SONO_RESULT_BAD_ARGUMENT;
    // The kept name is cut to its field; the open uses the caller's whole name.
    size_t kept = strnlen(full, sizeof(name) - 1);
    std::memcpy(name, full, kept);
    name[kept] = 0;
    return SonoOsFileOpen(fileName, outSize, &handle);
}

// Without an open handle this succeeds, and clearing the handle makes a second close harmless.
SonoResult SonoDiskFile::KindClose() {
    if (!handle)
        return SONO_RESULT_OK;
    const SonoResult r = SonoOsFileClose(handle);
    handle = nullptr;
    return r;
}

SonoResult SonoDiskFile::KindRead(void *out, uint32_t bytes, uint32_t *outRead) {
    uint32_t self = 0;
    SonoOsGetCurrentThreadId(&self);
    // Reads on the init thread, or by a file with no system, skip the disk lock. The init thread
    // can therefore hold it to keep other threads' reads back and still read itself.
    const bool away = system && self != system->initThreadId;
    if (away)
        SonoFileDiskBusy(true);
    const SonoResult r = SonoOsFileRead(handle, out, bytes, outRead);
    if (away)
        SonoFileDiskBusy(false);
    return r;
}

SonoResult SonoDiskFile::KindSeek(uint32_t at) {
    return SonoOsFileSeek(handle, at);
}

// ---- memory ----

SonoMemoryFile::SonoMemoryFile() : memoryPosition(0), memory(nullptr) {}

// The data is used in place, so it must stay alive until the file is closed. No size is reported;
// it comes from the length given to Open.
SonoResult SonoMemoryFile::KindOpen(const void *nameOrData, uint32_t *) {
    memoryPosition = 0;
    flags &= ~SONO_FILE_KEEP_NAME;
    memory = static_cast<const uint8_t *>(nameOrData);
    return SONO_RESULT_OK;
}

SonoResult SonoMemoryFile::KindClose() {
    return SONO_RESULT_OK;
}

SonoResult SonoMemoryFile::KindRead(void *out, uint32_t bytes, uint32_t *outRead) {
    // Bounded by the whole block: kind positions are absolute, the window
    // length is counted from the start offset.
    const uint32_t left = baseLength > memoryPosition ? baseLength - memoryPosition : 0;
    const uint32_t n = bytes < left ? bytes : left;
    if (n)
        std::memcpy(out, memory + memoryPosition, n);
    memoryPosition += n;
    *outRead = n;
    // With 100 bytes in all and the position at 90, a request for 20 copies 10 and reports the end
    // of data.
    return n < bytes ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

SonoResult SonoMemoryFile::KindSeek(uint32_t at) {
    memoryPosition = at < baseLength ? at : baseLength;
    return SONO_RESULT_OK;
}

// ---- empty ----

SonoNullFile::SonoNullFile() : nullPosition(0) {}

SonoResult SonoNullFile::KindOpen(const void *, uint32_t *outSize) {
    nullPosition = 0;
    *outSize = 0;
    return SONO_RESULT_OK;
}

SonoResult SonoNullFile::KindClose() {
    return SONO_RESULT_OK;
}

// Leaves the output memory untouched and only counts. Going past the length is a bad argument here
// rather than the end of data: at 90 of 100, a request for 20 counts 10 and fails.
SonoResult SonoNullFile::KindRead(void *, uint32_t bytes, uint32_t *outRead) {
    const uint32_t left = baseLength > nullPosition ? baseLength - nullPosition : 0;
    const uint32_t n = bytes < left ? bytes : left;
    nullPosition += n;
    *outRead = n;
    return n < bytes ? SONO_RESULT_BAD_ARGUMENT : SONO_RESULT_OK;
}

// A target past the length is held at the length, so the next read counts nothing.
SonoResult SonoNullFile::KindSeek(uint32_t at) {
    nullPosition = at < baseLength ? at : baseLength;
    return SONO_RESULT_OK;
}
