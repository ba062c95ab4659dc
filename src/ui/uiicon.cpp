/*
 * Serves icon textures from four least-recently-used caches and paints skill icons with their
 * overlays into frame image lists. A request goes to the cache of its kind, which answers from its
 * hash table or calls the maker in s_kinds, and drops its oldest entry when it is over its limit.
 * The cache owns one reference per entry: the UiIconGet*Texture functions hand out duplicates,
 * while UiIconCacheGet and the peeks lend the cache's own handle. The two image painters also need
 * the shared overlay list, so UiIconCreateSkillOverlays must run before them, and releasing the
 * last holder empties the caches too.
 */
#include "ui/uiicon.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "const/constitempvp.h"
#include "const/constskill.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grtex2d.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t ICON_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_ENABLE_MODIFICATION;  // 80
constexpr uint32_t OVERLAY_COUNT = 5;
constexpr Coord2u OVERLAY_ART_DIMS{256, 128};
// Skill icons are 64 x 64 with a 4-texel rim that the frame overlay covers.
constexpr Coord2u SKILL_ICON_INSET{4, 4};

// Overlays of the skill overlay list.
constexpr uint32_t OVERLAY_FRAME = 0;
constexpr uint32_t OVERLAY_EMPTY = 1;
constexpr uint32_t OVERLAY_ELITE = 2;
constexpr uint32_t OVERLAY_MARK_3 = 3;
constexpr uint32_t OVERLAY_MARK_4 = 4;

// Copy flags of the overlay layer: replace it, or blend over it.
constexpr uint32_t COPY_OVERLAY = 0x2;
constexpr uint32_t COPY_OVERLAY_BLEND = 0x3;

// Colour adjustment of a desaturated icon.
constexpr float DESATURATED[5] = {0.0f, 1.0f, 0.0f, 0.25f, 1.0f};

// Not null while s_overlayUsers is above 0; both image painters assert it before they copy an
// overlay.
HFrameImageList s_overlaysSkills;
// Holders of the overlays: the game view and character creation each take
// one, and their lives may touch.
uint32_t s_overlayUsers;
// Made on first use and owned here until UiIconShutdown closes it.
HGrTexture s_placeholder;

HGrTexture TextureFromArt(uint32_t fileId) {
    char16_t path[3];
    return GrTextureCreateFromFile(UiArtPath(fileId, path), ICON_TEXTURE_FLAGS);
}

HGrTexture Placeholder() {
    if (!s_placeholder)
        s_placeholder = TextureFromArt(UI_ICON_ART_PLACEHOLDER);
    return s_placeholder;
}

HGrTexture MakeItem(uint32_t itemId) {
    return CompositeLoadItemIcon(itemId);
}

HGrTexture MakePvpItem(uint32_t pvpIndex, uint32_t dyeColor) {
    const ConstItemPvp &record = ConstItemPvpGet(pvpIndex);
    return CompositeLoadFileIconDyed(record.fileId, record.itemFlags, dyeColor, record.material);
}

HGrTexture MakeUnlock(uint32_t unlockIndex) {
    const ConstItemPvpUnlock &record = ConstItemPvpGetUnlock(unlockIndex);
    return CompositeLoadFileIcon(record.fileId, record.itemFlags);
}

HGrTexture MakeSkill(uint32_t skill) {
    const uint32_t fileId = UiSkillGetIconFile(skill);
    if (!fileId) {
        // Records of skills without art carry no icon file.
        LogMsgA(2, "Skill %u has no icon file", skill);
        // A texture of its own, not s_placeholder: the cache closes what a maker returns when the
        // entry goes, and that would take away the reference s_placeholder still names.
        return TextureFromArt(UI_ICON_ART_PLACEHOLDER);
    }
    return TextureFromArt(fileId);
}

// Fills the make slot of the PvP items, whose entries exist only per (key, variant); reaching it
// means the plain call was used on that cache.
HGrTexture NoMaker(uint32_t) {
    ASSERTMSG(false, "no texture of a plain key in this cache");
    return nullptr;
}

