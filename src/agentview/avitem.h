// Item views: an item lying in the world. The item's model (dyed, or built by
// the composite builder for composite items) with a small ground model under
// it, a drop-in effect when a character or a gadget throws it out, sounds
// when it lands and when the player picks it up, a grey name tag when it is
// reserved for somebody else, and its owner's name in its hover tip.
#pragma once
#include <cstdint>
#include <string>

#include "agentview/avview.h"

namespace IAgentView {
class CTrigger;
}

inline constexpr uint32_t ITEM_VIEW_FLAG_SHOWN = 0x8000;
inline constexpr uint32_t ITEM_VIEW_FLAG_PICKING_UP = 0x10000;
// Item data flags the view reads.
inline constexpr uint32_t ITEM_DATA_FLAG_COMPOSITE = 0x4;
inline constexpr uint32_t ITEM_DATA_FLAG_NO_PASSIVE_TAG = 0x8;
inline constexpr uint32_t ITEM_DATA_FLAG_NO_GROUND_MODEL = 0x2000;

inline constexpr uint32_t ITEM_SEQ_GROUND = 0x303E5306;
inline constexpr uint32_t ITEM_POINT_DROP = 0x8EBF;
inline constexpr uint32_t ITEM_TRIGGER_DROPPED = 20;
inline constexpr uint32_t ITEM_MSG_PICKED_UP = 0x100000F4;
// Filter bit: items reserved for another agent fail.
inline constexpr uint32_t ITEM_FILTER_MINE_ONLY = 0x1000000;

class CItemView : public CAgentView {
public:
    CItemView(uint32_t agentId, uint32_t itemId);
    ~CItemView() override;
    void GetHighlightInfo(bool isTarget, AvHighlightInfo *out) override;
    void GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) override;
    void Update(float seconds) override;
    bool HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance) override;
    bool AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) override;
    bool MatchesFilter(uint32_t mask, float *weight) override;
    void ProcessTrigger(IAgentView::CTrigger *trigger) override;

    uint32_t m_owner = 0;
    uint32_t m_itemId;
    HModel m_dropModel = nullptr;
    HModel m_groundModel = nullptr;
    // The texts the last name tag and tip point to.
    std::u16string m_tagText;
    std::u16string m_tipText;
};

// The archive names of the item views' own files (two 16-bit words).
const char16_t *ItemGroundModelPath();
const char16_t *ItemDropModelPath();
// Landing (0) or pick-up (1) sound of an item type.
const char16_t *ItemSoundPath(uint32_t itemType, uint32_t which);

void ItemBuildModel(CItemView *view);
void ItemShowOnGround(CItemView *view);
void ItemStartDrop(CItemView *view, bool withEffect);
// The item view of the agent, when it has one, starts its drop.
void ItemStartDrop(uint32_t itemAgentId, bool withEffect);
void ItemSetOwner(CItemView *view, uint32_t owner);
void ItemRefreshPassiveTag(CItemView *view);
void ItemRebuild(CItemView *view);
void ItemDestroy(CItemView *view);
void ItemRegisterPickUp(CItemView *view, uint32_t picker);
// The picker's pick-up animation reached its moment: its items are taken.
void ItemPickUpDone(uint32_t picker);
void ItemAddAnnouncedDrop(uint32_t agentId);
void ItemViewFreeDropList();
uint32_t ItemViewAnnouncedCount();
uint32_t ItemViewPickUpCount();

// Entries by agent id.
void AvItemCreate(uint32_t agentId, uint32_t itemId);
void AvItemAnnounceDrop(uint32_t itemAgentId, uint32_t sourceAgentId);
void AvItemSetOwner(uint32_t agentId, uint32_t owner);
uint32_t AvItemGetItemId(uint32_t agentId);
void AvItemRebuild(uint32_t agentId);
void AvItemDestroy(uint32_t agentId);
void AvItemPickUp(uint32_t agentId, uint32_t picker);
