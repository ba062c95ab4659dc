/*
 * Keeps the visible side of gadget agents: a model with idle, activation and launch sequences, and
 * a queue of timed work per view. The AvGadget entries look a view up by agent id and pass it to
 * the Gadget functions, which start a sequence, create a trigger or bind an action to one. When a
 * trigger comes due, ProcessTrigger drops announced items, throws the bound effects or ends the
 * world's arrival waits. Call AvGadgetActivate before AvGadgetQueueEffect so that the effect joins
 * the launch's trigger. Announced items sit in one list shared by all gadgets.
 */
#include "agentview/avgadget.h"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchartrigger.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avproj.h"
#include "agentview/avseq.h"
#include "agentview/avtrigger.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "composite/cpsapi.h"
#include "const/constids.h"
#include "const/constview.h"
#include "const/programmer/constcolor.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlapi.h"
#include "gadget/cli/gadcliapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t GADGET_MODEL_FLAGS = 2;
constexpr uint32_t GADGET_RENDER_LAYER = 3;
constexpr uint32_t GADGET_TAG_COLOUR = 0xFFFFFF00;
constexpr float GADGET_GROUND_PROBE = 5.0f;

// {item agent, gadget agent} of items announced as thrown out by a gadget.
std::vector<std::pair<uint32_t, uint32_t>> s_gadgetLaunches;

// May return null. Entries that tolerate an absent gadget use this directly, the others go through
// s_FindAsserted.
CGadgetView *s_Find(uint32_t agentId) {
    return static_cast<CGadgetView *>(ManagerFindGadget(agentId));
}