HGrTexture NoVariantMaker(uint32_t, uint32_t) {
    ASSERTMSG(false, "no texture of a variant in this cache");
    return nullptr;
}

// Indexed by UiIconKind, so the rows must keep the order of the enum.
const UiIconCacheKind s_kinds[UI_ICON_KINDS] = {
    {MakeItem, NoVariantMaker},
    {NoMaker, MakePvpItem},
    {MakeUnlock, NoVariantMaker},
    {MakeSkill, NoVariantMaker},
};

UiIconCache s_caches[UI_ICON_KINDS] = {
    {&s_kinds[UI_ICON_KIND_ITEMS], UI_ICON_ITEMS_MAX},
    {&s_kinds[UI_ICON_KIND_PVP_ITEMS], UI_ICON_PVP_ITEMS_MAX},
    {&s_kinds[UI_ICON_KIND_UNLOCKS], UI_ICON_UNLOCKS_MAX},
    {&s_kinds[UI_ICON_KIND_SKILLS], UI_ICON_SKILLS_MAX},
};

// The cast comes before the shift, since a 32-bit value can't be shifted by 32. Key 7 with variant
// 3 gives 0x0000000700000003. Keys are asserted not to be 0, so the upper half is never 0 and a
// variant entry can't be taken for a plain one.
uint64_t VariantKey(uint32_t key, uint32_t variant) {
    return uint64_t(key) << 32 | variant;
}

UiIconCacheEntry *Find(const UiIconCache *cache, uint64_t key) {
    THashKey8 wanted;
    wanted.m_value = key;
    return cache->table.Find(wanted);
}

// The entry carries the links of both containers inside itself, so it must leave the table and the
// list before it is deleted. Only the cache's reference is closed; duplicates given out by
// NewReference are the callers' to close.
void Free(UiIconCache *cache, UiIconCacheEntry *entry) {
    cache->table.Remove(entry);
    cache->recency.UnlinkNode(entry);
    GrTextureClose(entry->texture);
    delete entry;
    --cache->count;
}

// A hit moves the entry to the tail, so the head is the one unused for longest. The returned
// handle is lent: a later miss may evict the entry and close it, so a caller that keeps it needs
// NewReference.
template <class Make>
HGrTexture Get(UiIconCache *cache, uint64_t key, Make make) {
    if (UiIconCacheEntry *hit = Find(cache, key)) {
        cache->recency.LinkTail(hit);
        return hit->texture;
    }
    HGrTexture texture = make();
    ASSERTMSG(texture, "texture");
    auto *entry = new UiIconCacheEntry;
    entry->m_value = key;
    entry->texture = texture;
    cache->table.Add(entry);
    cache->recency.LinkTail(entry);
    // Runs after the new entry is linked at the tail, so the head is an older one. With count at
    // 54 of 54 the list briefly holds 55; Free brings count to 53 and the increment below back to
    // 54.
    if (cache->count == cache->maxCount)
        Free(cache, cache->recency.Head());
    ++cache->count;
    return texture;
}

// Gives the caller a reference that can be closed without touching the one the cache holds.
HGrTexture NewReference(HGrTexture texture) {
    return HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(texture)));
}

}  // namespace

UiIconCache::UiIconCache(const UiIconCacheKind *kind, uint32_t maxCount)
    : kind(kind),
      maxCount(maxCount),
      table(LIST_LINK_OFFSET(UiIconCacheEntry, hashLink)),
      recency(LIST_LINK_OFFSET(UiIconCacheEntry, recencyLink)) {
    // With a limit of 0 the first Get would free the very entry it had just added and return its
    // closed texture.
    ASSERTMSG(maxCount, "maxCount");
}

UiIconCache::~UiIconCache() {
    // Textures are released by UiIconShutdown while the graphics core is
    // up; at exit only the entries go.
    while (UiIconCacheEntry *entry = recency.Head()) {
        table.Remove(entry);
        recency.UnlinkNode(entry);
        delete entry;
    }
}

