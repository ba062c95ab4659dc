// Icons of skills, items, PvP items and unlocks: four small caches of icon
// textures that drop the least recently used icon when full, 56 x 56 icon
// image lists, and skill icons composed with their overlays (frame, elite
// border, placeholder, marks).
#pragma once
#include <cstdint>

#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllist.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grtex.h"

// Broadcast when an item's icon is dropped: {item id}.
inline constexpr uint32_t UI_MSG_ICON_FORGET = 0x10000172;

inline constexpr uint32_t UI_ICON_SIZE = 56;
inline constexpr uint32_t UI_ICON_ITEMS_MAX = 54;
inline constexpr uint32_t UI_ICON_PVP_ITEMS_MAX = 54;
inline constexpr uint32_t UI_ICON_UNLOCKS_MAX = 54;
inline constexpr uint32_t UI_ICON_SKILLS_MAX = 64;

// Art: the five skill overlays (0 over every skill, 1 over an empty slot,
// 2 over elite skills, 3 and 4 by the caller's marks) and the placeholder.
inline constexpr uint32_t UI_ICON_ART_SKILL_OVERLAYS = 104946;
inline constexpr uint32_t UI_ICON_ART_PLACEHOLDER = 122685;

// Flags of UiIconSetSkillImage.
inline constexpr uint32_t UI_ICON_DESATURATE = 0x1;
inline constexpr uint32_t UI_ICON_PLACEHOLDER = 0x4;
inline constexpr uint32_t UI_ICON_MARK_3 = 0x8;   // overlay 3
inline constexpr uint32_t UI_ICON_MARK_4 = 0x10;  // overlay 4

// Flag of UiIconCreateImageList: a compressed icon layer with a blended
// overlay layer over it.
inline constexpr uint32_t UI_ICON_LIST_SKILLS = 0x1;

// How a cache makes the texture of a key, or of (key, variant); each
// returns a reference the cache keeps.
struct UiIconCacheKind {
    HGrTexture (*make)(uint32_t key);
    HGrTexture (*makeVariant)(uint32_t key, uint32_t variant);
};

// Key and variant are kept whole in the 64-bit key: variant entries are
// (key << 32 | variant).
struct UiIconCacheEntry : THashKey8 {
    HGrTexture texture = nullptr;
    THashLink hashLink;
    TLink recencyLink;  // most recent at the tail
};

struct UiIconCache {
    UiIconCache(const UiIconCacheKind *kind, uint32_t maxCount);
    ~UiIconCache();
    UiIconCache(const UiIconCache &) = delete;
    UiIconCache &operator=(const UiIconCache &) = delete;

    const UiIconCacheKind *kind;
    uint32_t maxCount;
    uint32_t count = 0;
    THashTable<UiIconCacheEntry, THashKey8> table;
    TList<UiIconCacheEntry> recency;
};

enum UiIconKind : uint32_t {
    UI_ICON_KIND_ITEMS,
    UI_ICON_KIND_PVP_ITEMS,
    UI_ICON_KIND_UNLOCKS,
    UI_ICON_KIND_SKILLS,
    UI_ICON_KINDS,
};

// The cache of one icon kind; the four live for the whole program.
UiIconCache *UiIconGetCache(UiIconKind kind);

// The texture of the key (not 0), made on a miss; the cache keeps the
// reference. A full cache first drops its least recently used entry.
HGrTexture UiIconCacheGet(UiIconCache *cache, uint32_t key);
HGrTexture UiIconCacheGetVariant(UiIconCache *cache, uint32_t key, uint32_t variant);
// The cached texture of a key without touching its recency; null when absent.
HGrTexture UiIconCachePeek(const UiIconCache *cache, uint32_t key);
HGrTexture UiIconCachePeekVariant(const UiIconCache *cache, uint32_t key, uint32_t variant);
// Drops one entry (nothing when absent), or every entry; their textures are
// released.
void UiIconCacheForget(UiIconCache *cache, uint32_t key);
void UiIconCacheEmpty(UiIconCache *cache);

// New references of cached icon textures (the caller closes them).
HGrTexture UiIconGetItemTexture(uint32_t itemId);
HGrTexture UiIconGetPvpItemTexture(uint32_t pvpIndex, uint32_t variant);  // variant: the dye colour
HGrTexture UiIconGetUnlockTexture(uint32_t unlockIndex);

// Drops an item's icon (its picture changed) and tells the windows with
// UI_MSG_ICON_FORGET; the quiet form tells nobody.
void UiIconForgetItem(uint32_t itemId);
void UiIconForgetItemQuiet(uint32_t itemId);

// The skill overlays: each holder (the game view, character creation) takes
// a reference; the first makes them. Giving back the last reference shuts
// the icons down (UiIconShutdown).
void UiIconCreateSkillOverlays();
void UiIconReleaseSkillOverlays();
// An empty list of 56 x 56 icon images; images are allocated by the caller
// (FrameImageListAllocIndex). imageCount is a hint: pages are made as
// images are used.
HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags);
// Puts a skill's icon (skill 0: an empty slot) and its overlays into an
// image of a list made with UI_ICON_LIST_SKILLS; flags as above.
void UiIconSetSkillImage(HFrameImageList list, uint32_t index, uint32_t skill, uint32_t flags);
// Puts the file's picture into the image with the skill frame over it.
void UiIconSetImageFromFile(HFrameImageList list, uint32_t index, const char16_t *filename);
// Releases the overlays and the placeholder and empties the four caches,
// whoever holds the overlays (the end of the program).
void UiIconShutdown();
