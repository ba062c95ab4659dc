// Internals shared by the file client's parts: the dependency table, the
// file-server side, the request bookkeeping and the archive worker.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcproto.h"

struct PropContext;

inline constexpr uint32_t FILECLI_NUM_PRIORITY = 3;
inline constexpr uint32_t FC_BASE_ID_DEP_TABLE_OLD = 0x1000;
inline constexpr uint32_t FC_BASE_ID_DEP_TABLE = 0x1001;
inline constexpr uint32_t FC_BASE_ID_PROGRAM = 0x1006;
// The largest file, decompressed or not, the client takes from a server or
// from its own saved partial downloads.
inline constexpr uint32_t FC_MAX_FILE_BYTES = 0x3F00000;

struct FcPair {
    uint32_t fileId;
    uint32_t baseId;
};

// ---- dependency table
// Parse errors: 1 short, 2 version, 3 file id 0, 4 base id 0, 5 no terminator,
// 6 duplicate base id, 7 dependency cycle, 8 an id with bit 31 set.
inline constexpr uint32_t FC_DEP_ERROR_DUPLICATE = 6;
inline constexpr uint32_t FC_DEP_ERROR_CYCLE = 7;
inline constexpr uint32_t FC_DEP_ERROR_RANGE = 8;
struct FcDepScratch;
uint32_t FcDepParse(uint32_t bytes, const void *data);
void FcDepListAll(TArray<FcPair> *pairs);
void FcDepResolve(TArray<FcPair> *pairs, FcDepScratch **scratch, bool withoutDependencies);
void FcDepFreeScratch(FcDepScratch *scratch);
// 0 on success, else 255 short, 254 version, 253 file id 0, 252 base id 0, 251 no terminator.
uint32_t FcDepParsePairs(uint32_t bytes, const void *data, TArray<FcPair> *pairs);
uint32_t FcDepLoadSorted(uint32_t bytes, const void *data, TArray<FcPair> *pairs);
void FcDepFreeAll();
uint32_t FcDepCount();

// ---- file-server side
void FcSrvStart(uint32_t nameFlags);
void FcSrvStop();
uint32_t FcSrvGetState();
// A name lookup or a connect is under way.
bool FcSrvIsConnecting();
void FcSrvSetBusy(bool busy);
void FcSrvSetMode(uint32_t index);
void FcSrvSendRequests(uint32_t count, const FcRequestEntry *entries);
void FcSrvSendCancel();
void FcSrvDropCurrent();
void FcSrvGetProgress(FcProgress *progress);
// Runs the packet parser over bytes a current server sent, handing completed
// files to fileProc (which takes their data); false once the stream is
// refused. For fuzz targets: the file client must not be running.
using FcSrvFileProc = bool (*)(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                               uint8_t *data);
bool FcSrvParseForTest(const void *data, uint32_t bytes, FcSrvFileProc fileProc);
// The two ports a server is tried on in turn (6112 and 80); tests move them.
void FcSrvSetPortPair(uint32_t primary, uint32_t alternate);

// The rules of the server side, on their own.
// Adapts a transfer mode's window (512..32768) to one round trip against the
// mode's threshold; true when four like round trips decided (the counts restart).
bool FcFlowAdapt(uint32_t *window, uint32_t *fast, uint32_t *slow, uint32_t thresholdMs, uint32_t rttMs);
// A server packet carries the last client sequence seen or its successor.
bool FcSequenceFollows(uint8_t peer, uint8_t seq);
// The port tried after a connection failed on `port` before the server answered.
uint32_t FcNextPort(uint32_t port, uint32_t primary, uint32_t alternate);
// Whether the best ready server (null `currentLatency`: none is current) is taken.
bool FcSelectTakes(uint32_t bestLatency, bool allSettled, const uint32_t *currentLatency);

// ---- request bookkeeping, called by the server side and the archive worker
// without their own locks held.
void FcOnServerChange(uint32_t programFileId, uint32_t depTableFileId, uint32_t third);
// Takes the data (MEMALLOC'd); false when no request names the file.
bool FcOnFileReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes, uint8_t *data);
void FcOnCancelAck(uint32_t fileId);
uint32_t FcOnDepTableStored(uint32_t baseId, const void *data, uint32_t bytes);
void FcOnFileFailed(uint32_t fileId, uint32_t baseId);
// A received file could not be written to the archive.
void FcOnWriteFailed(uint32_t fileId);
// Sends what is pending and, with complete or while a finished task waits
// for its writes to land, completes tasks. True while one still waits.
bool FcKick(bool complete);
void FcFailCorrupt(uint32_t fileId, uint32_t baseId, uint32_t error);
PropContext *FcGetTimerContext();

// ---- archive worker
struct FcArchiveScratch;
void FcArchiveSetClientContext();
void FcArchiveStart(HArchive archive);
void FcArchiveStop();
// True when the archive holds the file; else *oldFileId offers a delta
// source and *waiting tells that received data waits in the worker.
bool FcArchiveCheck(FcDepScratch **scratch, uint32_t priority, uint32_t fileId, uint32_t baseId,
                    uint32_t *oldFileId, bool *waiting);
void FcArchiveStore(uint32_t fileId, uint32_t oldFileId, uint32_t crc, uint32_t outputBytes,
                    uint32_t compressedBytes, uint8_t *data);
void FcArchiveSetPriority(uint32_t limit, bool yield);
void FcArchiveResetQueues();
void FcArchivePrune();
// Whether what was stored so far is on disk (starting a commit when one is
// due); with PENDING the worker runs FcKick again shortly.
uint32_t FcArchiveConfirmWrites();
HArchive FcArchiveGet();
