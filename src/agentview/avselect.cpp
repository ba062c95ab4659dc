/*
 * Keeps the manual target, the automatic target and the hover agent as ids, 0 meaning none, and
 * mirrors them as marks on the agents' views. Changes to either target go through
 * SelectSetTargets, which moves the marks, stores the pair and broadcasts one notice. SelectUpdate
 * re-evaluates the automatic target on every second call, from scored hostiles first and nearby
 * agents second. The view-created, view-destroyed, save and restore calls carry a manual target
 * over gaps in which it can't be shown. The ids are file-wide state, so SelectInitialize must run
 * first.
 */
#include "agentview/avselect.h"
#include "agentview/avselectoptions.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "agentview/avchar.h"
#include "agentview/avcycle.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "char/cli/charclimarker.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grtex2d.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr char16_t SELECT_TEX_PATH[] = u"\x2480\x0100";
constexpr char16_t SELECT_TEX_DASHED_PATH[] = u"\x2482\x0100";
constexpr char16_t SELECT_CURSOR_PATH[] = u"\x2488\x0100";
constexpr uint32_t SELECT_TEX_FLAGS = 32;
constexpr uint32_t CHAR_CLASS_FLAG_UNSELECTABLE = 0x10000;
constexpr float SELECT_NEAR_RANGE = 168.0f;
constexpr float SELECT_FAR_RANGE = 12499.997f;

uint32_t s_autoAgentId = 0;
uint32_t s_manualAgentId = 0;
// A character that was the manual target when its view went; a new view for it makes it the target
// again.
uint32_t s_pendingManualId = 0;
uint32_t s_hoverAgentId = 0;
uint32_t s_autoMarkId = 0;  // the view that carries the auto-target mark
uint32_t s_optionA = 0;
uint32_t s_optionB = 0;
// SelectUpdate calls left until the next evaluation.
int32_t s_countdown = 0;
// Seconds left in which the current automatic target is favoured.
float s_switchTimer = 0;
uint32_t s_savedManualId = 0;
uint32_t s_savedHoverId = 0;
HGrTexture s_texSelect = nullptr;
HGrTexture s_texSelectDashed = nullptr;
AvGhost *s_targetCursor = nullptr;

CAgentView *s_View(uint32_t agentId) {
    return agentId ? ManagerFindAgent(agentId) : nullptr;
}

bool s_IsHostileChar(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view && view->m_allegiance == 3;
}

// Read from the view's class record, which is the record the character
// client keeps for the agent.
bool s_IsUnselectableChar(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view && (view->GetClassFlags() & CHAR_CLASS_FLAG_UNSELECTABLE);
}

// The automatic target is marked only beside a different, non-hostile manual target. Manual 1 with
// automatic 2 gives 2; manual 2 with automatic 2, or no manual target, gives 0.
uint32_t s_AutoMarkOwner(uint32_t manualId, uint32_t autoId) {
    return manualId && manualId != autoId && !s_IsHostileChar(manualId) ? autoId : 0;
}

void s_DropHoverMark() {
    if (CAgentView *view = s_View(s_hoverAgentId))
        view->SetHover(false);
    s_hoverAgentId = 0;
}

// Score of one candidate for the automatic target; false beyond range.
bool s_Score(const CAgentView *view, const MathVec3 &focus, const MathVec2 &camera, float *score) {
    const float dx = view->m_position[0] - focus.x, dy = view->m_position[1] - focus.y;
    const float h2 = dx * dx + dy * dy;
    if (h2 > SELECT_SCORE_RANGE * SELECT_SCORE_RANGE)
        return false;
    const float h = std::sqrt(h2);
    const float nearTerm = std::max(0.0f, (SELECT_NEAR_RANGE - h) / SELECT_NEAR_RANGE);
    // Within the 1250 scoring range this only falls from 1 to about 0.9, so straight ahead a
    // distant hostile still scores well: about 0.75 at 1250.
    const float farTerm = std::max(0.0f, (SELECT_FAR_RANGE - h) / SELECT_FAR_RANGE);
    // At the focus point itself near and far are both 1 and the facing term
    // drops out; any direction does.
    const float c = h > 0 ? (camera.x * dx + camera.y * dy) / h : 1.0f;
    float r = 0;
    // With a unit camera direction c is the cosine of the angle to it. Anything 60 degrees or more
    // off gets no facing bonus; c = 0.75 gives t = 0.5 and r = 0.125.
    if (c > 0.5f) {
        const float t = (c - 0.5f) * 2.0f;
        r = t * t * t;
    }
    // The facing term r blends from nearTerm to farTerm, and dividing by 1.2 makes the score at
    // the focus point 1. For 100 units straight ahead nearTerm is 0.405, farTerm 0.992 and r 1, so
    // the score is (0.646 * 0.2 + 0.992) / 1.2, about 0.934.
    const float n1 = 1.0f - nearTerm;
    *score = ((1.0f - n1 * n1) * 0.2f + nearTerm + (farTerm - nearTerm) * r) / 1.2f;
    return true;
}