CGadgetView *s_FindAsserted(uint32_t agentId) {
    CGadgetView *view = s_Find(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// Sequence flags of the activation and idle plays: 4 unless `noFour`, plus
// 3 unless `noThree`.
uint32_t s_PlayFlags(uint32_t flags, uint32_t noThreeBit) {
    // The two bits work independently. With noThreeBit 0x2, flags 0 gives 7, 0x8 gives 3, 0x2
    // gives 4 and 0xA gives 0.
    return ((flags & 0x8) ? 0u : 4u) | ((flags & noThreeBit) ? 0u : 3u);
}

// Returns the first trigger of the code in list order, so new work shares the moment of one
// already waiting. A trigger made here has delay 0: without a launch or flight to join, the work
// is due at once.
CTrigger *s_FindOrCreate(CGadgetView *view, uint32_t code) {
    for (CTrigger *t = view->m_triggers.Head(); t; t = view->m_triggers.Next(t))
        if (t->m_code == code)
            return t;
    CTrigger *trigger = TriggerCreate(code, 0, AvTriggerParamA{}, AvTriggerParamB{}, view->m_agentId);
    view->m_triggers.LinkTail(trigger);
    return trigger;
}

// Puts the action on two lists: the view's, which the destructor and FlushActions drain, and the
// trigger's, which ProcessTrigger reads when the trigger fires. The caller fills in the payload
// afterwards.
ActionChar *s_Queue(CGadgetView *view, uint32_t code, CTrigger *trigger) {
    ActionChar *action = ActionCharAlloc();
    action->code = code;
    action->agentId = view->m_agentId;
    action->timeQueued = float(TriggerGetClock());
    view->m_actions.LinkTail(action);
    trigger->m_waitingActions.LinkTail(action);
    return action;
}

// The actions of the code bound to the trigger, taken off it.
std::vector<ActionChar *> s_TakeBound(CTrigger *trigger, uint32_t code) {
    // The pointers are gathered first because the caller frees each action, which must not happen
    // while the list is being walked.
    std::vector<ActionChar *> bound;
    for (ActionChar *a = trigger->m_waitingActions.Head(); a; a = trigger->m_waitingActions.Next(a))
        if (a->code == code)
            bound.push_back(a);
    return bound;
}

// Reads the payload in the layout GadgetQueueEffect writes: 1 is the flight time, 2 the effect, 3
// to 5 the target point. The shot goes from the model's launch point to the ground height at the
// target, or to height 0 while no map is loaded.
void s_LaunchEffect(CGadgetView *view, ActionChar *action) {
    const uint32_t *p = action->payload;
    const float seconds = std::bit_cast<float>(p[1]);
    const MapPoint at{std::bit_cast<float>(p[3]), std::bit_cast<float>(p[4]), p[5]};
    const uint32_t file = AvEffectModelFile(p[2]);
    MathVec3 from{};
    view->GetPointOnModel(GADGET_POINT_LAUNCH, &from);
    float ground = 0;
    MathVec3 normal;
    if (MapIsLoaded())
        MapQueryAltitude(at, GADGET_GROUND_PROBE, &ground, &normal);
    const float start[3] = {from.x, from.y, from.z};
    const float end[3] = {at.x, at.y, ground};
    // An effect without a usable model file shows no projectile, yet the arrival below is still
    // timed, so releases keep waiting for the flight.
    if (file && file < FILE_ID_MAX) {
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        ProjectileCreate(path, start, end, seconds, 0);
    }
    // Linked into the view so that GadgetQueueRelease finds it and binds its action to the end of
    // this flight.
    CTrigger *arrival = TriggerCreate(GADGET_TRIGGER_ARRIVAL, seconds, AvTriggerParamA{}, AvTriggerParamB{},
                                      view->m_agentId);
    view->m_triggers.LinkTail(arrival);
}

// Resets the texture first, so each colour is applied to the model's own image and repeated calls
// do not add up. Colour 0 stops after the reset and so removes an earlier colour.
void s_SetBlitColour(CGadgetView *view, uint32_t blitId, uint32_t teamColourId) {
    ModelResetBlitTexture(view->m_model, int32_t(blitId));
    if (!teamColourId)
        return;
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(view->m_model, int32_t(blitId), &texture, nullptr);
    if (!texture)
        return;
    const float *v = ConstColorGetTeamColorInfo(teamColourId).shift;
    GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
    GrTextureClose(texture);
}

// Asking for the texture yields a handle that has to be closed again, even when only its presence
// matters.
bool s_HasBlit(HModel model, uint32_t blitId) {
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(model, int32_t(blitId), &texture, nullptr);
    if (!texture)
        return false;
    GrTextureClose(texture);
    return true;
}

}  // namespace

// The kind's flags are kept as m_type, which MatchesFilter and the type getters read later. If no
// model results, the view stays without one, which is why the functions below test m_model.
CGadgetView::CGadgetView(uint32_t agentId, uint32_t gadgetData)
    : CAgentView(agentId, AV_VIEW_GADGET),
      m_actions(LIST_LINK_OFFSET(ActionChar, queueLink)),
      m_gadgetData(gadgetData),
      m_triggers(LIST_LINK_OFFSET(CTrigger, m_viewLink)) {
    const GadgetKind &kind = GadgetCliGetKind(gadgetData);
    m_type = kind.flags;
    // A kind without a model file shows the placeholder model.
    char16_t path[3] = {};
    if (kind.modelFileId && kind.modelFileId < FILE_ID_MAX)
        BuildArchiveFilePath(kind.modelFileId, path);
    HModel model = ModelCreateEx(path, m_position, GADGET_MODEL_FLAGS, nullptr);
    SetModel(model);
    // Closes the handle of the creation once SetModel has been given the model. From here on only
    // m_model is used.
    HandleCloseSafe(HandleToRec(model));
    if (!m_model)
        return;
    ModelSetLayer(m_model, GADGET_RENDER_LAYER);
    // The scale is a percentage: 50 becomes 0.5, while 100 needs no call.
    if (kind.scalePercent != 100)
        SetScale(float(kind.scalePercent) * 0.01f, true);
    ModelSetSequence(m_model, GADGET_SEQ_IDLE, 7);
}

// Both loops read the head again on each pass because the node just handled leaves its list.
// Triggers go first, so none is left to fire for actions already freed.
CGadgetView::~CGadgetView() {
    while (CTrigger *t = m_triggers.Head()) {
        m_triggers.UnlinkNode(t);
        TriggerCancel(t);
    }
    while (ActionChar *a = m_actions.Head())
        ActionCharFree(a);
}

void AvGadgetItemHighlight(bool isTarget, AvHighlightInfo *out) {
    out->ringArt = 1;
    // The same green twice: opaque for the current target, alpha 0x60 otherwise.
    out->colour = isTarget ? 0xFF00FF00 : 0x6000FF00;
}

void CGadgetView::GetHighlightInfo(bool isTarget, AvHighlightInfo *out) {
    AvGadgetItemHighlight(isTarget, out);
}

void CGadgetView::GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) {
    // The gadget client names only the gadget agents it made.
    uint32_t def = 0;
    void *data = nullptr;
    const bool named = AgentGetClientData(m_agentId, &def, &data) && def == KS_AGENTDEF_GADGET;
    // The second colour keeps the tag's RGB and swaps the alpha: 0xFFFFFF00 becomes 0xC0FFFF00. An
    // agent of another definition gets a null name, and the hover tip is always cleared.
    if (tag)
        *tag = {named ? GadgetCliGetName(m_agentId) : nullptr, 0, GADGET_TAG_COLOUR,
                (GADGET_TAG_COLOUR & 0x00FFFFFF) | 0xC0000000, 0};
    if (hoverTip)
        *hoverTip = {};
}

