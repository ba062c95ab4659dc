// The composite builder as the rest of the client sees it: player, monster
// and non-player character models assembled from parts, the controlled
// player's composite, the per-frame work pass, the appearance summary, the
// download manifests and the icon textures of models and items.
#pragma once
#include "base/rtl/rtlhandle.h"
#include "engine/model/mdlapi.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HComposite);        // a monster or non-player character composite
HANDLE_DECLARE(HCompositePlayer);  // a player composite (also accepted where an HComposite is)

inline constexpr uint32_t COMPOSITE_NO_PROFESSION = 11;
inline constexpr uint32_t COMPOSITE_SUMMARY_WORDS = 17;
inline constexpr uint32_t COMPOSITE_SUMMARY_ITEMS = 5;
inline constexpr uint32_t COMPOSITE_DYE_BYTE_DEFAULT = 43;  // a custom colour with dye byte 0
inline constexpr uint32_t COMPOSITE_FALLBACK_ICON_FILE_ID = 54560;
inline constexpr uint32_t COMPOSITE_FALLBACK_ICON_MASK_FILE_ID = 54561;
inline constexpr uint32_t COMPOSITE_ICON_FLAG = 0x20000000;  // the item-flags word LoadUiTexture gets for plain models

// Equip slots.
inline constexpr uint32_t COMPOSITE_SLOT_CHEST = 2;
inline constexpr uint32_t COMPOSITE_SLOT_LEGS = 3;
inline constexpr uint32_t COMPOSITE_SLOT_HEAD = 4;
inline constexpr uint32_t COMPOSITE_SLOT_FEET = 5;
inline constexpr uint32_t COMPOSITE_SLOT_HANDS = 6;
inline constexpr uint32_t COMPOSITE_SLOT_COSTUME_BODY = 7;
inline constexpr uint32_t COMPOSITE_SLOT_COSTUME_HEAD = 8;

// Player composite creation flags.
inline constexpr uint32_t COMPOSITE_CREATE_ALT_SKELETON = 0x1;   // skeleton part type 2 instead of 1
inline constexpr uint32_t COMPOSITE_CREATE_MODEL_FLAGS = 0x2;    // model creation flags 0x110 instead of 0x100
inline constexpr uint32_t COMPOSITE_CREATE_LINKS_NEED_GEOMETRY = 0x4;

// Word 0 the appearance word; 1 the item count n; 2-6 composite ids; 7-11
// dye colours; 12-16 dye bytes.
struct CompositeSummary {
    uint32_t words[COMPOSITE_SUMMARY_WORDS];
};

// Guild cape as the guild windows and the gadget client give it.
struct CompositeTabard {
    uint32_t backgroundColor;  // packed colour indices < 256
    uint32_t trimColor;
    uint32_t emblemColor;
    uint32_t shape;
    uint32_t trim;
    uint32_t emblem;
    uint32_t pattern;  // 0 none, 1-13
};

struct CompositeItemMatch {
    uint32_t compositeId;
    uint32_t profession;
    uint32_t componentClass;
};

// ---- Lifetime (the client context's start-up and end).
void CompositeInit();
void CompositeShutdown();
// The per-frame work pass: rebuilds what changed, relinks items.
void CompositeUpdateAll();
// True when no composite waits for work.
bool CompositeIsIdle();
// Drops the shared texture caches' own references; composites keep theirs.
void CompositeFlushCache();

// ---- Creation. The model out receives a second handle of the model (the
// caller closes it); the composite handle is closed with HandleClose.
HCompositePlayer CompositeCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                       const float position[3], HModel *model, float *scale);
HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t partFileId, const float position[3], HModel *model,
                                  float *scale);
HComposite CompositeCreateNpc(uint32_t agentId, uint32_t classIndex, const float position[3], HModel *model,
                              float *scale);
// Null clears it. Accepts either handle type.
void CompositeSetControlledPlayer(const void *composite);
HModel CompositeGetModel(const void *composite);

// ---- Equip slots (either handle type).
void CompositeSetSlotItem(const void *composite, uint32_t equipSlot, uint32_t itemId, uint32_t dyeColor);
uint32_t CompositeGetSlotItem(const void *composite, uint32_t equipSlot);
HModel CompositeGetSlotModel(const void *composite, uint32_t equipSlot);
uint32_t CompositeGetSlotItemClassFlags(const void *composite, uint32_t equipSlot);
// Every live composite wearing the item re-reads its data.
void CompositeRefreshItem(uint32_t itemId);

// ---- Player composites; a null composite is the controlled player.
void CompositeSetItem(const void *composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte);
bool CompositeSetAppearance(const void *composite, uint32_t appearance, float *scale);
// Each of the two 16-bit part masks becomes (old & ~clear) | set.
void CompositeSetPartMasks(const void *composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                           uint32_t clearItem);
void CompositeClearItemParts(const void *composite);
void CompositeSetTeamColor(const void *composite, uint32_t teamColorId);
void CompositeSetTabard(const void *composite, const CompositeTabard &tabard, uint32_t teamColorId);
void CompositeClearEmblem(const void *composite);
// The emblem texture of a cape record (null: the plain cape) in a team
// colour (0: the cape's own colours); the default is the plain cape in its
// own colours.
void CompositeSetEmblem(const void *composite, const CompositeTabard *emblem, uint32_t teamColorId);
void CompositeSetEmblemDefault(const void *composite);
void CompositeSetAgentParts(const void *composite, uint32_t agentId);
bool CompositeGetSummary(const void *composite, CompositeSummary *summary);
HModel CompositeCreateItemModel(uint32_t itemId, const float position[3]);

// ---- Composite data queries.
bool CompositeIsItem(uint32_t compositeId);
uint32_t CompositeGetItemClass(uint32_t compositeId);
bool CompositeItemMatches(const CompositeItemMatch &match);
const uint16_t *CompositeGetTypeList(uint32_t type, uint32_t race, uint32_t profession, uint32_t *count);
// The choices character creation offers of a kind: faces (kinds 10 and 11
// for sex 1 and 0) and hair styles (12 and 13); 0 when the data has none.
void CompositeGetChoiceCount(uint32_t kind, uint32_t race, uint32_t profession, uint32_t *count);
uint32_t CompositeGetGeometry(uint32_t compositeId);
void CompositeGetFiles(uint32_t idCount, const uint32_t *ids, std::vector<uint32_t> *files);
void CompositeGetAllFiles(std::vector<uint32_t> *files);

// ---- Textures for the user interface and for capes.
HGrTexture LoadUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte);
HGrTexture CompositeLoadItemIcon(uint32_t itemId);
HGrTexture CompositeLoadFileIcon(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadFileIconDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte);
HGrTexture CompositeLoadModelIcon(uint32_t modelFileId);
// Both outs are cleared first; either may come back null.
void UiTextureLoadFromModel(const char16_t *path, HGrTexture *texture, uint32_t textureFlags, HGrTexture *mask,
                            uint32_t maskFlags);
HGrTexture CompositeCreateTabardTexture(uint32_t resolution);
void CompositeBuildTabardTexture(HGrTexture texture, uint32_t resolution, const CompositeTabard *tabard,
                                 uint32_t teamColorId);
// The shell's tabard picture: value is the team colour (0 = the guild's own
// colours), cape the guild's seven cape words or null for a plain cape.
// False, the texture left as it was, when neither is given.
bool CompositeDrawTabard(HGrTexture texture, uint32_t resolution, uint32_t value, const uint32_t *cape);