uint32_t s_BestHostile() {
    // The margin shrinks with the timer: 1.1 right after a switch, 1.05 at half time, 1 once it
    // has run out.
    const float k = s_switchTimer <= 0 ? 1.0f : (s_switchTimer / SELECT_SWITCH_TIME) * 0.1000000238f + 1.0f;
    const MathVec3 focus = ManagerGetFocusPoint();
    const MathVec2 camera = AvGetViewCamera()->direction2d;
    TArray<uint32_t> ids;
    ManagerEnumAgents(SELECT_MASK_HOSTILE, &ids);
    uint32_t bestId = 0;
    float bestScore = 0;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        const uint32_t id = ids[i];
        float score = 0;
        if (!s_Score(ManagerFindAgent(id), focus, camera, &score))
            continue;
        // The current automatic target has to be beaten by a margin.
        float compared = bestScore;
        // The margin is applied on whichever side the current target stands, so the result doesn't
        // depend on the order of enumeration. With k = 1.1 a current target at 0.8 is replaced
        // only by a score above 0.88.
        if (id == s_autoAgentId)
            compared = bestScore / k;
        else if (bestId && bestId == s_autoAgentId)
            compared = bestScore * k;
        // Strictly greater: a hostile scoring 0, farther than 168 units and outside the facing
        // cone, is never chosen, and the first of two equal scores stays.
        if (compared < score) {
            bestId = id;
            bestScore = score;
        }
    }
    ids.Free();
    ASSERTMSG((!bestId && !bestScore) || (bestId && bestScore),
              "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return bestId;
}

uint32_t s_NearestNearby() {
    const MathVec3 focus = ManagerGetFocusPoint();
    TArray<uint32_t> ids;
    ManagerEnumAgents(SELECT_MASK_NEARBY, &ids);
    uint32_t bestId = 0;
    float best = SELECT_NEARBY_RANGE * SELECT_NEARBY_RANGE;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        const CAgentView *view = ManagerFindAgent(ids[i]);
        const float dx = view->m_position[0] - focus.x, dy = view->m_position[1] - focus.y,
                    dz = view->m_position[2] - focus.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // The second condition makes the limit inclusive: an agent exactly 200 units away is
        // accepted while nothing else has been found. Later ties keep the earlier agent.
        if (d2 < best || (!bestId && d2 == best)) {
            bestId = ids[i];
            best = d2;
        }
    }
    ids.Free();
    return bestId;
}

void s_EvaluateAuto() {
    const uint32_t choice = SelectEvaluateAuto();
    if (choice == s_autoAgentId)
        return;
    // Each change of choice, also to none, restarts the margin period, which keeps two close
    // scores from alternating.
    s_switchTimer = SELECT_SWITCH_TIME;
    SelectSetTargets(s_manualAgentId, choice);
}

// A cursor of a selection shut down since (the ghost outlives it) is no
// longer ours to forget.
void s_CursorRemoved(AvGhost *ghost) {
    if (ghost == s_targetCursor)
        s_targetCursor = nullptr;
}

// None found clears the manual target.
uint32_t s_SetManualFound(const CAgentView *view) {
    const uint32_t id = view ? view->m_agentId : 0;
    AvSelectSetManualTarget(id);
    return id;
}

}  // namespace

void SelectInitialize() {
    s_autoAgentId = s_manualAgentId = s_pendingManualId = s_hoverAgentId = s_autoMarkId = 0;
    s_optionA = s_optionB = 0;
    s_countdown = 0;
    s_switchTimer = 0;
    s_savedManualId = s_savedHoverId = 0;
    s_targetCursor = nullptr;
    s_texSelect = GrTextureCreateFromFile(SELECT_TEX_PATH, SELECT_TEX_FLAGS);
    s_texSelectDashed = GrTextureCreateFromFile(SELECT_TEX_DASHED_PATH, SELECT_TEX_FLAGS);
}

