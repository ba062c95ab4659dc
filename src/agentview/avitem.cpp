/*
 * Keeps the view of an item lying in the world, from its creation through an optional drop-in to
 * its pick-up. The view's constructor builds the model and either lands the item at once or, if
 * its agent id was announced beforehand, leaves it hidden until ItemStartDrop. A drop with the
 * effect ends through a timed trigger that comes back to ProcessTrigger; both routes finish in
 * ItemShowOnGround. Pick-ups by a character are deferred: the item is frozen and listed with its
 * picker, and ItemPickUpDone later destroys it. The two file-wide lists carry this state between
 * calls, so an announcement has to precede the creation of the view it concerns.
 */
#include "agentview/avitem.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "agentview/avcharattach.h"
#include "agentview/avgadget.h"
#include "agentview/avmanager.h"
#include "agentview/avselect.h"
#include "agentview/avseq.h"
#include "agentview/avsound.h"
#include "agentview/avtrigger.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charcliagent.h"
#include "composite/cpsapi.h"
#include "const/tool/constitemcolor.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliname.h"

using IAgentView::CTrigger;

namespace {

constexpr uint32_t ITEM_MODEL_FLAGS = 2;
constexpr uint32_t ITEM_NAME_FORM_MINE = 255;
constexpr uint32_t ITEM_NAME_FORM_OTHERS = 254;
constexpr uint32_t ITEM_TAG_GREY = 0xFF808080;
constexpr uint32_t ITEM_TEXT_LINE_BREAK = 2;
constexpr uint32_t ITEM_TEXT_OWNER = 2502;
constexpr float ITEM_HIT_RADIUS_SCALE = 1.5f;
constexpr float ITEM_HIT_MIN_HEIGHT = 25.0f;
// Item types shown during cut-scenes.
constexpr uint32_t ITEM_TYPE_CUTSCENE_A = 6;
constexpr uint32_t ITEM_TYPE_CUTSCENE_B = 21;

constexpr char16_t s_groundPath[3] = {0x5B39, 0x0100, 0};
constexpr char16_t s_dropPath[3] = {0x4C67, 0x0101, 0};

struct ItemSounds {
    char16_t landing[3];
    char16_t pickUp[3];
};
constexpr ItemSounds s_defaultSounds = {{0x67D6, 0x0101, 0}, {0x67DD, 0x0101, 0}};

struct ItemSoundRow {
    // A zero in the first slot is item type 0 itself, while a zero in a later slot is padding. So
    // {0, 19, 0, 0} covers types 0 and 19, and {7, 0, 0, 0} covers type 7 only.
    uint32_t types[4];  // 0 ends the list past the first
    ItemSounds sounds;
};
constexpr ItemSoundRow s_soundRows[] = {
    {{0, 19, 0, 0}, {{0x67D1, 0x0101, 0}, {0x67D2, 0x0101, 0}}},
    {{2, 15, 16, 24}, {{0x67DB, 0x0101, 0}, {0x67DC, 0x0101, 0}}},
    {{4, 13, 27, 32}, {{0x67E0, 0x0101, 0}, {0x67E1, 0x0101, 0}}},
    {{5, 26, 0, 0}, {{0x67E9, 0x0101, 0}, {0x67EA, 0x0101, 0}}},
    {{7, 0, 0, 0}, {{0x67D3, 0x0101, 0}, {0x67D4, 0x0101, 0}}},
    {{10, 0, 0, 0}, {{0x67E2, 0x0101, 0}, {0x67E3, 0x0101, 0}}},
    {{20, 0, 0, 0}, {{0x67D5, 0x0101, 0}, {0x67DA, 0x0101, 0}}},
};

// Filled once at start-up, so the per-item lookup is one index.
struct ItemSoundTable {
    // Points into s_soundRows or at s_defaultSounds, both of static storage, so nothing here is
    // owned or freed.
    const ItemSounds *byType[ITEM_TYPES];
    ItemSoundTable() {
        // The default goes in first and the rows overwrite it, so a type without a row, such as 1,
        // still has sounds. If two rows named the same type, the later one would win.
        std::fill(std::begin(byType), std::end(byType), &s_defaultSounds);
        for (const ItemSoundRow &row : s_soundRows)
            for (uint32_t i = 0; i < 4; ++i)
                if ((i == 0 || row.types[i]) && row.types[i] < ITEM_TYPES)
                    byType[row.types[i]] = &row.sounds;
    }
};
const ItemSoundTable s_soundTable;

// Agent ids of items announced as dropped by a character or a gadget.
std::vector<uint32_t> s_announcedDrops;
// {item agent, picker agent}.
std::vector<std::pair<uint32_t, uint32_t>> s_pickUps;

CItemView *s_Find(uint32_t agentId) {
    // The cast is unchecked and relies on ManagerFindItem returning only item views. The result
    // can be null, which the callers test.
    return static_cast<CItemView *>(ManagerFindItem(agentId));
}

const ItemCliData *s_Data(const CItemView *view) {
    // The id is validated before the lookup. Null means the item client does not know the item,
    // and callers must cope with it.
    return ItemCliValidate(view->m_itemId) ? ItemCliGetItemData(view->m_itemId) : nullptr;
}

uint32_t s_Type(const CItemView *view) {
    const ItemCliData *data = s_Data(view);
    // ITEM_TYPES is one past the last valid type, so ItemSoundPath falls back to the default
    // sounds for an unknown item.
    return data ? data->type : ITEM_TYPES;
}

void s_PlaySound(const CItemView *view, uint32_t which) {
    AvPlaySoundAt(ItemSoundPath(s_Type(view), which), view->m_position, false);
}

// An owner who is a valid agent other than the focus agent reserves it.
bool s_ReservedForOther(const CItemView *view) {
    return view->m_owner && AgentIsValid(view->m_owner) && view->m_owner != ManagerGetFocusAgent();
}

bool s_IsCharacter(uint32_t agentId) {
    uint32_t def = 0;
    void *data = nullptr;
    return AgentGetClientData(agentId, &def, &data) && def == KS_AGENTDEF_CHAR;
}

void s_Close(HModel *model) {
    // The handle is cleared after closing because null is how the rest of the code tells that a
    // model is absent.
    HandleCloseSafe(HandleToRec(*model));
    *model = nullptr;
}

// Removes the first entry for the item by moving the last one into its place, so the list's order
// is not kept. An item without an entry is left alone.
void s_RemovePickUp(uint32_t itemAgentId) {
    for (size_t i = 0; i < s_pickUps.size(); ++i)
        if (s_pickUps[i].first == itemAgentId) {
            s_pickUps[i] = s_pickUps.back();
            s_pickUps.pop_back();
            return;
        }
}

}  // namespace