UiIconCache *UiIconGetCache(UiIconKind kind) {
    ASSERTMSG(kind < UI_ICON_KINDS, "kind < UI_ICON_KINDS");
    return &s_caches[kind];
}

HGrTexture UiIconCacheGet(UiIconCache *cache, uint32_t key) {
    ASSERTMSG(key, "id");
    return Get(cache, key, [&] { return cache->kind->make(key); });
}

HGrTexture UiIconCacheGetVariant(UiIconCache *cache, uint32_t key, uint32_t variant) {
    ASSERTMSG(key, "id");
    return Get(cache, VariantKey(key, variant), [&] { return cache->kind->makeVariant(key, variant); });
}

// A lookup only: no maker runs and the eviction order stays as it was. The handle is lent, as from
// UiIconCacheGet.
HGrTexture UiIconCachePeek(const UiIconCache *cache, uint32_t key) {
    const UiIconCacheEntry *entry = Find(cache, key);
    return entry ? entry->texture : nullptr;
}

HGrTexture UiIconCachePeekVariant(const UiIconCache *cache, uint32_t key, uint32_t variant) {
    const UiIconCacheEntry *entry = Find(cache, VariantKey(key, variant));
    return entry ? entry->texture : nullptr;
}

// Looks up a plain key, so it can't reach a variant entry, whose upper half isn't 0.
void UiIconCacheForget(UiIconCache *cache, uint32_t key) {
    if (UiIconCacheEntry *entry = Find(cache, key))
        Free(cache, entry);
}

void UiIconCacheEmpty(UiIconCache *cache) {
    while (UiIconCacheEntry *entry = cache->recency.Head())
        Free(cache, entry);
}

HGrTexture UiIconGetItemTexture(uint32_t itemId) {
    ASSERTMSG(itemId, "itemId");
    return NewReference(UiIconCacheGet(&s_caches[UI_ICON_KIND_ITEMS], itemId));
}

HGrTexture UiIconGetPvpItemTexture(uint32_t pvpIndex, uint32_t variant) {
    ASSERTMSG(pvpIndex, "pvpIndex");
    return NewReference(UiIconCacheGetVariant(&s_caches[UI_ICON_KIND_PVP_ITEMS], pvpIndex, variant));
}

HGrTexture UiIconGetUnlockTexture(uint32_t unlockIndex) {
    ASSERTMSG(unlockIndex, "unlockIndex");
    return NewReference(UiIconCacheGet(&s_caches[UI_ICON_KIND_UNLOCKS], unlockIndex));
}

// The entry goes before the broadcast, so a window that asks for the icon while handling the
// message gets a newly made one. The message is sent even when nothing was cached, because windows
// may hold references of their own.
void UiIconForgetItem(uint32_t itemId) {
    UiIconForgetItemQuiet(itemId);
    FrameBroadcastMsg(UI_MSG_ICON_FORGET, &itemId, nullptr);
}

void UiIconForgetItemQuiet(uint32_t itemId) {
    UiIconCacheForget(&s_caches[UI_ICON_KIND_ITEMS], itemId);
}

void UiIconCreateSkillOverlays() {
    // Tests the count before the increment: only the step from 0 to 1 makes the list.
    if (s_overlayUsers++)
        return;
    ASSERTMSG(!s_overlaysSkills, "!s_overlaysSkills");
    char16_t path[3];
    s_overlaysSkills = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {UI_ICON_SIZE, UI_ICON_SIZE}, OVERLAY_ART_DIMS,
                                            UiArtPath(UI_ICON_ART_SKILL_OVERLAYS, path), OVERLAY_COUNT);
}

HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags) {
    static_cast<void>(imageCount);
    const bool skills = flags & UI_ICON_LIST_SKILLS;
    HFrameImageList list = skills ? FrameImageListCreateEmpty(GR_FORMAT_DXT1, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE})
                                  : FrameImageListCreateEmpty(GR_FORMAT_DXTL, 0, 0x100000, {UI_ICON_SIZE, UI_ICON_SIZE});
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, skills ? 18 : 0);
    FrameImageListSetMaterialFlags(list, 2, 0);
    return list;
}

