// What every composite has: a model, nine equip slots with the item data of
// each, costume overrides, and up to four item models linked to action
// points of the skeleton.
#include "composite/cpsbase.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "composite/data/cpsdata.h"
#include "const/programmer/constcostume.h"
#include "engine/model/mdlfile.h"
#include "engine/gr/grtex2d.h"
#include "mission/cli/mscliobserve.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by link point, in step with m_linkModels, m_linkSlots and the bits of m_linkInvalid. A
// model must be unlinked with the same entry it was linked with.
constexpr uint32_t s_actionPoint[COMPOSITE_LINK_POINTS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
constexpr int32_t LINK_BOTH = -1;  // points 0 and 1
constexpr uint32_t LINK_MODEL_FLAGS = MODEL_CREATE_NO_IMPOSTOR;
constexpr uint32_t BLIT_MASK = 4;     // the source's alpha into the work texture
constexpr uint32_t BLIT_BLEND = 3;    // blend the work texture keeping the target's alpha
constexpr float LINK_HEIGHT_LOW = 48, LINK_HEIGHT_HIGH = 96, LINK_HEIGHT_UNIT = 72;
constexpr float LINK_SCALE_MIN = 0.8f, LINK_SCALE_MAX = 1.2f;

// Item type to link point; -2 none.
int32_t LinkOfType(uint32_t type) {
    switch (type) {
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
        return 1;
    case 5: case 12: case 15: case 35:
        return 0;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return LINK_BOTH;
    default:
        // Distinct from LINK_BOTH, which is also negative, so callers must test for exactly -2 and
        // not for a value below zero.
        return -2;
    }
}

// Nulls the variable after closing, so empty link points and repeated calls do nothing.
void CloseModel(HModel *model) {
    if (*model) {
        HandleClose(HandleToRec(*model));
        *model = nullptr;
    }
}

// The costume body part shown in an armour slot.
int32_t CostumeBodyPart(uint32_t slot) {
    // The result goes to ConstCostumeGetBodyKey as the part index. SetSlotItem also uses a result
    // of 0 or more as its test for an armour slot, so head and costume slots must stay at -1.
    switch (slot) {
    case COMPOSITE_SLOT_CHEST: return 3;
    case COMPOSITE_SLOT_LEGS: return 1;
    case COMPOSITE_SLOT_FEET: return 0;
    case COMPOSITE_SLOT_HANDS: return 2;
    default: return -1;
    }
}

}  // namespace

ItemCliData CompositeReadItemData(uint32_t itemId) {
    ItemCliData data = {};
    // Id 0 is an empty slot, not an error, so it returns zeros without a log line.
    if (!itemId)
        return data;
    if (!ItemCliValidate(itemId)) {
        LogMsgA(2, "Composite: unknown item %u shown as no item", itemId);
        return data;
    }
    // Returned by value, so SetSlotItem and RefreshItem can change file id, flags and dye without
    // touching the item client's own record.
    return *ItemCliGetItemData(itemId);
}

bool CompositeBuildFilePath(uint32_t fileId, char16_t path[COMPOSITE_PATH_CHARS]) {
    return CompositeDataBuildPath(fileId, path, COMPOSITE_PATH_CHARS);
}

bool CompositeModelFileExists(uint32_t fileId) {
    char16_t path[COMPOSITE_PATH_CHARS];
    // The path itself is not used here. Building it only rejects ids that have none, and the
    // existence checks go by file id.
    return CompositeBuildFilePath(fileId, path) &&
           (FileExists(nullptr, fileId, MDL_STREAM_COMPRESSED) || FileExists(nullptr, fileId, MDL_STREAM_EXPANDED));
}

// ---------------------------------------------------------------------------

CCompositeBase::CCompositeBase() {
    // Slot 0 is a valid equip slot, so zero-filled entries would claim that it occupies every
    // point.
    std::fill(std::begin(m_linkSlots), std::end(m_linkSlots), COMPOSITE_LINK_SLOT_NONE);
    CompositeListAdd(this);
}

// Linked models are unlinked and closed while the composite model is still open, then the model
// itself goes. Leaving the list and the work queue keeps a later update from reaching a destroyed
// object.
CCompositeBase::~CCompositeBase() {
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i) {
        if (m_linkModels[i] && m_model)
            ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
        CloseModel(&m_linkModels[i]);
    }
    CloseModel(&m_model);
    CompositeListRemove(this);
    CompositeUnqueueWork(this);
}

void CCompositeBase::Queue() {
    CompositeQueueWork(this);
}

// Answers from the record stored at this moment, costume override included. On false, link is left
// unset; on true it may be LINK_BOTH, which is not a valid array index, so callers must map it
// first.
bool CCompositeBase::GetSlotItemData(uint32_t slot, int32_t *link) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemData)");
    // An emptied slot, or item data naming no file: nothing to show.
    if (!m_slotItemData[slot].fileId)
        return false;
    const int32_t point = LinkOfType(m_slotItemData[slot].type);
    if (point == -2)
        return false;
    *link = point;
    return true;
}