const char16_t *ItemGroundModelPath() {
    return s_groundPath;
}

const char16_t *ItemDropModelPath() {
    return s_dropPath;
}

// Any type at or above ITEM_TYPES gets the default sounds, and any nonzero selector means the
// pick-up sound.
const char16_t *ItemSoundPath(uint32_t itemType, uint32_t which) {
    const ItemSounds *sounds = itemType < ITEM_TYPES ? s_soundTable.byType[itemType] : &s_defaultSounds;
    return which ? sounds->pickUp : sounds->landing;
}

CItemView::CItemView(uint32_t agentId, uint32_t itemId) : CAgentView(agentId, AV_VIEW_ITEM), m_itemId(itemId) {
    ItemBuildModel(this);
    const auto announced = std::find(s_announcedDrops.begin(), s_announcedDrops.end(), agentId);
    if (announced != s_announcedDrops.end()) {
        // Hidden until its carrier or gadget throws it out.
        *announced = s_announcedDrops.back();
        // The announcement is used up here, so a later view for the same agent id lands normally
        // unless it is announced again.
        s_announcedDrops.pop_back();
        return;
    }
    m_viewFlags |= ITEM_VIEW_FLAG_SHOWN;
    ItemShowOnGround(this);
}

// Drops the pick-up entry so that ItemPickUpDone does not later act on this agent id. The item
// model is unlinked while both handles are still open, before the drop model is closed.
CItemView::~CItemView() {
    if (m_viewFlags & ITEM_VIEW_FLAG_PICKING_UP)
        s_RemovePickUp(m_agentId);
    if (m_dropModel && m_model)
        ModelUnlink(m_dropModel, ITEM_POINT_DROP, m_model);
    s_Close(&m_groundModel);
    s_Close(&m_dropModel);
}

