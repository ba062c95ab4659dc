// The data archive container: header, master file table (MFT), directory and
// block space of one archive file, with a commit protocol that leaves a
// consistent archive on disk after a crash at any moment. The context does no
// I/O of its own and takes no locks: its owner supplies the I/O procedures and
// serialises every call.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t FILE_ID_UNUSED = 0;
inline constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
inline constexpr uint32_t ARCHIVE_ENTRY_BYTES = 24;
inline constexpr uint32_t ARCHIVE_NEW_BLOCK_SIZE = 512;
inline constexpr uint32_t ARCHIVE_MFT_SIGNATURE = 0x1A74664D;  // "Mft\x1a"

inline constexpr uint32_t ARCHIVE_FLAG_MODIFYING = 1;     // header flags bit 0
inline constexpr uint32_t ARCHIVE_FLAG_REPAIR = 2;        // header flags bit 1

// Completion codes handed to ExeArchiveNotify.
inline constexpr uint32_t ARCHIVE_NOTIFY_FLUSH = 0;
inline constexpr uint32_t ARCHIVE_NOTIFY_BARRIER = 2;

// Procedures of the owner. Each receives the owner's value first. The write,
// write-now, flush and barrier procedures are null for an archive that could
// only be opened for reading.
struct ExeArchiveProcs {
    void *value;
    // Synchronous read; false when not every byte could be read.
    bool (*readNow)(void *value, uint64_t offset, void *buffer, uint32_t bytes);
    // Starts the asynchronous read of a stream into the buffer of the file being opened.
    void (*readStream)(void *value, uint64_t offset, void *buffer, uint32_t bytes);
    // Asynchronous write of stream data, directory, MFT or header tail.
    void (*write)(void *value, uint64_t offset, const void *buffer, uint32_t bytes);
    // Synchronous write (the header of a new archive); false on failure.
    bool (*writeNow)(void *value, uint64_t offset, const void *buffer, uint32_t bytes);
    // Queues a flush; its completion comes back as ARCHIVE_NOTIFY_FLUSH.
    void (*flush)(void *value);
    // Queues an empty request behind everything queued before (ARCHIVE_NOTIFY_BARRIER).
    void (*barrier)(void *value);
    // Optional, during a repair.
    void (*progress)(void *value, uint32_t numerator, uint32_t denominator);
    // Optional: a stream's MFT index was freed by a delete or link and may be
    // given to the next new stream, so nothing may stay keyed by it.
    void (*freed)(void *value, uint32_t mftIndex);
};

struct ExeArchive;

// One record per stream of every stored file (24 bytes on the wire layout).
struct ExeArchiveFileRec {
    uint64_t offset;
    uint32_t size;  // stored size plus extraBytes
    uint8_t stream;
    uint8_t flags;  // for the caller's use
    uint16_t reserved;
    uint32_t lowestFileId;
    uint32_t highestFileId;
};

// Program id whose magic the archive carries (byte 0 is 0x32 + id).
inline constexpr uint32_t ARCHIVE_PROGRAM_ID = 1;

// Loads, repairs or (with create) creates. Null when the file holds no usable
// archive and may not be created.
ExeArchive *ExeArchiveOpen(uint64_t fileSize, bool create, const ExeArchiveProcs &procs);
// Frees the context without committing; returns the end of used space.
uint64_t ExeArchiveClose(ExeArchive *archive);

uint32_t ExeArchiveFind(ExeArchive *archive, uint32_t fileId, uint32_t streamId);
uint32_t ExeArchiveGetStream(ExeArchive *archive, uint32_t fileId, uint32_t streamId, uint32_t *size,
                             uint32_t *extraBytes);
// Starts the stream's read through the read-stream procedure; returns the CRC to check.
uint32_t ExeArchiveRead(ExeArchive *archive, uint32_t mftIndex, void *buffer);
uint32_t ExeArchiveWrite(ExeArchive *archive, uint32_t fileId, uint32_t streamId, const void *data, uint32_t size,
                         uint32_t extraBytes);
// As ExeArchiveWrite, with the CRC of the data already computed (`crc` is
// CrcCompute(0, data, size)), so the caller can compute it outside its locks.
uint32_t ExeArchiveWriteWithCrc(ExeArchive *archive, uint32_t fileId, uint32_t streamId, const void *data,
                                uint32_t size, uint32_t extraBytes, uint32_t crc);
bool ExeArchiveLink(ExeArchive *archive, uint32_t newFileId, uint32_t existingFileId);
bool ExeArchiveDelete(ExeArchive *archive, uint32_t fileId);
bool ExeArchiveGetLinkRange(ExeArchive *archive, uint32_t fileId, uint32_t *lowest, uint32_t *highest);
void ExeArchiveSetAutoCommit(ExeArchive *archive, bool autoCommit);
void ExeArchiveListFiles(ExeArchive *archive, TArray<ExeArchiveFileRec> *files);
void ExeArchiveRequestRepair(ExeArchive *archive);
// A completion of the owner's flush or barrier. A nonzero result (a write,
// flush or barrier of the file failed) stops every later commit: the archive
// on disk stays at its last complete commit.
void ExeArchiveNotify(ExeArchive *archive, uint32_t code, uint32_t result);

// Whether changes wait for a commit, whether a commit is in flight, and whether
// a failed write has stopped committing.
bool ExeArchiveIsDirty(const ExeArchive *archive);
bool ExeArchiveIsCommitting(const ExeArchive *archive);
bool ExeArchiveHasFailed(const ExeArchive *archive);
uint32_t ExeArchiveGetWriteCounter(const ExeArchive *archive);

// Test hook: called at every step of the commit sequence (1 directory about to
// be written ... 6 final header tail written), so a test can stop the process
// in the middle of a commit.
using ExeArchiveCommitHook = void (*)(uint32_t step);
void ExeArchiveSetCommitHook(ExeArchiveCommitHook hook);
