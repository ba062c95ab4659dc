// Gadget views: world objects with behaviour (chests, levers, siege devices,
// containers that throw out items). One model from the gadget kind, an
// activation and an idle animation, a launch animation that throws out the
// items announced for the gadget, effect projectiles towards points with a
// follow-up release, and team or guild colours in the model's blit texture.
#pragma once
#include <cstdint>

#include "agentview/avrecords.h"
#include "agentview/avview.h"
#include "base/rtl/rtllist.h"
#include "engine/map/mapapi.h"

namespace IAgentView {
class CTrigger;
}

inline constexpr uint32_t GADGET_FLAG_ACTIVATING = 0x8000;
inline constexpr uint32_t GADGET_FLAG_UNSELECTABLE = 0x20000;
// Type word bits of gadgets the player can pick or cycle to.
inline constexpr uint32_t GADGET_TYPE_SELECTABLE = 0x2 | 0x4;

inline constexpr uint32_t GADGET_SEQ_ACTIVATE = 0x35E6AE29;
inline constexpr uint32_t GADGET_SEQ_IDLE = 0x36F05E31;
inline constexpr uint32_t GADGET_SEQ_LAUNCH = 0x6EBF21C4;
inline constexpr uint32_t GADGET_POINT_LAUNCH = 0x884E;
inline constexpr uint32_t GADGET_SEQ_TRIGGER_EXECUTE = 1;

// Trigger and action codes of the gadget's queue.
inline constexpr uint32_t GADGET_TRIGGER_ACTIVATED = 0;
inline constexpr uint32_t GADGET_TRIGGER_ARRIVAL = 14;
inline constexpr uint32_t GADGET_TRIGGER_EFFECT = 15;
inline constexpr uint32_t GADGET_ACTION_EFFECT = 11;
inline constexpr uint32_t GADGET_ACTION_RELEASE = 12;

class CGadgetView : public CAgentView {
public:
    // The gadget data is the gadget client's kind of the gadget.
    CGadgetView(uint32_t agentId, uint32_t gadgetData);
    ~CGadgetView() override;
    void GetHighlightInfo(bool isTarget, AvHighlightInfo *out) override;
    void GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) override;
    void FlushActions() override;
    bool AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) override;
    bool MatchesFilter(uint32_t mask, float *weight) override;
    void ProcessTrigger(IAgentView::CTrigger *trigger) override;

    TList<IAgentView::ActionChar> m_actions;  // through queueLink
    uint32_t m_gadgetData;
    uint32_t m_type = 0;
    TList<IAgentView::CTrigger> m_triggers;  // through m_viewLink
};

// The ring and colours gadget and item views share.
void AvGadgetItemHighlight(bool isTarget, AvHighlightInfo *out);

// Returns the trigger that fires when the activation reaches its execute
// moment (the announced items then drop in).
IAgentView::CTrigger *GadgetPlayActivate(CGadgetView *view, uint32_t flags);
void GadgetPlayIdle(CGadgetView *view, uint32_t flags);
void GadgetQueueEffect(CGadgetView *view, const MapPoint &target, float seconds, uint32_t effect, uint32_t word);
void GadgetQueueRelease(CGadgetView *view, uint32_t key, uint32_t word);
void GadgetLaunch(CGadgetView *view);
void GadgetAddLaunch(uint32_t itemAgentId, uint32_t gadgetAgentId);
void GadgetSetTeamColour(CGadgetView *view, uint32_t teamColourId);
void GadgetSetPartyColours(CGadgetView *view, uint32_t partyMemberKey);
void GadgetSetUnselectable(CGadgetView *view, bool on);
void GadgetViewFreeLaunchList();
// Items announced as thrown out by gadgets and not dropped yet.
uint32_t GadgetViewLaunchCount();

// Entries by agent id.
// The flags of the gadget's kind its view keeps (0 without a gadget view;
// 0x4 takes an item dragged onto it).
uint32_t AvGadgetGetFlags(uint32_t agentId);
void AvGadgetCreate(uint32_t agentId, uint32_t gadgetData);
void AvGadgetDestroy(uint32_t agentId);
void AvGadgetSetOn(uint32_t agentId, uint32_t flags);
void AvGadgetSetOff(uint32_t agentId, uint32_t flags);
uint32_t AvGadgetGetType(uint32_t agentId);
void AvGadgetQueueEffect(uint32_t agentId, const MapPoint &target, float seconds, uint32_t effect, uint32_t word);
void AvGadgetQueueRelease(uint32_t agentId, uint32_t key, uint32_t word);
void AvGadgetActivate(uint32_t agentId);
void AvGadgetSetTeamColor(uint32_t agentId, uint32_t teamColourId);
// The team's colour, or its guild's emblem, on the gadget's team texture.
void AvGadgetSetTeam(uint32_t agentId, uint32_t teamToken);
// The view's unselectable flag (state bit 5 of the gadget).
void AvGadgetSetFlag20(uint32_t agentId, bool on);