void CItemView::GetHighlightInfo(bool isTarget, AvHighlightInfo *out) {
    AvGadgetItemHighlight(isTarget, out);
}

// The tags borrow their text from m_tagText and m_tipText, so the pointers last only until the
// next call that rebuilds the string or until the view is destroyed. Either output may be null.
void CItemView::GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) {
    const bool ownerValid = m_owner && AgentIsValid(m_owner);
    // No owner, an owner that is no longer an agent, and the focus agent all count as the player's
    // own. Only a valid agent other than the focus agent turns the tag grey.
    const bool mine = !m_owner || !ownerValid || m_owner == ManagerGetFocusAgent();
    // The names need the item's detail, which the server may not have sent.
    if (!ItemCliValidate(m_itemId) || !ItemCliItemIsDetailHigh(m_itemId)) {
        if (tag)
            *tag = {};
        if (hoverTip)
            *hoverTip = {};
        return;
    }
    if (tag) {
        m_tagText = ItemCliItemGetName(m_itemId, mine ? ITEM_NAME_FORM_MINE : ITEM_NAME_FORM_OTHERS, 0);
        const uint32_t colour = mine ? 0 : ITEM_TAG_GREY;
        *tag = {m_tagText.c_str(), 1, colour, colour, 0};
    }
    if (hoverTip) {
        m_tipText = ItemCliItemGetDescription(m_itemId, ITEM_NAME_FORM_MINE, 0);
        // The character name is asked for only after the owner proves to be a character, since an
        // owner id may be another kind of agent.
        if (ownerValid && s_IsCharacter(m_owner)) {
            const char16_t *name = CharCliAgentGetName(m_owner);
            if (!m_tipText.empty()) {
                const char16_t *joined = TextConcatId(m_tipText.c_str(), ITEM_TEXT_LINE_BREAK);
                m_tipText = TextConcat(joined, ITEM_TEXT_OWNER, TEXT_PARAM_CODED1, name, 0);
            } else {
                m_tipText = TextEncode(ITEM_TEXT_OWNER, TEXT_PARAM_CODED1, name, 0);
            }
        }
        *hoverTip = {m_tipText.empty() ? nullptr : m_tipText.c_str(), 0, 0, 0, 0};
    }
    // A stale owner id is forgotten, so an agent that later enters under the same id is not taken
    // for the owner.
    if (m_owner && !ownerValid)
        m_owner = 0;
}

void CItemView::Update(float seconds) {
    // Frozen in place until the picker's animation takes it.
    if (m_viewFlags & ITEM_VIEW_FLAG_PICKING_UP)
        return;
    CAgentView::Update(seconds);
}

// Tests a cylinder more generous than the model's, which makes small items easier to hit. With
// radius 10, height 12 and z = -100, the tested radius is 15 and the height is raised to 25,
// spanning z from -125 to -100. Up is towards smaller z. A fully faded item cannot be hit.
bool CItemView::HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance) {
    if (!m_opacity)
        return false;
    const float height = std::max(m_cylinder[1][1], ITEM_HIT_MIN_HEIGHT);
    const float z = m_position[2];
    const AvCylinder c{m_position[0], m_position[1], ITEM_HIT_RADIUS_SCALE * m_cylinder[1][0], z - height, z};
    return HitCylinder(c, origin, direction, distance);
}