void SelectShutdown() {
    HandleCloseSafe(HandleToRec(s_texSelect));
    HandleCloseSafe(HandleToRec(s_texSelectDashed));
    s_texSelect = s_texSelectDashed = nullptr;
    // The ghost module removes the ghost itself (the world view ends the
    // ghosts first); a later removal call finds no cursor of ours.
    s_targetCursor = nullptr;
    s_autoAgentId = s_manualAgentId = s_pendingManualId = s_hoverAgentId = s_autoMarkId = 0;
    s_savedManualId = s_savedHoverId = 0;
    s_optionA = s_optionB = 0;
    s_countdown = 0;
    s_switchTimer = 0;
    CycleReset();
}

void SelectUpdate(float seconds) {
    // The timer runs down before the evaluation, so a margin that expires in this call no longer
    // counts in it.
    s_switchTimer = std::max(0.0f, s_switchTimer - seconds);
    if (s_countdown > 0)
        --s_countdown;
    // Starting at 0, the first call evaluates and sets 2; the second only counts down to 1; the
    // third reaches 0 and evaluates again.
    if (s_countdown == 0) {
        s_EvaluateAuto();
        s_countdown = 2;
    }
}

void SelectSetTargets(uint32_t manualAgentId, uint32_t autoAgentId) {
    ASSERTMSG(!(manualAgentId && !ManagerFindAgent(manualAgentId)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERTMSG(!(autoAgentId && !ManagerFindAgent(autoAgentId)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // Done before the hidden check: asking for any manual target ends the wait for a lost one,
    // even when the request itself is then ignored.
    if (manualAgentId)
        s_pendingManualId = 0;
    if (!ManagerIsInterfaceShown())
        return;
    if (manualAgentId == s_manualAgentId && autoAgentId == s_autoAgentId)
        return;
    // Only one agent carries the target mark: the manual target if there is one, else the
    // automatic one. A change of the automatic target behind a manual one leaves that mark where
    // it is.
    const uint32_t oldShown = s_manualAgentId ? s_manualAgentId : s_autoAgentId;
    const uint32_t shown = manualAgentId ? manualAgentId : autoAgentId;
    if (oldShown != shown) {
        if (CAgentView *view = s_View(oldShown))
            view->SetTarget(false);
        if (CAgentView *view = s_View(shown))
            view->SetTarget(true);
    }
    const uint32_t markOwner = s_AutoMarkOwner(manualAgentId, autoAgentId);
    if (markOwner != s_autoMarkId) {
        if (CAgentView *view = s_View(s_autoMarkId))
            view->SetAutoTarget(false);
        if (CAgentView *view = s_View(markOwner))
            view->SetAutoTarget(true);
        s_autoMarkId = markOwner;
    }
    // Built before the ids are stored, since the changed words compare with the old ones. The ids
    // are stored before the broadcast, so a receiver that calls the getters reads the new pair.
    const AvTargetNotice notice{shown,         oldShown != shown ? 1u : 0u,
                                autoAgentId,   autoAgentId != s_autoAgentId ? 1u : 0u,
                                manualAgentId, manualAgentId != s_manualAgentId ? 1u : 0u};
    s_manualAgentId = manualAgentId;
    s_autoAgentId = autoAgentId;
    FrameBroadcastMsg(AV_MSG_TARGET_CHANGE, &notice, nullptr);
}

void SelectSetHover(uint32_t agentId) {
    if (!ManagerIsInterfaceShown())
        return;
    ASSERTMSG(!(agentId && !ManagerFindAgent(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    if (agentId == s_hoverAgentId)
        return;
    if (CAgentView *view = s_View(s_hoverAgentId))
        view->SetHover(false);
    if (CAgentView *view = s_View(agentId))
        view->SetHover(true);
    s_hoverAgentId = agentId;
}

void SelectRefreshAgent(uint32_t agentId) {
    if (!agentId)
        return;
    // The setter ignores an unchanged pair, so the id is taken out and put back to apply the marks
    // afresh. Each of the two steps broadcasts its own notice.
    if (agentId == s_autoAgentId) {
        SelectSetTargets(s_manualAgentId, 0);
        SelectSetTargets(s_manualAgentId, agentId);
    }
    if (agentId == s_manualAgentId) {
        SelectSetTargets(0, s_autoAgentId);
        SelectSetTargets(agentId, s_autoAgentId);
    }
    if (agentId == s_hoverAgentId) {
        // Resets the hover id as well; otherwise SelectSetHover would see the same agent and
        // return without marking it.
        if (ManagerIsInterfaceShown())
            s_DropHoverMark();
        SelectSetHover(agentId);
    }
}

void SelectOnViewCreated(uint32_t agentId) {
    if (agentId && agentId == s_pendingManualId && AvMapGetKind() != MISSION_MAP_OUTPOST &&
        !s_IsUnselectableChar(agentId))
        SelectSetTargets(agentId, s_autoAgentId);
}

void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter) {
    if (!agentId)
        return;
    // Taken before the setter changes the id. An agent that is both targets is cleared from both
    // in one call, with one notice.
    const bool wasManual = agentId == s_manualAgentId;
    if (wasManual || agentId == s_autoAgentId)
        SelectSetTargets(wasManual ? 0 : s_manualAgentId, agentId == s_autoAgentId ? 0 : s_autoAgentId);
    // Only characters are waited for; a gadget that returns under the same id isn't targeted
    // again.
    if (wasManual && wasCharacter)
        s_pendingManualId = agentId;
    if (agentId == s_hoverAgentId && ManagerIsInterfaceShown())
        s_DropHoverMark();
}

void SelectSaveAndClear() {
    // Must run while ManagerIsInterfaceShown still holds, or SelectSetTargets returns without
    // clearing. A second call before the restore would overwrite the saved ids with 0.
    s_savedManualId = s_manualAgentId;
    s_savedHoverId = s_hoverAgentId;
    SelectSetTargets(0, 0);
    s_DropHoverMark();
}

void SelectRestore() {
    // The saved ids are used up even when an outpost map prevents the restore, so they can't
    // return on a later map.
    const uint32_t manualId = s_savedManualId, hoverId = s_savedHoverId;
    s_savedManualId = s_savedHoverId = 0;
    if (AvMapGetKind() == MISSION_MAP_OUTPOST)
        return;
    // The agent may have gone in the meantime, and SelectSetTargets asserts that a non-zero id has
    // a view. The automatic target is left at 0 for the next evaluation to choose.
    if (manualId && ManagerFindAgent(manualId) && !s_IsUnselectableChar(manualId))
        SelectSetTargets(manualId, 0);
    if (hoverId && ManagerFindAgent(hoverId) && !s_IsUnselectableChar(hoverId))
        SelectSetHover(hoverId);
}

HMapOverlay SelectCreateRing(float radius, uint32_t art) {
    ASSERTMSG(art < SELECT_ART, "art < SELECT_ART");
    // No ring while the module is stopped or without a map to lay it on.
    if (!s_texSelect || !s_texSelectDashed || !MapIsLoaded())
        return nullptr;
    // A smaller radius is raised to 1, so 0.5 gives a ring of radius 1. The caller owns the
    // returned handle and closes it.
    radius = std::max(radius, 1.0f);
    HMapOverlay ring = nullptr;
    switch (art) {
    case 0: {
        const uint32_t words = MAP_OVERLAY_ROTATE | MAP_OVERLAY_TEXOP_ALT;
        ring = MapOverlayCreateCircle(radius, 1, &s_texSelectDashed, &words);
        const MapOverlayParam spin{0, 6, 0.7853982f};
        MapOverlaySetParams(ring, 1, &spin);
        break;
    }
    // Two layers of the same texture; the count passed on must match the length of both arrays.
    case 1: {
        const HGrTexture textures[2] = {s_texSelect, s_texSelect};
        const uint32_t words[2] = {MAP_OVERLAY_ZOOM | MAP_OVERLAY_TEXOP_ALT, MAP_OVERLAY_ZOOM | MAP_OVERLAY_TEXOP_ALT};
        ring = MapOverlayCreateCircle(radius, 2, textures, words);
        const MapOverlayParam zoom{0, 3, 0.25f};
        MapOverlaySetParams(ring, 1, &zoom);
        break;
    }
    default: {
        const uint32_t words = MAP_OVERLAY_TEXOP_ALT;
        ring = MapOverlayCreateCircle(radius, 1, &s_texSelect, &words);
        break;
    }
    }
    return ring;
}

// Changes nothing itself, but the result depends on the current automatic target and the switch
// timer through the margin. A nearby agent is considered only when no hostile was chosen.
uint32_t SelectEvaluateAuto() {
    if (!ManagerIsInterfaceShown())
        return 0;
    uint32_t choice = 0;
    if (s_optionA)
        choice = s_BestHostile();
    if (!choice && s_optionB)
        choice = s_NearestNearby();
    return choice;
}

uint32_t AvSelectGetTarget() {
    return s_manualAgentId ? s_manualAgentId : s_autoAgentId;
}
uint32_t AvSelectGetManualTarget() {
    return s_manualAgentId;
}
uint32_t AvSelectGetAutoTarget() {
    return s_autoAgentId;
}
uint32_t AvSelectGetHover() {
    return s_hoverAgentId;
}
void AvSelectSetManualTarget(uint32_t agentId) {
    SelectSetTargets(agentId, s_autoAgentId);
}
void AvSelectSetHover(uint32_t agentId) {
    SelectSetHover(agentId);
}

void SelectSetAutoOptionA(uint32_t flag) {
    // Only on or off counts: setting 2 over a stored 1 is no change, and the getter still returns
    // 1. A real change evaluates at once instead of waiting for SelectUpdate.
    if ((flag != 0) == (s_optionA != 0))
        return;
    s_optionA = flag;
    s_EvaluateAuto();
}
uint32_t SelectGetAutoOptionA() {
    return s_optionA;
}
uint32_t SelectGetAutoOptionB() {
    return s_optionB;
}

void SelectSetAutoOptionB(uint32_t flag) {
    if ((flag != 0) == (s_optionB != 0))
        return;
    s_optionB = flag;
    s_EvaluateAuto();
}

void AvSelectSetTargetCursor(const MapPoint &point) {
    // The old cursor goes before the hidden check, so a call made while the interface is hidden
    // leaves no cursor at all.
    if (s_targetCursor) {
        GhostDestroy(s_targetCursor);
        s_targetCursor = nullptr;
    }
    if (!ManagerIsInterfaceShown())
        return;
    float altitude = 0;
    MapQueryAltitude(point, 1.0f, &altitude, nullptr);
    const float position[3] = {point.x, point.y, altitude};
    s_targetCursor = GhostCreateFromFile(SELECT_CURSOR_PATH, 0, 0, position, GHOST_FLAG_NO_PRELOAD);
    ASSERTMSG(s_targetCursor, "s_targetCursor");
    // Lets the pointer be dropped when the ghost is removed elsewhere, so the next call doesn't
    // destroy it twice. The callback compares ghosts, so the late removal of a replaced cursor
    // leaves the new one alone.
    GhostSetCallback(s_targetCursor, s_CursorRemoved);
}

uint32_t AvTargetNearest(uint32_t mask) {
    // Returns the id found, also while the interface is hidden and the setter has ignored it.
    return s_SetManualFound(CycleSelectNearest(mask));
}
uint32_t AvTargetNext(uint32_t mask) {
    return s_SetManualFound(CycleSelectNext(mask));
}
uint32_t AvTargetPrevious(uint32_t mask) {
    return s_SetManualFound(CycleSelectPrevious(mask));
}
uint32_t AvTargetRight(uint32_t mask) {
    return s_SetManualFound(CycleSelectScreen(mask, true));
}
uint32_t AvTargetLeft(uint32_t mask) {
    return s_SetManualFound(CycleSelectScreen(mask, false));
}
void AvTargetClear() {
    // The cycle is forgotten too, so the next cycling call starts afresh. The automatic target
    // stays.
    CycleReset();
    AvSelectSetManualTarget(0);
    SelectSetHover(0);
}

void AvSetFocusAgent(uint32_t agentId) {
    ManagerSetFocusAgent(agentId);
    FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, &agentId, nullptr);
}

void AvSetFocusMarker(uint32_t markerId) {
    // Must come before the marker is set, because after that ManagerGetFocusAgent no longer
    // returns the old agent.
    if (CCharView *old = CharViewFind(ManagerGetFocusAgent()))
        old->SetControlled(false);
    ManagerSetFocusMarker(markerId);
    CharMarker marker{};
    CharCliMarkerGet(markerId, &marker);
    // The coordinates travel as the raw bits of their floats, not as rounded integers: 1.0 is sent
    // as 0x3F800000. Receivers have to cast them back.
    AvFocusMarkerNotice notice{markerId,
                               {std::bit_cast<uint32_t>(marker.markerPos.x), std::bit_cast<uint32_t>(marker.markerPos.y),
                                marker.markerPos.plane, marker.markerPos.reserved}};
    FrameBroadcastMsg(AV_MSG_FOCUS_MARKER, &notice, nullptr);
}

uint32_t AvGetFocusMarker() {
    return ManagerGetFocusMarker();
}

uint32_t AvPickAgent(uint32_t mask, float screenX, float screenY) {
    const CAgentView *view = ManagerPickRay(mask, screenX, screenY);
    return view ? view->m_agentId : 0;
}
