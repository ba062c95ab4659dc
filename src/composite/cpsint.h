// The composite builder's inner records: the composite class tree, the
// components of a player composite, the two texture caches and the blits
// that fill a model's blit textures.
#pragma once
#include "base/rtl/rtllist.h"
#include "composite/cpsapi.h"
#include "const/tool/constitemcolor.h"
#include "engine/model/mdlapi.h"
#include "item/cli/itcliapi.h"

#include <cstdint>

inline constexpr uint32_t COMPOSITE_HANDLE_KEY = 0x636F6D70;  // 'comp'
inline constexpr uint32_t COMPOSITE_EQUIP_SLOTS = 9;
inline constexpr uint32_t COMPOSITE_LINK_POINTS = 4;
inline constexpr uint8_t COMPOSITE_LINK_SLOT_NONE = 9;
inline constexpr uint32_t COMPOSITE_COMPONENT_COUNT = 8;
inline constexpr uint32_t COMPOSITE_COMPONENT_UNDEFINED = 8;
inline constexpr uint32_t COMPOSITE_COMBINE_MAX = 16;
inline constexpr uint8_t COMPOSITE_CLASS_INDEX_NONE = 255;
inline constexpr uint32_t COMPOSITE_ITEM_FLAG_CUSTOM_COLOR = 0x20000000;
inline constexpr uint32_t COMPOSITE_ITEM_FLAG_OVERRIDE = 0x20000006;

// Component flags.
inline constexpr uint32_t COMPONENT_FIRST_COLOR = 0x1;
inline constexpr uint32_t COMPONENT_SECOND_COLOR = 0x2;
inline constexpr uint32_t COMPONENT_HALF_RES = 0x8;
inline constexpr uint32_t COMPONENT_OVERLAY = 0x10;
inline constexpr uint32_t COMPONENT_SUBSTITUTE_0 = 0x20;  // << texture index

// Texture cache request flags.
inline constexpr uint32_t COMPOSITE_REQUEST_HALF = 0x1;
inline constexpr uint32_t COMPOSITE_REQUEST_SUBSTITUTE = 0x2;
inline constexpr uint32_t COMPOSITE_CACHE_HALF_KEY = 0x80000000;

// Blit ids of a composite model.
inline constexpr uint32_t COMPOSITE_BLIT_SKIN = 0;
inline constexpr uint32_t COMPOSITE_BLIT_ARMOR = 1;
inline constexpr uint32_t COMPOSITE_BLIT_CAPE = 2;
inline constexpr uint32_t COMPOSITE_BLIT_ENVIRONMENT = 4;
inline constexpr uint32_t COMPOSITE_ENVIRONMENT_FILE_ID = 296939;

// A colour adjustment applied to a work texture: five values for
// GrTextureAdjust (brightness, contrast, hue angle, saturation, intensity).
class CCompositeColor {
public:
    explicit CCompositeColor(const ConstColorShift &shift) : m_shift(shift) {}
    virtual ~CCompositeColor() = default;
    virtual void Apply(HGrTexture texture) const;
    ConstColorShift m_shift;
};

// One base or item component of a player composite.
struct CompositeComponent {
    uint32_t flags;     // COMPONENT_*
    uint32_t fileBase;  // 0 for sex 0, 5 for sex 1
    uint32_t m_id;      // composite id, 0 = empty
    uint32_t geometry;  // file id
    HGrTexture m_texture[4];
    CCompositeColor *firstColor;
    CCompositeColor *secondColor;
};

// ---- Components (cpscomponent.cpp). A zeroed record is an empty component.
void CompositeComponentSet(CompositeComponent *component, uint32_t id, uint32_t sex, uint32_t resolution,
                           bool *pending);
void CompositeComponentRelease(CompositeComponent *component);
void CompositeComponentSetFirstColor(CompositeComponent *component, const ConstColorRecord &record);
void CompositeComponentSetSecondColor(CompositeComponent *component, const ConstColorRecord &record);
// Both colours from an unpacked item dye.
void CompositeComponentSetDye(CompositeComponent *component, const ConstColorShift &dye);
uint32_t CompositeComponentGetGeometry(const CompositeComponent *component, bool *overlay);
void CompositeComponentCheckSubstitutes(CompositeComponent *component, bool *pending);
void CompositeComponentBlit(const CompositeComponent *component, HModel model, uint32_t profession, uint32_t sex,
                            uint32_t componentIndex, uint32_t resolution);

// ---- Texture caches (cpscache.cpp). Both are emptied when the last
// composite goes and at shutdown.
HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t requestFlags, bool *substitute);
void CompositeTextureCacheClear();
// The monster cache: a skin texture per character class index (a second
// handle, or null).
HGrTexture CompositeMonsterCacheFind(uint32_t classIndex);
void CompositeMonsterCacheAdd(uint32_t classIndex, HGrTexture texture);