// Only records which slot the point should show and marks it; the models change later, in Relink.
// Passing COMPOSITE_LINK_SLOT_NONE as the slot empties the point.
void CCompositeBase::Link(int32_t link, uint32_t slot) {
    if (link == LINK_BOTH) {
        Link(0, slot);
        Link(1, slot);
        return;
    }
    ASSERTMSG(link >= 0 && uint32_t(link) < COMPOSITE_LINK_POINTS,
              "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    m_linkSlots[link] = uint8_t(slot);
    // One bit for each point: link 2 sets bit value 4. Setting it again before the update costs
    // nothing, so several changes to a point end in one rebuild.
    m_linkInvalid |= 1u << link;
    Queue();
}

// Height of the composite model scales linked items unless its file sets a scale.
static float LinkScale(HModel model) {
    float s = ModelGetSkeletonScale(model);
    // Written as a negated range test so that NaN is rejected along with zero, negative and huge
    // values.
    if (!(s > 0 && s < 10000.0f)) {
        LogMsgA(2, "Composite: model file scale %g ignored", double(s));
        s = 1.0f;
    }
    // A file scale other than exactly 1 wins outright, and the height is then ignored.
    if (s != 1.0f)
        return s;
    float radius, top, bottom;
    ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
    // The bounding height is multiplied by the model's current scale: 36 units at scale 2 count as
    // 72 and give 1.0.
    const float h = (top - bottom) * ModelGetScale(model);
    // Heights from 48 to 96, both included, keep scale 1. Outside the band the clamp decides: 40 /
    // 72 is 0.56 and becomes 0.8, 120 / 72 is 1.67 and becomes 1.2.
    if (h < LINK_HEIGHT_LOW || h > LINK_HEIGHT_HIGH)
        s = std::clamp(h / LINK_HEIGHT_UNIT, LINK_SCALE_MIN, LINK_SCALE_MAX);
    return s;
}

// Recolours the item's armour texture in place. Both handles from ModelGetBlitTexture are closed
// here on each way out, including the one where only a source came back.
static void DyeLinkedItem(HModel item, const ItemCliData &data) {
    HGrTexture texture = nullptr, source = nullptr;
    ModelGetBlitTexture(item, COMPOSITE_BLIT_ARMOR, &texture, &source);
    if (!texture) {
        LogMsgA(2,
                "Linked item specifies a custom color but uses a model file %xthat does not define an armor "
                "texture.",
                data.fileId);
        if (source)
            GrTextureClose(source);
        return;
    }
    // Without a source, work is the same handle as texture: the colour shift lands directly on it
    // and it is closed once. With a source, the shift is done on a duplicate so that the target
    // can still be blended with it afterwards.
    HGrTexture work = source ? GrTextureDuplicate(texture) : texture;
    ConstColorShift dye;
    ConstItemColorUnpack(data.dyeColor, data.flags, data.type2, &dye);
    GrTextureAdjust(work, dye.s[0], dye.s[1], dye.s[2], dye.s[3], dye.s[4]);
    if (source) {
        // The mask must be in the work texture before the blend, because the blend onto the target
        // uses the work texture's alpha.
        GrTextureCopy(work, Coord2u{0, 0}, source, BLIT_MASK);
        GrTextureCopy(texture, Coord2u{0, 0}, work, BLIT_BLEND);
        GrTextureClose(work);
        GrTextureClose(source);
    }
    GrTextureClose(texture);
}

// Rebuilds just the points marked in m_linkInvalid. The old model is taken off first, so a point
// whose slot is empty, whose file is absent or whose model is refused ends up empty.
bool CCompositeBase::Relink() {
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i) {
        if (!(m_linkInvalid & (1u << i)))
            continue;
        if (m_linkModels[i]) {
            ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
            CloseModel(&m_linkModels[i]);
        }
        const uint32_t slot = m_linkSlots[i];
        if (slot == COMPOSITE_LINK_SLOT_NONE)
            continue;
        const ItemCliData &data = m_slotItemData[slot];
        char16_t path[COMPOSITE_PATH_CHARS];
        if (!data.fileId || !CompositeBuildFilePath(data.fileId, path) || !CompositeModelFileExists(data.fileId))
            continue;
        const float origin[3] = {0, 0, 0};
        HModel item = ModelCreateEx(path, origin, LINK_MODEL_FLAGS, nullptr);
        ASSERTMSG(item, "*modelPtr");
        // A refused model has been neither linked nor stored, so closing it is the whole cleanup.
        if (!AcceptLinkModel(item)) {
            CloseModel(&item);
            continue;
        }
        ModelSetScale(item, LinkScale(m_model));
        ModelLink(m_model, s_actionPoint[i], item, 0);
        // The handle from ModelCreateEx is kept here, and is closed by the next rebuild of this
        // point or by the destructor.
        m_linkModels[i] = item;
        if (!ConstItemColorIsIdentity(data.dyeColor, data.flags))
            DyeLinkedItem(item, data);
    }
    // Cleared for failed points as well, so a missing file is not tried again until its slot is
    // set or refreshed.
    m_linkInvalid = 0;
    return true;
}

