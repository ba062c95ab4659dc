// Stand-ins for the UI frame system and text (subsystem 6), the UI shell
// (subsystem 16) and the sound manager (subsystem 14).
#pragma once
#include <cstdint>

#include "base/rtl/rtllog.h"
#include "main/neighbours/nbrecord.h"

void TextSetEncryptedIds(uint32_t count, const uint8_t *bits);

struct ClientOptions;
bool UiInitialize(HLogQueue logQueue, const ClientOptions *options);
void UiDestroy();
void UiSetFrameRateLimit(uint32_t rate);
void UiCreateRootFrame();

void SndSetDeviceKind(uint32_t kind);
void SndSetVariable(uint32_t nameHash, uint32_t value);
void SndLoadCategories(const char16_t *path);
void SndLoadEnvironments(const char16_t *path);
void SndInitialize(uint32_t arg);
void SndShutdown();
void SndSetAppActive(uint32_t flag);