// ---- Blits (cpstex.cpp).
void CompositeBlitRegions(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                          uint32_t component, uint32_t resolution, uint32_t blitMode);
namespace Composite {
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                  uint32_t component, uint32_t resolution, uint32_t blitMode, const CCompositeColor *color,
                  HGrTexture mask);
}
HGrTexture CompositeCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t textureFlags);
HModel CompositeCreatePlayerModel(uint32_t skeletonFileId, uint32_t resolution, const float position[3],
                                  uint32_t modelFlags);

// ---- The class tree (cpsbase.cpp, cpsmonster.cpp, cpsplayer.cpp).
class CCompositeBase : public CHandleObject {
public:
    CCompositeBase();
    ~CCompositeBase() override;

    virtual uint32_t GetItemClassFlags(uint32_t equipSlot);
    virtual void OnSlotSet(uint32_t equipSlot);
    virtual void OnSlotRefresh(uint32_t equipSlot);
    virtual void OnSlotRemove(uint32_t equipSlot);
    // True when no work is left.
    virtual bool Update();
    virtual bool AcceptLinkModel(HModel model);
    virtual uint32_t GetProfession();

    // The link point of the slot's item (-1 both 0 and 1); false when it has none.
    bool GetSlotItemData(uint32_t slot, int32_t *link);
    void Link(int32_t link, uint32_t slot);
    bool Relink();
    void SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dyeColor);
    void RefreshItem(uint32_t itemId);
    HModel GetSlotModel(uint32_t slot);
    void Queue();

    HModel m_model = nullptr;
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[COMPOSITE_LINK_POINTS] = {};
    uint8_t m_linkSlots[COMPOSITE_LINK_POINTS];
    ItemCliData m_slotItemData[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t m_slotOverride[COMPOSITE_EQUIP_SLOTS] = {};
    // Links in the list of all composites and in the work list (cpsapi.cpp).
    TLink m_allLink;
    TLink m_workLink;
};

class CCompositeMonster : public CCompositeBase {
public:
    // Null when no model could be made.
    static CCompositeMonster *CreateFromFile(uint32_t modelFileId, uint32_t partFileId, const float position[3]);
    static CCompositeMonster *CreateNpc(uint32_t agentId, uint32_t classIndex, const float position[3], float *scale);
};

class CICompositePlayer : public CCompositeBase {
public:
    // Null when no assets at all exist.
    static CICompositePlayer *Create(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                     const float position[3], float *scale);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(uint32_t equipSlot) override;
    void OnSlotSet(uint32_t equipSlot) override;
    void OnSlotRefresh(uint32_t equipSlot) override;
    void OnSlotRemove(uint32_t equipSlot) override;  // RemoveItem
    bool Update() override;
    bool AcceptLinkModel(HModel model) override;
    uint32_t GetProfession() override;

    bool SetAppearance(uint32_t appearance, float *scale);
    void ValidateComposite(uint32_t compositeId, uint32_t dyeColor, uint32_t dyeFlags, uint32_t dyeByte);
    void SetPartMasks(uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem);
    void ClearItemParts();
    // Neither tabard nor team colour: the plain cape of the emblem file.
    void SetEmblem(const CompositeTabard *tabard, uint32_t teamColorId);
    void ClearEmblem();
    // composite may be null (sex 0).
    static uint32_t GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer *composite);
    static HModel CreateItemModel(const CICompositePlayer *composite, uint32_t itemId, const float position[3]);

    uint32_t m_appearance = 0;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENT_COUNT] = {};
    uint32_t m_combineResults[COMPOSITE_COMBINE_MAX] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENT_COUNT];
    CompositeComponent m_componentItem[COMPOSITE_COMPONENT_COUNT] = {};
    uint16_t m_geometryChanged = 0xFFFF;
    uint16_t m_textureChanged = 0xFFFF;
    uint32_t m_pending = 0;
    uint16_t m_baseMask = 0xFFFF;
    uint16_t m_itemMask = 0xFFFF;
    uint32_t m_createFlags = 0;
    uint32_t m_profession = 0;
    uint32_t m_resolution = 0;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
};

// ---- Module state (cpsapi.cpp).
// The object of a composite handle (either type); null when it does not resolve.
CCompositeBase *CompositeResolve(const void *composite);
// The controlled player's composite or null.
CICompositePlayer *CompositeGetControlledPlayer();
void CompositeListAdd(CCompositeBase *composite);     // the list of all composites (tail)
void CompositeListRemove(CCompositeBase *composite);  // empties the caches when the list becomes empty
void CompositeQueueWork(CCompositeBase *composite);   // to the work list's end
void CompositeUnqueueWork(CCompositeBase *composite);
CCompositeBase *CompositeListFirst();
CCompositeBase *CompositeListNext(CCompositeBase *composite);
// Walks the list of all composites in creation order; f may destroy the one it gets.
template <typename F>
void CompositeForEach(F &&f) {
    for (CCompositeBase *c = CompositeListFirst(); c;) {
        CCompositeBase *next = CompositeListNext(c);
        f(c);
        c = next;
    }
}