bool CItemView::AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) {
    if (culled)
        return false;
    if (ManagerTestMode(AV_MODE_CUTSCENE)) {
        // An unknown item has type ITEM_TYPES here, which matches neither cut-scene type, so it is
        // not drawn.
        const uint32_t type = s_Type(this);
        if (type != ITEM_TYPE_CUTSCENE_A && type != ITEM_TYPE_CUTSCENE_B)
            return false;
    }
    // The fade is brought up to date before m_opacity is tested; otherwise an item that had faded
    // to zero could never come back.
    UpdateFade();
    if (!(m_viewFlags & ITEM_VIEW_FLAG_SHOWN) || !m_opacity)
        return false;
    // The item model is linked to the drop-in effect while it falls.
    if (HModel main = m_dropModel ? m_dropModel : m_model)
        ModelUpdate(main, seconds, models, 0);
    if (m_groundModel)
        ModelUpdate(m_groundModel, seconds, models, 0);
    m_viewFlags |= AV_VIEW_FLAG_ANIMATED;
    return true;
}

bool CItemView::MatchesFilter(uint32_t mask, float *weight) {
    // The weight is written before any return, so the caller gets a defined value even when the
    // item is rejected.
    if (weight)
        *weight = 0;
    // A hidden item (announced, not dropped yet) cannot be picked or cycled to.
    if (!(mask & AV_VIEW_ITEM) || (m_viewFlags & ITEM_VIEW_FLAG_PICKING_UP) ||
        !(m_viewFlags & ITEM_VIEW_FLAG_SHOWN))
        return false;
    if ((mask & ITEM_FILTER_MINE_ONLY) && s_ReservedForOther(this))
        return false;
    return true;
}

// Ends the drop-in effect. Without a drop model there is no fall to finish, and the trigger is
// ignored, which keeps the landing from running twice.
void CItemView::ProcessTrigger(CTrigger *trigger) {
    if (trigger->m_code != ITEM_TRIGGER_DROPPED || !m_dropModel)
        return;
    // The item model must leave the effect before the effect is released. Once m_dropModel is
    // null, AddRenderModels draws the item model by itself.
    if (m_model)
        ModelUnlink(m_dropModel, ITEM_POINT_DROP, m_model);
    ManagerReleaseModel(m_dropModel);
    m_dropModel = nullptr;
    ItemShowOnGround(this);
}

void ItemBuildModel(CItemView *view) {
    const ItemCliData *data = s_Data(view);
    HModel model = nullptr;
    if (!data) {
        // The server placed an item the item client does not know.
        AvLogf(2, u"(AgentId=%u) item %u unknown: placeholder model", view->m_agentId, view->m_itemId);
        model = ModelCreateEx(u"", view->m_position, ITEM_MODEL_FLAGS, nullptr);
    } else if (data->flags & ITEM_DATA_FLAG_COMPOSITE) {
        // Composite items get their model from the item id rather than from a single file, and
        // they skip the dye step below.
        model = CompositeCreateItemModel(view->m_itemId, view->m_position);
    } else {
        char16_t path[3] = {};
        // An id of zero or one outside the archive's range leaves the path zeroed instead of
        // encoding a bad name.
        if (data->fileId && data->fileId < FILE_ID_MAX)
            BuildArchiveFilePath(data->fileId, path);
        model = ModelCreateEx(path, view->m_position, ITEM_MODEL_FLAGS, nullptr);
        // The dye is applied to the model's blit texture, and only when the colour would change
        // something. A model without such a texture stays undyed.
        if (model && !ConstItemColorIsIdentity(data->dyeColor, data->flags)) {
            HGrTexture texture = nullptr;
            ModelGetBlitTexture(model, 1, &texture, nullptr);
            if (texture) {
                ConstColorShift shift{};
                ConstItemColorUnpack(data->dyeColor, data->flags, data->type2, &shift);
                GrTextureAdjust(texture, shift.s[0], shift.s[1], shift.s[2], shift.s[3], shift.s[4]);
                GrTextureClose(texture);
            }
        }
    }
    // The local handle is closed once the view has been given the model. From here on only
    // view->m_model is used, and it is null if creation failed.
    view->SetModel(model);
    HandleCloseSafe(HandleToRec(model));
    if (!view->m_model)
        return;
    ModelSetSequence(view->m_model, ITEM_SEQ_GROUND, 3);
    // The vertical part of the facing is dropped, so the item turns on the ground without tilting.
    const float forward[3] = {view->m_facing[0], view->m_facing[1], 0};
    ModelSetPosition(view->m_model, view->m_position, forward);
}

