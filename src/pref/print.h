// Shared between the preference store, its tables and its data format: the
// setters that loading and defaults use (the write only when asked), the
// stored forms and the store's internal steps.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "pref/prapi.h"

void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool write);
void PrefSetEnumChoiceInternal(uint32_t pref, uint32_t index, bool write);
void PrefSetEnumInternal(uint32_t pref, int32_t value, bool write);
uint32_t PrefGetEnumChoice(uint32_t pref);
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool write);
void PrefSetValueFromStored(uint32_t pref, uint32_t stored, bool write);
void PrefSetValueToFirstMapping(uint32_t pref, bool write);
// The stored form: the mapped value when it differs from the client value.
uint32_t PrefGetStoredValue(uint32_t pref);
void PrefSetStringInternal(uint32_t pref, const char16_t *text, bool write);
void PrefSetWindowInternal(uint32_t pref, const PrefWindow &record, bool write);
void PrefGetWindowDefault(uint32_t pref, PrefWindow *out);
void PrefSetKeysInternal(const uint32_t *keys);

// Schedules a write of location: volatility 0 within 3 s, 1 within 30 s of
// the first unwritten change.
void PrefScheduleFlush(uint32_t location, uint32_t volatility);

// The account (0) or character (1) block.
void PrefDataBuild(uint32_t location, TArray<uint8_t> *block);
// Builds the block and hands it to the login client or the character
// client; false when it could not be handed over.
bool PrefWriteServerLocation(uint32_t location);
void PrefDataRead(uint32_t location, uint32_t bytes, const void *data);
// Upgrades an older block into out; returns the version reached.
uint32_t PrefDataUpgrade(uint32_t location, uint32_t bytes, const void *data, TArray<uint8_t> *out);

// Back to the uninitialised store (tests, and a restart of the client).
void PrefDestroy();
// Whether a location has an unwritten change.
bool PrefIsDirty(uint32_t location);
