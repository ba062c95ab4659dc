// The file client: fetches archive files that the client lacks from the file
// servers. Callers name base ids; the dependency table turns them into the
// current file ids and their dependencies, which are requested by priority,
// received, checked, stored into the archive and reported complete.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"

// FcRequestFiles flags (bits 0-1: priority 0..2).
inline constexpr uint32_t FILECLI_REQUEST_POST = 0x10;      // post message code 0 with the task id
inline constexpr uint32_t FILECLI_REQUEST_NO_DEPS = 0x20;   // without dependencies
inline constexpr uint32_t FILECLI_REQUEST_ALL = 0x40;       // every file of the dependency table

// States of FcGetTaskState, FcGetProgress and FcGetProgramState.
enum : uint32_t {
    FILECLI_STATE_LOOKUP = 0,
    FILECLI_STATE_CONNECTING = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_DONE = 3,
    FILECLI_STATE_NO_SERVER = 4,
    FILECLI_STATE_CONNECT_FAILURE = FILECLI_STATE_NO_SERVER,
    // A received file could not be stored (the disk is full or failing):
    // sticky until the client is started again.
    FILECLI_STATE_WRITE_FAILURE = 5,
};

// Message code posted on completion of a task made with FILECLI_REQUEST_POST.
inline constexpr uint32_t FILECLI_MSG_TASK_DONE = 0;

struct FcProgress {
    uint32_t currentBytes;        // bytes of the current file received
    uint32_t currentTotal;        // its compressed size
    uint32_t downloadIndex;
    uint32_t satisfiedIndex;      // requests satisfied without a download
    uint32_t bloatIndex;
    uint32_t indexTotal;
    uint32_t totalBytes;          // data bytes received since start
    uint32_t waiting;
};

// Must run on the client's event context.
void FcStart(HArchive archive, uint32_t nameFlags);
void FcStop();
uint32_t FcRequestFiles(const uint32_t *baseIds, uint32_t count, uint32_t flags);
uint32_t FcRequestProgramFile();
void FcCancel(uint32_t taskId);
uint32_t FcGetTaskState(uint32_t taskId);
uint32_t FcGetProgress(FcProgress *progress);
// 3 once the servers have named the current program file (its id in
// *fileId), else the connection state.
uint32_t FcGetProgramState(uint32_t *fileId);
void FcSetMode(uint32_t mode);
bool FcArchivePump();
// The port the file servers were last reached on (read without a lock).
uint32_t FcSrvGetPort();

// The download system's conversion of received files into their stored form.
// kind: bit 0 converts on the client's event context, bit 1 not while yielding.
// bloat: sets *failed, fills newData (left empty to store the data as
// received); with a state it may stop early leaving *state nonzero.
using FcFileKindProc = uint32_t (*)(uint32_t bytes, const void *data);
using FcBloatProc = void (*)(uint32_t fileId, uint32_t bytes, const void *data, bool *failed,
                             TArray<uint8_t> *newData, uint32_t *state);
// Null procedures store every file as received.
void FcSetConversion(FcFileKindProc kind, FcBloatProc bloat);

// Called (with no file client lock held) when the client must stop, with the
// reason text; by default the reason is only logged.
using FcStopProc = void (*)(const char16_t *reason);
void FcSetStopProc(FcStopProc proc);
