// A guild's tabard drawn into a texture by the composite library and shown
// portrait-shaped at 1:2. Many controls show the same tabard (guild lists,
// score cards), so tabards are cached by design and shared by reference
// count: each distinct design is drawn once.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grmaterial.h"

// Message 70 {UiTabardRecord}: shows that tabard.
inline constexpr uint32_t UI_TABARD_MSG_SET = 70;
// The control follows the player's own guild.
inline constexpr uint32_t UI_TABARD_STYLE_OWN_GUILD = 0x1000;
inline constexpr uint32_t UI_TABARD_STYLE_LOW_RES = 0x2000;
inline constexpr uint32_t UI_TABARD_STYLE_OVERLAY = 0x4000;

inline constexpr uint32_t UI_TABARD_OVERLAY_FILE = 107270;
inline constexpr uint32_t UI_TABARD_CAPE_WORDS = 7;
inline constexpr float UI_TABARD_MAX_WIDTH = 64;
// Content layer the tabard is drawn on.
inline constexpr uint32_t UI_TABARD_LAYER = 5;

// Also the create parameter (by pointer; null for none).
struct UiTabardRecord {
    uint32_t value;        // the composite drawing's value (team colour)
    const uint32_t *cape;  // the guild's cape words, null for a plain tabard
};

inline constexpr uint32_t TABARD_FLAG_PLAIN = 0x1;
inline constexpr uint32_t TABARD_FLAG_LOW_RES = 0x2;
inline constexpr uint32_t TABARD_FLAG_OVERLAY = 0x4;

// One tabard design; compared bytewise.
struct TabardKey {
    uint32_t value;
    uint32_t flags;
    uint32_t cape[UI_TABARD_CAPE_WORDS];
};
static_assert(sizeof(TabardKey) == 36);

uint32_t TabardKeyHash(const TabardKey &key);

// The design cache: ids start at 1; a released id is handed out again
// before any new one.
uint32_t TabardAcquire(const TabardKey &key);
// Lowers the design's user count; the last user frees it and its id.
void TabardRelease(uint32_t tabardId);
// A new reference of the design's material, drawn on first use.
HGrMaterial TabardGetMaterial(uint32_t tabardId);
uint32_t TabardGetRefCount(uint32_t tabardId);
// Designs alive now.
uint32_t TabardGetCount();

// The size within (maxW, maxH): 1:2, never above 64 x 128.
FrameSize TabardMeasure(float maxW, float maxH);

int32_t UiTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