// Paints from the bottom up: the icon, then one overlay that replaces the overlay layer, then
// blended extras. The replacing copy has to come first, as it clears the elite border or marks
// left by an earlier use of the same image. UI_ICON_PLACEHOLDER wins over the skill, so an elite
// skill shows no elite border under it.
void UiIconSetSkillImage(HFrameImageList list, uint32_t index, uint32_t skill, uint32_t flags) {
    ASSERTMSG(s_overlaysSkills, "s_overlaysSkills");
    if (flags & UI_ICON_PLACEHOLDER) {
        FrameImageListSetImage(list, index, Placeholder(), {0, 0}, 0, 0);
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, COPY_OVERLAY);
    } else if (skill) {
        HGrTexture icon = UiIconCacheGet(&s_caches[UI_ICON_KIND_SKILLS], skill);
        // The inset skips the rim on both sides: 64 - 4 - 4 = 56, the size of a list image.
        FrameImageListSetImage(list, index, icon, SKILL_ICON_INSET, 0, 0);
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, COPY_OVERLAY);
        if (ConstSkillGet(skill).flags & SKILLFLAG_ELITE)
            FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_ELITE, COPY_OVERLAY_BLEND);
    } else {
        // The icon layer isn't touched here; only the overlay layer is replaced.
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_EMPTY, COPY_OVERLAY);
    }
    // Marks are blended whichever branch ran, so an empty slot or a placeholder can carry them
    // too.
    if (flags & UI_ICON_MARK_4)
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_MARK_4, COPY_OVERLAY_BLEND);
    if (flags & UI_ICON_MARK_3)
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_MARK_3, COPY_OVERLAY_BLEND);
    if (flags & UI_ICON_DESATURATE) {
        FrameTexPoint dims, pos;
        // Composes the finished image into a separate texture and adjusts that, so the cached
        // skill icon keeps its colours for other images. The result goes back without the inset,
        // since it has the 56 x 56 size already.
        HGrTexture composed = FrameImageListCreateTexture(list, index, &dims, &pos);
        GrTextureAdjust(composed, DESATURATED[0], DESATURATED[1], DESATURATED[2], DESATURATED[3], DESATURATED[4]);
        FrameImageListSetImage(list, index, composed, {0, 0}, 0, 0);
        GrTextureClose(composed);
    }
}

// The picture is made for this call and bypasses the caches, so its reference is closed as soon as
// the list has taken it.
void UiIconSetImageFromFile(HFrameImageList list, uint32_t index, const char16_t *filename) {
    ASSERTMSG(filename && filename[0], "filename && filename[0]");
    ASSERTMSG(s_overlaysSkills, "s_overlaysSkills");
    HGrTexture texture = GrTextureCreateFromFile(filename, ICON_TEXTURE_FLAGS);
    FrameImageListSetImage(list, index, texture, {0, 0}, 0, 0);
    GrTextureClose(texture);
    FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, COPY_OVERLAY);
}

void UiIconReleaseSkillOverlays() {
    // Without a holder the decrement would wrap from 0 to 0xFFFFFFFF and the shutdown would not
    // run.
    ASSERTMSG(s_overlayUsers, "s_overlayUsers");
    if (!--s_overlayUsers)
        UiIconShutdown();
}

// Resets the holder count whatever it was, so a holder that releases afterwards hits the assertion
// in UiIconReleaseSkillOverlays. Each pointer is cleared once closed, which makes a second call
// harmless and lets the overlays and placeholder be made again.
void UiIconShutdown() {
    s_overlayUsers = 0;
    if (s_overlaysSkills) {
        FrameImageListClose(s_overlaysSkills);
        s_overlaysSkills = nullptr;
    }
    if (s_placeholder) {
        GrTextureClose(s_placeholder);
        s_placeholder = nullptr;
    }
    for (UiIconCache &cache : s_caches)
        UiIconCacheEmpty(&cache);
}