void CGadgetView::FlushActions() {
    // Works on a snapshot because firing changes the list: an effect trigger links a new arrival
    // trigger while it runs.
    std::vector<CTrigger *> present;
    for (CTrigger *t = m_triggers.Head(); t; t = m_triggers.Next(t))
        present.push_back(t);
    for (CTrigger *t : present) {
        // The range test has to come before the table lookup. Codes past the table are cancelled.
        if (t->m_code < CHAR_TRIGGER_CODES && g_charTriggerTable[t->m_code].firedOnFlush)
            TriggerFireNow(t);
        else
            TriggerCancel(t);
    }
    // Frees what was bound to cancelled triggers, since fired ones have already consumed their own
    // actions.
    while (ActionChar *a = m_actions.Head())
        ActionCharFree(a);
    // Triggers the fired ones made.
    while (CTrigger *t = m_triggers.Head()) {
        m_triggers.UnlinkNode(t);
        TriggerCancel(t);
    }
}

bool CGadgetView::AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) {
    if (culled)
        return false;
    // The fade is brought up to date before the opacity is read, so a view that has just faded out
    // adds no models in this frame.
    UpdateFade();
    if (!m_opacity || !m_model)
        return false;
    ModelUpdate(m_model, seconds, models, 0);
    m_viewFlags |= AV_VIEW_FLAG_ANIMATED;
    return true;
}

bool CGadgetView::MatchesFilter(uint32_t mask, float *weight) {
    // The weight is written even when the view does not match, so the caller never reads a stale
    // value.
    if (weight)
        *weight = 0;
    return (mask & AV_VIEW_GADGET) && (m_type & GADGET_TYPE_SELECTABLE) && !(m_viewFlags & GADGET_FLAG_UNSELECTABLE);
}

void CGadgetView::ProcessTrigger(CTrigger *trigger) {
    switch (trigger->m_code) {
    case GADGET_TRIGGER_ACTIVATED: {
        // The activation's trigger carries its sequence id as parameter. Triggers of this code
        // with another parameter are ignored.
        if (trigger->m_paramA.u != GADGET_SEQ_ACTIVATE)
            return;
        for (size_t i = 0; i < s_gadgetLaunches.size();) {
            if (s_gadgetLaunches[i].second != m_agentId) {
                ++i;
                continue;
            }
            const uint32_t item = s_gadgetLaunches[i].first;
            // Removes by moving the last entry into the gap, so the index stays put and the moved
            // entry is examined next. The entry goes even if the item has no view any more.
            s_gadgetLaunches[i] = s_gadgetLaunches.back();
            s_gadgetLaunches.pop_back();
            if (CItemView *view = static_cast<CItemView *>(ManagerFindItem(item)))
                ItemStartDrop(view, true);
        }
        return;
    }
    case GADGET_TRIGGER_EFFECT:
        // A launch trigger has no effect bound: nothing to throw then.
        for (ActionChar *action : s_TakeBound(trigger, GADGET_ACTION_EFFECT)) {
            s_LaunchEffect(this, action);
            ActionCharFree(action);
        }
        return;
    case GADGET_TRIGGER_ARRIVAL:
        for (ActionChar *action : s_TakeBound(trigger, GADGET_ACTION_RELEASE)) {
            // The key is copied out before the action that holds it is freed.
            const uint32_t key = action->payload[0];
            ActionCharFree(action);
            AvCancelArrivalWait(key);
        }
        return;
    default:
        return;
    }
}

// Without an activation sequence the model keeps playing what it played, and the trigger is still
// made with delay 0, so announced items drop either way.
CTrigger *GadgetPlayActivate(CGadgetView *view, uint32_t flags) {
    float delay = 0;
    const int32_t index = view->m_model ? SeqPickVariant(view->m_model, GADGET_SEQ_ACTIVATE, 0) : -1;
    if (index >= 0) {
        ModelSetSequenceByIndex(view->m_model, uint32_t(index), s_PlayFlags(flags, 0x2));
        delay = SeqTriggerTime(view->m_model, index, GADGET_SEQ_TRIGGER_EXECUTE);
        if (!std::isfinite(delay))
            delay = 0;
    }
    AvTriggerParamA key;
    key.u = GADGET_SEQ_ACTIVATE;
    // Not linked into m_triggers, so FlushActions neither fires nor cancels it through that list.
    CTrigger *trigger = TriggerCreate(GADGET_TRIGGER_ACTIVATED, delay, key, AvTriggerParamB{}, view->m_agentId);
    view->m_viewFlags |= GADGET_FLAG_ACTIVATING;
    return trigger;
}

