// Small records the login client keeps in the default archive by file id and
// stream id (the last login-server address, the machine id, the message of
// the day), and the seconds clock their ages are measured with.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t GC_STORE_FILE_MOTD = 10;
inline constexpr uint32_t GC_STORE_FILE_NET = 2;
inline constexpr uint32_t GC_STORE_STREAM_MACHINE_ID = 1;
inline constexpr uint32_t GC_STORE_STREAM_LAST_ADDRESS = 2;

// False when the stream is absent.
bool GcStoreRead(uint32_t fileId, uint32_t streamId, TArray<uint8_t> *bytes);
void GcStoreWrite(uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes);
void GcStoreDelete(uint32_t fileId);
void GcStoreClear();

uint32_t GcStoreGetSeconds();
void GcStoreSetSecondsClock(uint32_t (*clock)());
