// Stand-ins for the UI frame system and text (subsystem 6), the UI shell
// (subsystem 16) and the sound manager (subsystem 14).
#pragma once
#include <cstdint>

#include "base/rtl/rtllog.h"
#include "main/neighbours/nbrecord.h"

// The frame system's position record.
struct FramePosition {
    uint32_t flags;  // 0x1, 0x2 left, 0x4 bottom, 0x8 right, 0x10 top
    float x0;
    float y0;
    float x1;
    float y1;
};

void TextSetEncryptedIds(uint32_t count, const uint8_t *bits);
// Sends msg with a two-word record to every frame registered for it.
void FrameBroadcastMsg(uint32_t msg, const uint32_t *data, uint32_t extra);
void FrameKeySetRemapTable(uint32_t count, const uint32_t *keys);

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