void GadgetPlayIdle(CGadgetView *view, uint32_t flags) {
    if (view->m_model) {
        int32_t index = SeqPickVariant(view->m_model, GADGET_SEQ_IDLE, 0);
        if (index < 0)
            index = 0;  // the model's first sequence
        ModelSetSequenceByIndex(view->m_model, uint32_t(index), s_PlayFlags(flags, 0x4));
    }
    view->m_viewFlags &= ~GADGET_FLAG_ACTIVATING;
}

void GadgetQueueEffect(CGadgetView *view, const MapPoint &target, float seconds, uint32_t effect, uint32_t word) {
    // Server values: an effect past the table or a flight time that is no
    // time at all would corrupt the trigger queue or the effect lookup.
    if (effect >= CONST_EFFECTS) {
        AvLogf(2, u"(AgentId=%u) gadget effect %u unknown: not thrown", view->m_agentId, effect);
        return;
    }
    // The negated comparison also catches NaN, for which every comparison is false. Negative times
    // fail it too, and infinity is left to isfinite.
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        AvLogf(2, u"(AgentId=%u) gadget effect flight of %g s: arrives at once", view->m_agentId, double(seconds));
        seconds = 0;
    }
    CTrigger *trigger = s_FindOrCreate(view, GADGET_TRIGGER_EFFECT);
    ActionChar *action = s_Queue(view, GADGET_ACTION_EFFECT, trigger);
    action->payload[0] = word;
    // The payload holds 32-bit words, so floats are stored by their bits and s_LaunchEffect casts
    // them back unchanged.
    action->payload[1] = std::bit_cast<uint32_t>(seconds);
    action->payload[2] = effect;
    action->payload[3] = std::bit_cast<uint32_t>(target.x);
    action->payload[4] = std::bit_cast<uint32_t>(target.y);
    action->payload[5] = target.plane;
}

// Binds the release to the first arrival trigger, normally that of a flight under way; with no
// flight the new trigger is due at once. The world view waits under the same key until
// ProcessTrigger cancels that wait.
void GadgetQueueRelease(CGadgetView *view, uint32_t key, uint32_t word) {
    CTrigger *trigger = s_FindOrCreate(view, GADGET_TRIGGER_ARRIVAL);
    ActionChar *action = s_Queue(view, GADGET_ACTION_RELEASE, trigger);
    action->payload[0] = key;
    action->payload[1] = word;
    if (CCharView *world = CharViewGetWorld())
        QueueArrivalWait(world, key, word);
}

void GadgetLaunch(CGadgetView *view) {
    if (!view->m_model)
        return;
    int32_t index = SeqPickVariant(view->m_model, GADGET_SEQ_LAUNCH, 0);
    if (index < 0) {
        AvLogf(2, u"Gadget lacks launch animation");
        index = 0;
    }
    // Index 0 stands in for an absent launch sequence, so the trigger below is still made and
    // queued effects are still thrown.
    ModelSetSequenceByIndex(view->m_model, uint32_t(index), 4);
    float delay = SeqTriggerTime(view->m_model, index, GADGET_SEQ_TRIGGER_EXECUTE);
    if (!std::isfinite(delay)) {
        AvLogf(2, u"Gadget launch animation lacks execute trigger");
        delay = 0;
    }
    CTrigger *trigger =
        TriggerCreate(GADGET_TRIGGER_EFFECT, delay, AvTriggerParamA{}, AvTriggerParamB{}, view->m_agentId);
    // Being on the view's list is what lets effects queued from now on wait for the execute moment
    // of this launch.
    view->m_triggers.LinkTail(trigger);
}

void GadgetAddLaunch(uint32_t itemAgentId, uint32_t gadgetAgentId) {
    s_gadgetLaunches.emplace_back(itemAgentId, gadgetAgentId);
}

void GadgetSetTeamColour(CGadgetView *view, uint32_t teamColourId) {
    if (!view->m_model)
        return;
    // Slot 2 is preferred and slot 1 is the fallback. A model with neither takes no colour.
    const uint32_t blit = s_HasBlit(view->m_model, 2) ? 2 : s_HasBlit(view->m_model, 1) ? 1 : 0;
    if (blit)
        s_SetBlitColour(view, blit, teamColourId);
}

