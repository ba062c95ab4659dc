// TEMPORARY: plain stand-ins for the composite classes, components, caches
// and tabard painting until their own modules are merged; deleted then.
#include "base/rtl/rtlfile.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"

#include <cstring>

// Gives the composite classes minimal bodies that keep their state but build no pictures. A
// composite enters the global list when constructed and leaves it when destroyed. Setting an item
// stores its id and data for the slot and then calls a hook; refreshing an item reloads the data
// and, through its hook here, queues the composite for the work pass. That pass calls Update,
// whose true result ends the work at once.
CCompositeBase::CCompositeBase() {
    // memset writes the low byte of the constant into every byte, so the "none" value must read
    // back correctly from repeated bytes.
    std::memset(m_linkSlots, COMPOSITE_LINK_SLOT_NONE, sizeof(m_linkSlots));
    CompositeListAdd(this);
}

// The composite owns its model and its link models. They are closed before it leaves the list,
// because the removal of the last composite also clears the texture cache.
CCompositeBase::~CCompositeBase() {
    HandleCloseSafe(HandleToRec(m_model));
    for (HModel &link : m_linkModels)
        HandleCloseSafe(HandleToRec(link));
    CompositeListRemove(this);
}

uint32_t CCompositeBase::GetItemClassFlags(uint32_t) { return 0; }
void CCompositeBase::OnSlotSet(uint32_t) {}
void CCompositeBase::OnSlotRefresh(uint32_t) { Queue(); }
void CCompositeBase::OnSlotRemove(uint32_t) {}
bool CCompositeBase::Update() { return true; }
bool CCompositeBase::AcceptLinkModel(HModel) { return true; }
uint32_t CCompositeBase::GetProfession() { return COMPOSITE_NO_PROFESSION; }
bool CCompositeBase::GetSlotItemData(uint32_t, int32_t *) { return false; }
void CCompositeBase::Link(int32_t, uint32_t) {}
bool CCompositeBase::Relink() { return true; }

// The slot indexes both arrays directly, so it must be below COMPOSITE_EQUIP_SLOTS. Item id 0
// empties the slot.
void CCompositeBase::SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t) {
    m_slotItemId[slot] = itemId;
    const ItemCliData *data = itemId ? ItemCliGetItemData(itemId) : nullptr;
    // An item without data gets a blank record but keeps its id, so a later RefreshItem can still
    // find the slot and fill it.
    m_slotItemData[slot] = data ? *data : ItemCliData{};
    OnSlotSet(slot);
}

// Reloads each slot that holds the item, so one worn in two slots is refreshed twice; an item in
// no slot changes nothing.
void CCompositeBase::RefreshItem(uint32_t itemId) {
    for (uint32_t slot = 0; slot < COMPOSITE_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId)
            continue;
        const ItemCliData *data = ItemCliGetItemData(itemId);
        m_slotItemData[slot] = data ? *data : ItemCliData{};
        OnSlotRefresh(slot);
    }
}

HModel CCompositeBase::GetSlotModel(uint32_t) { return nullptr; }
void CCompositeBase::Queue() { CompositeQueueWork(this); }

CCompositeMonster *CCompositeMonster::CreateFromFile(uint32_t, uint32_t, const float *) {
    return new CCompositeMonster;
}

CCompositeMonster *CCompositeMonster::CreateNpc(uint32_t, uint32_t, const float *, float *scale) {
    *scale = 1.0f;
    return new CCompositeMonster;
}

// The scale is written without a check and must not be null here, whereas SetAppearance accepts
// null.
CICompositePlayer *CICompositePlayer::Create(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                             const float *, float *scale) {
    auto *p = new CICompositePlayer;
    p->m_createFlags = createFlags;
    p->m_resolution = resolution;
    p->m_appearance = appearance;
    *scale = 1.0f;
    return p;
}

CICompositePlayer::~CICompositePlayer() = default;
uint32_t CICompositePlayer::GetItemClassFlags(uint32_t) { return 0; }
void CICompositePlayer::OnSlotSet(uint32_t) {}
void CICompositePlayer::OnSlotRefresh(uint32_t) { Queue(); }
void CICompositePlayer::OnSlotRemove(uint32_t) {}
bool CICompositePlayer::Update() { return true; }
bool CICompositePlayer::AcceptLinkModel(HModel) { return true; }
uint32_t CICompositePlayer::GetProfession() { return m_profession; }

bool CICompositePlayer::SetAppearance(uint32_t appearance, float *scale) {
    m_appearance = appearance;
    if (scale)
        *scale = 1.0f;
    return true;
}

void CICompositePlayer::ValidateComposite(uint32_t, uint32_t, uint32_t, uint32_t) {}
void CICompositePlayer::SetPartMasks(uint32_t, uint32_t, uint32_t, uint32_t) {}
void CICompositePlayer::ClearItemParts() {}
void CICompositePlayer::SetEmblem(const CompositeTabard *, uint32_t) {}
void CICompositePlayer::ClearEmblem() {}

// An unknown id gives 0. Without a composite, or with m_sex 0, the SEX0 file is taken.
uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer *composite) {
    const CompositeDataEntry *entry = CompositeDataGetEntry(compositeId);
    if (!entry)
        return 0;
    return entry->file[composite && composite->m_sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0];
}

HModel CICompositePlayer::CreateItemModel(const CICompositePlayer *, uint32_t, const float *) {
    return nullptr;
}

void CompositeTextureCacheClear() {}

HGrTexture CompositeCreateTabardTexture(uint32_t) {
    return nullptr;
}

void CompositeBuildTabardTexture(HGrTexture, uint32_t, const CompositeTabard *, uint32_t) {}
