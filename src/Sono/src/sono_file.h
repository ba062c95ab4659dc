#pragma once
// The byte source under every codec: a buffered reader over one file kind
// (disk, memory, empty, ...) through a window given by a start offset and a
// length, with byte swapping for big-endian data and descrambling with a
// caller's key.

#include <atomic>
#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_thread.h"

class SonoSystem;
class SonoFileThread;
struct SonoTagList;

enum : uint32_t {
    SONO_FILE_SEEKABLE = 0x1,
    SONO_FILE_KEEP_NAME = 0x2,
    SONO_FILE_UNICODE = 0x4,
    SONO_FILE_SWAP_BYTES = 0x8,
    SONO_FILE_FILL_PENDING = 0x10,
    SONO_FILE_STARVING = 0x20,
    SONO_FILE_CANCEL = 0x40,
};

constexpr uint32_t SONO_FILE_DEFAULT_BLOCK = 2048;
constexpr uint32_t SONO_FILE_UNKNOWN_LENGTH = 0xFFFFFFFFu;
constexpr int32_t SONO_FILE_KEY_MAX = 32;

// Callbacks a program installs to watch the library's file work; each may
// be null. Open may fill the full size and the two values the others get.
struct SonoFileObservers {
    SonoResult (*open)(const char *name, int32_t unicode, uint32_t *fullSize, void **userHandle, void **userValue);
    SonoResult (*close)(void *userHandle, void *userValue);
    SonoResult (*read)(void *userHandle, void *buffer, uint32_t bytesRead, uint32_t reserved, void *userValue);
    SonoResult (*seek)(void *userHandle, uint32_t position, void *userValue);
};

// Installs the observers (null: none); the record must outlive the system's files.
SonoResult SonoSystemSetFileObservers(SonoSystem *system, const SonoFileObservers *observers);

class SonoFile {
public:
    SonoFile();
    virtual ~SonoFile();

    // The kind's part.
    virtual SonoResult GetTags(SonoTagList **outList);  // 74: no tags
    virtual SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) = 0;
    virtual SonoResult KindClose() = 0;
    virtual SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) = 0;
    virtual SonoResult KindSeek(uint32_t position) = 0;
    virtual SonoResult KindCancel();

    // length 0 takes the kind's full size. key: null for none.
    SonoResult Open(const void *nameOrData, uint32_t length, bool unicode, const char *key);
    SonoResult Close();
    SonoResult Cancel();
    SonoResult SetStartOffset(uint32_t offset);
    uint32_t GetStartOffset() const { return startOffset; }
    SonoResult Tell(uint32_t *out) const;
    // origin 0 window start, 1 current position, 2 window end. 20 when a file
    // that cannot seek would have to.
    SonoResult Seek(int32_t offset, int32_t origin);
    // Reads count elements of elementSize bytes. 19 at a position past the
    // window, 22 when the window ended the read.
    SonoResult Read(void *buffer, uint32_t elementSize, uint32_t count, uint32_t *outRead);
    // Two blocks of at least 2048 bytes (a whole number of the current
    // block): while the reader takes one, the file thread fills the next.
    // existing: bytes of the current buffer to keep, or null. Nothing for an
    // unbuffered file.
    SonoResult EnableDoubleBuffer(uint32_t size, const void *existing);
    // Bytes buffered ahead of the reader as a share of the buffer, 0..100.
    uint32_t GetPercentBuffered() const { return percentBuffered; }
    bool IsStarving() const { return (flags & SONO_FILE_STARVING) != 0; }
    // The file thread's part: fills the block asked for ahead, if any.
    bool FillRequested() const { return fillRequested.load(std::memory_order_acquire); }
    void FillAheadData();
    void FinishFillAhead();

    uint32_t length;      // readable through the window
    uint32_t baseLength;  // before the start offset was applied
    uint32_t fullSize;    // as the kind's open reported it
    void *userHandle;     // the observers' values for this file
    void *userValue;
    char name[256];
    uint8_t key[SONO_FILE_KEY_MAX];
    int32_t keyLength;
    int32_t keyPosition;
    uint32_t blockSize;  // 0: unbuffered
    uint32_t position;   // absolute
    uint32_t startOffset;
    uint32_t blockStart;  // absolute position of the buffered block
    uint32_t blockFill;   // bytes in the buffered block
    bool blockValid;
    bool readAny;  // a block has been read (for files that cannot seek)
    std::atomic<uint32_t> flags;
    SonoSystem *system;
    uint8_t *buffer;

    // Double buffering: the block the reader takes from (blockData) and the
    // one filled ahead of it; the fill semaphore is held while a fill runs.
    SonoLink threadLink;  // in the file thread's list
    SonoFileThread *thread;
    HSonoSemaphore fillSemaphore;
    uint8_t *blockData;
    uint8_t *aheadData;
    uint32_t aheadStart;
    uint32_t aheadFill;
    bool aheadValid;
    SonoResult aheadResult;
    uint32_t percentBuffered;

private:
    const SonoFileObservers *Observers() const;
    SonoResult KindReadObserved(void *out, uint32_t bytes, uint32_t *outRead);
    SonoResult KindSeekObserved(uint32_t at);
    SonoResult FillInto(uint8_t *dst, uint32_t at, uint32_t *outFilled);
    SonoResult FillBlock(uint32_t at);
    // Makes the block at `at` the reader's: the block filled ahead when it
    // is that one, else read now; then asks for the next one ahead.
    SonoResult TakeBlock(uint32_t at);
    void WaitForFill();
    void RequestAhead(uint32_t at);
    uint32_t kindPosition;  // where the kind's next read starts
    std::atomic<bool> fillRequested;
};

// A worker ("Sono file thread") that fills blocks ahead for the double
// buffered files on its list; every local file shares one, made with the
// first such file and ended with the last.
class SonoFileThread {
public:
    static SonoResult Join(SonoFile *file);
    static void Leave(SonoFile *file);
    SonoResult Wake();

    SonoLink files;
    SonoLink *cursor;  // the walk's next file
    HSonoLock lock;
    SonoThread thread;
    int32_t kind;  // 5: shared by local files
    int32_t fileCount;

private:
    static SonoResult Routine(void *self);
};

// Disk files take the library-wide disk lock around reads made away from the
// system's update thread, so worker threads read one at a time.
void SonoFileDiskBusy(bool on);

class SonoDiskFile : public SonoFile {
public:
    SonoDiskFile();
    // nameOrData: the file name. 23 for an empty name, 37 for none.
    SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) override;
    SonoResult KindClose() override;
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override;
    SonoResult KindSeek(uint32_t position) override;

    HSonoOsFile handle;
};

// Reads the caller's block in place; never copies or frees it.
class SonoMemoryFile : public SonoFile {
public:
    SonoMemoryFile();
    SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) override;
    SonoResult KindClose() override;
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override;
    SonoResult KindSeek(uint32_t position) override;

    uint32_t memoryPosition;
    const uint8_t *memory;
};

// A file with no data source: reads count bytes and deliver nothing.
class SonoNullFile : public SonoFile {
public:
    SonoNullFile();
    SonoResult KindOpen(const void *nameOrData, uint32_t *outSize) override;
    SonoResult KindClose() override;
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override;
    SonoResult KindSeek(uint32_t position) override;

    uint32_t nullPosition;
};