void GadgetSetPartyColours(CGadgetView *view, uint32_t partyMemberKey) {
    // The key comes from the server: one that names no party of this game
    // leaves the gadget as it is.
    const uint32_t party = MissionCliPartyFind(partyMemberKey, 0);
    if (!party) {
        AvLogf(2, u"(AgentId=%u) gadget party key %u names no party: colours kept", view->m_agentId, partyMemberKey);
        return;
    }
    const uint32_t colour = MissionCliPartyGetTeamColor(party);
    if (!view->m_model)
        return;
    // Only slot 2 can take a guild's tabard. Models without it get the plain team colour, as do
    // parties without guild data.
    if (!s_HasBlit(view->m_model, 2)) {
        GadgetSetTeamColour(view, colour);
        return;
    }
    ModelResetBlitTexture(view->m_model, 2);
    const uint32_t *guild = MissionCliPartyGetGuildData(party);
    if (!guild) {
        GadgetSetTeamColour(view, colour);
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(view->m_model, 2, &texture, nullptr);
    if (!texture)
        return;
    // The guild's cape travels as seven values in the tabard's order.
    const CompositeTabard tabard{guild[0], guild[1], guild[2], guild[3], guild[4], guild[5], guild[6]};
    CompositeBuildTabardTexture(texture, 0, &tabard, colour);
    GrTextureClose(texture);
}

// Setting the flag also drops both target marks, because a gadget that filters now refuse must not
// stay targeted. Clearing it does not bring the marks back.
void GadgetSetUnselectable(CGadgetView *view, bool on) {
    if (!on) {
        view->m_viewFlags &= ~GADGET_FLAG_UNSELECTABLE;
        return;
    }
    view->m_viewFlags |= GADGET_FLAG_UNSELECTABLE;
    view->SetTarget(false);
    view->SetAutoTarget(false);
}

void GadgetViewFreeLaunchList() {
    s_gadgetLaunches.clear();
    // Clearing alone keeps the capacity, so the storage is asked to shrink as well.
    s_gadgetLaunches.shrink_to_fit();
}

uint32_t GadgetViewLaunchCount() {
    return uint32_t(s_gadgetLaunches.size());
}

uint32_t AvGadgetGetFlags(uint32_t agentId) {
    const CGadgetView *view = s_Find(agentId);
    return view ? view->m_type : 0;
}

void AvGadgetCreate(uint32_t agentId, uint32_t gadgetData) {
    // An agent may have one view only, so the id must be free of views of any type.
    ASSERTMSG(!ManagerFindAgent(agentId), "!ManagerFindAgent(agent)");
    ManagerAddView(new CGadgetView(agentId, gadgetData));
}

void AvGadgetDestroy(uint32_t agentId) {
    ManagerDestroyView(s_FindAsserted(agentId));
}

void AvGadgetSetOn(uint32_t agentId, uint32_t flags) {
    // The returned trigger is not needed here: it finds its way back to the view through the agent
    // id it carries.
    GadgetPlayActivate(s_FindAsserted(agentId), flags);
}

void AvGadgetSetOff(uint32_t agentId, uint32_t flags) {
    GadgetPlayIdle(s_FindAsserted(agentId), flags);
}

uint32_t AvGadgetGetType(uint32_t agentId) {
    return s_FindAsserted(agentId)->m_type;
}

void AvGadgetQueueEffect(uint32_t agentId, const MapPoint &target, float seconds, uint32_t effect, uint32_t word) {
    // Queued work for an agent without a gadget view is dropped silently, here and in the next two
    // entries, while the create, destroy, on, off and colour entries assert.
    if (CGadgetView *view = s_Find(agentId))
        GadgetQueueEffect(view, target, seconds, effect, word);
}

void AvGadgetQueueRelease(uint32_t agentId, uint32_t key, uint32_t word) {
    if (CGadgetView *view = s_Find(agentId))
        GadgetQueueRelease(view, key, word);
}

void AvGadgetActivate(uint32_t agentId) {
    if (CGadgetView *view = s_Find(agentId))
        GadgetLaunch(view);
}

void AvGadgetSetTeamColor(uint32_t agentId, uint32_t teamColourId) {
    GadgetSetTeamColour(s_FindAsserted(agentId), teamColourId);
}

void AvGadgetSetTeam(uint32_t agentId, uint32_t partyMemberKey) {
    GadgetSetPartyColours(s_FindAsserted(agentId), partyMemberKey);
}

void AvGadgetSetFlag20(uint32_t agentId, bool on) {
    GadgetSetUnselectable(s_FindAsserted(agentId), on);
}