// The common end of every landing. The ground model is created only if absent, but the sound plays
// on each call, so call it once per landing.
void ItemShowOnGround(CItemView *view) {
    const ItemCliData *data = s_Data(view);
    const uint32_t flags = data ? data->flags : 0;
    if (!view->m_groundModel && !(flags & ITEM_DATA_FLAG_NO_GROUND_MODEL))
        view->m_groundModel = ModelCreate(s_groundPath, view->m_position);
    s_PlaySound(view, 0);
    ItemRefreshPassiveTag(view);
}

void ItemStartDrop(CItemView *view, bool withEffect) {
    // Set before the effect starts, because AddRenderModels skips items that are not shown and the
    // fall would be invisible.
    view->m_viewFlags |= ITEM_VIEW_FLAG_SHOWN;
    if (withEffect) {
        if (!view->m_dropModel)
            view->m_dropModel = ModelCreate(s_dropPath, view->m_position);
        const int32_t index = SeqPickVariant(view->m_dropModel, 0, 0);
        // A negative index means the effect has no sequence to play. The drop model is then closed
        // and the item lands at once, as it does without the effect.
        if (index >= 0) {
            ModelSetSequenceByIndex(view->m_dropModel, uint32_t(index), 0);
            if (view->m_model)
                ModelLink(view->m_dropModel, ITEM_POINT_DROP, view->m_model, 0);
            // The trigger is timed to the chosen sequence, so a 0.5 second effect lands the item
            // after 0.5 seconds. It holds the agent id, not a pointer to the view.
            TriggerCreate(ITEM_TRIGGER_DROPPED, SeqGetDuration(view->m_dropModel, index), AvTriggerParamA{},
                          AvTriggerParamB{}, view->m_agentId);
            return;
        }
        s_Close(&view->m_dropModel);
    }
    ItemShowOnGround(view);
}

void ItemStartDrop(uint32_t itemAgentId, bool withEffect) {
    if (CItemView *view = s_Find(itemAgentId))
        ItemStartDrop(view, withEffect);
}

void ItemSetOwner(CItemView *view, uint32_t owner) {
    if (owner == view->m_owner)
        return;
    view->m_owner = owner;
    SelectRefreshAgent(view->m_agentId);
    // A hidden item needs no refresh now, since ItemShowOnGround does it when the item lands.
    if (view->m_viewFlags & ITEM_VIEW_FLAG_SHOWN)
        ItemRefreshPassiveTag(view);
}

// The result is stored as a view flag rather than worked out when drawing, so it must be refreshed
// after the owner changes.
void ItemRefreshPassiveTag(CItemView *view) {
    const ItemCliData *data = s_Data(view);
    const bool noTag = (data && (data->flags & ITEM_DATA_FLAG_NO_PASSIVE_TAG)) ||
                       (view->m_owner && view->m_owner != ManagerGetFocusAgent());
    view->SetFlags(AV_VIEW_FLAG_NO_PASSIVE_TAG, noTag);
}

// Replaces the item model even in mid-fall: it is unlinked from the effect first, and the new one
// is linked to the same point. The drop and ground models are kept, and no landing sound plays.
void ItemRebuild(CItemView *view) {
    if (view->m_dropModel && view->m_model)
        ModelUnlink(view->m_dropModel, ITEM_POINT_DROP, view->m_model);
    if (view->m_model)
        view->DropModel();
    ItemBuildModel(view);
    if (view->m_dropModel && view->m_model)
        ModelLink(view->m_dropModel, ITEM_POINT_DROP, view->m_model, 0);
}

void ItemDestroy(CItemView *view) {
    // During a pick-up the request is ignored, because ItemPickUpDone will destroy the view when
    // the picker takes the item.
    if (!(view->m_viewFlags & ITEM_VIEW_FLAG_PICKING_UP))
        ManagerDestroyView(view);
}