// Returns a duplicated handle that the caller must close, or null. An item on both points is
// represented by the model at point 0. Until the queued update has run, this can still be the
// previous item's model.
HModel CCompositeBase::GetSlotModel(uint32_t slot) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    int32_t link;
    if (!m_slotItemId[slot] || !GetSlotItemData(slot, &link))
        return nullptr;
    const HModel model = m_linkModels[link == LINK_BOTH ? 0 : link];
    return model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))) : nullptr;
}

// Borrows the stored handle, so there is nothing to close. It does not look at the item id, so
// unlike GetSlotModel it also answers for a slot filled only by a costume override.
uint32_t CCompositeBase::GetItemClassFlags(uint32_t equipSlot) {
    int32_t link;
    if (!GetSlotItemData(equipSlot, &link))
        return 0;
    const HModel model = m_linkModels[link == LINK_BOTH ? 0 : link];
    return model ? ModelGetClassFlags(model) : 0;
}

void CCompositeBase::OnSlotSet(uint32_t equipSlot) {
    int32_t link;
    if (GetSlotItemData(equipSlot, &link))
        Link(link, equipSlot);
}

// Finds the points by the slot recorded in m_linkSlots rather than by item type, and queues the
// composite even when no point matches.
void CCompositeBase::OnSlotRefresh(uint32_t equipSlot) {
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i)
        if (m_linkSlots[i] == equipSlot)
            m_linkInvalid |= 1u << i;
    Queue();
}

// Must run while the old record is still in m_slotItemData, since the point to empty is derived
// from that record's type.
void CCompositeBase::OnSlotRemove(uint32_t equipSlot) {
    int32_t link;
    if (GetSlotItemData(equipSlot, &link))
        Link(link, COMPOSITE_LINK_SLOT_NONE);
}

bool CCompositeBase::Update() {
    return Relink();
}

// The base takes every model. A false result makes Relink close the model and leave the point
// empty.
bool CCompositeBase::AcceptLinkModel(HModel) {
    return true;
}

// This value lies outside 1 to 10, so SetSlotItem looks up no costume override for a plain base
// composite.
uint32_t CCompositeBase::GetProfession() {
    return COMPOSITE_NO_PROFESSION;
}

