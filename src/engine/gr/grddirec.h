// The recording driver: stands behind the driver entry until a hardware
// driver exists and stays as the graphics core's test driver. It decodes
// every record, checks its layout, keeps the objects it is told of, logs
// what was asked and can inject faults.
#pragma once
#include "engine/gr/grddi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t DDI_REC_FAULT_DEVICE_LOST = 0x1;
inline constexpr uint32_t DDI_REC_FAULT_OUT_OF_VIDEO_MEMORY = 0x2;
inline constexpr uint32_t DDI_REC_FAULT_REFUSE_FORMAT = 0x4;
inline constexpr uint32_t DDI_REC_FAULT_REFUSE_CREATE = 0x8;

struct DdiRecRequest {
    uint32_t device;
    uint32_t type;
    uint32_t size;
    uint32_t result;
    uint32_t batch;           // 1 for a sub-request of a draw batch
    std::vector<uint8_t> bytes;  // the record as sent
    // Reads a 32-bit word / float of the payload at a byte offset.
    uint32_t Word(size_t offset) const;
    float Float(size_t offset) const;
};

uint32_t DdiRecProc(uint32_t device, size_t bytes, const void *buffer);

// The display modes the driver lists (a reset brings back its own four).
struct DdiRecMode {
    uint32_t width, height, colorBits, refresh;
};
void DdiRecSetModes(const DdiRecMode *modes, uint32_t count);
// State updates are refused while the device is full screen at this size,
// as a display refuses a mode (0 x 0: none; a reset clears it).
void DdiRecRefuseFullscreenSize(uint32_t width, uint32_t height);

// Forgets the log, the devices and the faults (test fixtures call it).
void DdiRecReset();
// When set, requests are decoded and checked but not kept in the log.
void DdiRecSetLogging(bool on);
void DdiRecSetFaults(uint32_t faults);
uint32_t DdiRecGetFaults();
const std::vector<DdiRecRequest> &DdiRecGetLog();
void DdiRecClearLog();
// Records that failed the layout checks.
uint32_t DdiRecGetMalformedCount();
uint32_t DdiRecGetRequestCount();
bool DdiRecHasDevice(uint32_t device);
const DdiCallbackTable *DdiRecGetCallbacks(uint32_t device);
// Marks (type, id) as made by the driver for the device, through the
// callback table as the real driver does.
void DdiRecCreateObject(uint32_t device, uint32_t type, uint32_t id);
// The driver resets the device on its own (after a loss): reports it.
void DdiRecReportReset(uint32_t device);