// The list entry and the flag belong together: the destructor looks for an entry only when the
// flag is set.
void ItemRegisterPickUp(CItemView *view, uint32_t picker) {
    s_pickUps.emplace_back(view->m_agentId, picker);
    view->m_viewFlags |= ITEM_VIEW_FLAG_PICKING_UP;
}

void ItemPickUpDone(uint32_t picker) {
    // The index moves on only past entries of other pickers. Removing entry 0 of three moves entry
    // 2 into slot 0, and that one has to be examined too.
    for (size_t i = 0; i < s_pickUps.size();) {
        if (s_pickUps[i].second != picker) {
            ++i;
            continue;
        }
        const uint32_t item = s_pickUps[i].first;
        s_pickUps[i] = s_pickUps.back();
        s_pickUps.pop_back();
        CItemView *view = s_Find(item);
        if (!view)
            continue;
        if (picker == ManagerGetFocusAgent()) {
            s_PlaySound(view, 1);
            // The message gets the address of a local copy, so its data does not point into a view
            // that is about to be destroyed.
            const uint32_t itemId = view->m_itemId;
            FrameBroadcastMsg(ITEM_MSG_PICKED_UP, &itemId, nullptr);
        }
        // The entry is already gone, so clearing the flag spares the destructor a search for it.
        view->m_viewFlags &= ~ITEM_VIEW_FLAG_PICKING_UP;
        ManagerDestroyView(view);
    }
}

void ItemAddAnnouncedDrop(uint32_t agentId) {
    s_announcedDrops.push_back(agentId);
}

// Empties both lists and asks for their storage back. A view still marked as being picked up may
// outlive this, as its destructor accepts a missing entry.
void ItemViewFreeDropList() {
    s_announcedDrops.clear();
    s_announcedDrops.shrink_to_fit();
    s_pickUps.clear();
    s_pickUps.shrink_to_fit();
}

uint32_t ItemViewAnnouncedCount() {
    return uint32_t(s_announcedDrops.size());
}

uint32_t ItemViewPickUpCount() {
    return uint32_t(s_pickUps.size());
}

void AvItemCreate(uint32_t agentId, uint32_t itemId) {
    if (CAgentView *old = ManagerFindAgent(agentId)) {
        AvLogf(2, u"Agentview type %d replaced by item", int(old->m_kind));
        // The old view goes before the new one is built, so the manager does not hold two views
        // for one agent id.
        ManagerDestroyView(old);
    }
    ManagerAddView(new CItemView(agentId, itemId));
}

// Hands the item to the character or gadget that will throw it. If the source has neither view,
// nothing is announced, and the item appears on the ground as soon as it is created.
void AvItemAnnounceDrop(uint32_t itemAgentId, uint32_t sourceAgentId) {
    if (ManagerFindChar(sourceAgentId)) {
        AddCarriedItem(itemAgentId, sourceAgentId);
        ItemAddAnnouncedDrop(itemAgentId);
    } else if (ManagerFindGadget(sourceAgentId)) {
        GadgetAddLaunch(itemAgentId, sourceAgentId);
        ItemAddAnnouncedDrop(itemAgentId);
    }
}

void AvItemSetOwner(uint32_t agentId, uint32_t owner) {
    if (CItemView *view = s_Find(agentId))
        ItemSetOwner(view, owner);
}

uint32_t AvItemGetItemId(uint32_t agentId) {
    const CItemView *view = s_Find(agentId);
    // Zero stands for an agent without an item view.
    return view ? view->m_itemId : 0;
}

void AvItemRebuild(uint32_t agentId) {
    if (CItemView *view = s_Find(agentId))
        ItemRebuild(view);
}

void AvItemDestroy(uint32_t agentId) {
    if (CItemView *view = s_Find(agentId))
        ItemDestroy(view);
}

void AvItemPickUp(uint32_t agentId, uint32_t picker) {
    CItemView *view = s_Find(agentId);
    if (!view)
        return;
    // Only a picker with a character view has an animation to wait for. For any other the view is
    // destroyed at once, with no sound or message.
    if (ManagerFindChar(picker))
        ItemRegisterPickUp(view, picker);
    else
        ManagerDestroyView(view);
}