// Works out the record the slot should show, returns early if nothing changed, and otherwise runs
// the remove and set hooks around storing it. A change in a costume slot then calls this method
// again for the slots the costume covers.
void CCompositeBase::SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dyeColor) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const ItemCliData item = CompositeReadItemData(itemId);

    // Costume override of the slot.
    uint32_t override = 0;
    const uint32_t profession = GetProfession();
    // The costume tables are asked with a zero-based profession, so 1 becomes 0 and 10 becomes 9.
    if (profession >= 1 && profession <= 10) {
        const int32_t part = CostumeBodyPart(slot);
        if (part >= 0) {
            if (m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY])
                if (uint32_t set = ConstCostumeFindBody(m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId, 0))
                    override = ConstCostumeGetBodyKey(set, uint32_t(part), profession - 1);
        } else if (slot == COMPOSITE_SLOT_HEAD) {
            if (m_slotItemId[COMPOSITE_SLOT_COSTUME_HEAD])
                if (uint32_t hat = ConstCostumeFindHat(m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId, 0))
                    override = ConstCostumeGetHatKey(hat, profession - 1);
        } else if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HEAD) {
            // A costume slot counts its own file as its override. That makes putting on, changing
            // or taking off a costume reach the refresh of the covered slots at the end.
            override = itemId ? item.fileId : 0;
        }
    }
    // True when an override applies now or when one has just ended: old 5 and new 0 gives true, 0
    // and 0 gives false. It has to be computed before m_slotOverride is overwritten.
    const bool overrideActive = override != 0 || override != m_slotOverride[slot];
    m_slotOverride[slot] = override;

    if (itemId || override) {
        ItemCliData data = item;
        if (override) {
            data.fileId = override;
            data.flags |= COMPOSITE_ITEM_FLAG_OVERRIDE;
            uint32_t from = COMPOSITE_EQUIP_SLOTS;
            if (slot == COMPOSITE_SLOT_HEAD)
                from = COMPOSITE_SLOT_COSTUME_HEAD;
            else if (CostumeBodyPart(slot) >= 0)
                from = COMPOSITE_SLOT_COSTUME_BODY;
            // Covered slots take the dye of the costume, not of the item beneath. For the costume
            // slots themselves, from keeps its out-of-range start value and the caller's dye
            // applies.
            if (from != COMPOSITE_EQUIP_SLOTS) {
                data.type2 = m_slotItemData[from].type2;
                data.dyeColor = m_slotItemData[from].dyeColor;
            } else if (dyeColor) {
                data.dyeColor = uint16_t(dyeColor);
            }
        } else if (dyeColor) {
            data.dyeColor = uint16_t(dyeColor);
            data.flags |= COMPOSITE_ITEM_FLAG_CUSTOM_COLOR;
        }
        // The same item with no override involved needs at most a refresh, and nothing is queued
        // when the dye and the custom colour flag also match.
        if (itemId == m_slotItemId[slot] && !overrideActive) {
            const ItemCliData &old = m_slotItemData[slot];
            if (!((data.flags ^ old.flags) & COMPOSITE_ITEM_FLAG_CUSTOM_COLOR) && data.dyeColor == old.dyeColor)
                return;
            m_slotItemData[slot] = data;
            OnSlotRefresh(slot);
            return;
        }
        // The slot can show a costume piece without holding an item, so the file id is checked
        // too.
        if (m_slotItemId[slot] || m_slotItemData[slot].fileId)
            OnSlotRemove(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        OnSlotSet(slot);
    } else {
        // With the override just ended, an itemless slot still has a costume piece to remove, so
        // it may not return here.
        if (!m_slotItemId[slot] && !overrideActive)
            return;
        OnSlotRemove(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    }

    if (!overrideActive)
        return;
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        // Each covered slot is set again with its own item id, and looks up its override in the
        // costume record stored above. The calls nest one level only, because these slots are not
        // costume slots.
        for (uint32_t s : {COMPOSITE_SLOT_FEET, COMPOSITE_SLOT_LEGS, COMPOSITE_SLOT_HANDS, COMPOSITE_SLOT_CHEST})
            SetSlotItem(s, m_slotItemId[s], 0);
        if (MissionCliGetNamedValue("CostumeRefreshFix", 1))
            SetSlotItem(COMPOSITE_SLOT_HEAD, m_slotItemId[COMPOSITE_SLOT_HEAD], 0);
    } else if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        SetSlotItem(COMPOSITE_SLOT_HEAD, m_slotItemId[COMPOSITE_SLOT_HEAD], 0);
    }
}

// Reads the item's record again for each slot holding it. Overrides already resolved in
// m_slotOverride are kept, and slots are refreshed without the remove and set hooks.
void CCompositeBase::RefreshItem(uint32_t itemId) {
    ASSERTMSG(itemId, "itemId");
    for (uint32_t i = 0; i < COMPOSITE_EQUIP_SLOTS; ++i) {
        if (m_slotItemId[i] != itemId)
            continue;
        // Read anew for each slot because the override handling below changes the copy.
        ItemCliData data = CompositeReadItemData(itemId);
        if (m_slotOverride[i]) {
            data.fileId = m_slotOverride[i];
            data.flags |= COMPOSITE_ITEM_FLAG_OVERRIDE;
            if (i == COMPOSITE_SLOT_COSTUME_BODY) {
                m_slotItemData[i] = data;
                // Only the pieces the costume puts into the armour slots take its dye.
                for (uint32_t s : {COMPOSITE_SLOT_FEET, COMPOSITE_SLOT_LEGS, COMPOSITE_SLOT_HANDS,
                                   COMPOSITE_SLOT_CHEST}) {
                    if (!m_slotOverride[s])
                        continue;
                    m_slotItemData[s].type2 = data.type2;
                    m_slotItemData[s].dyeColor = data.dyeColor;
                    OnSlotRefresh(s);
                }
            } else if (i == COMPOSITE_SLOT_COSTUME_HEAD) {
                m_slotItemData[i] = data;
                if (m_slotOverride[COMPOSITE_SLOT_HEAD]) {
                    m_slotItemData[COMPOSITE_SLOT_HEAD].type2 = data.type2;
                    m_slotItemData[COMPOSITE_SLOT_HEAD].dyeColor = data.dyeColor;
                    OnSlotRefresh(COMPOSITE_SLOT_HEAD);
                }
            } else {
                // A covered armour or head slot keeps showing the costume's dye, even though its
                // own item is the one that changed.
                const uint32_t from =
                    i == COMPOSITE_SLOT_HEAD ? COMPOSITE_SLOT_COSTUME_HEAD : COMPOSITE_SLOT_COSTUME_BODY;
                data.type2 = m_slotItemData[from].type2;
                data.dyeColor = m_slotItemData[from].dyeColor;
            }
        }
        m_slotItemData[i] = data;
        OnSlotRefresh(i);
    }
}
