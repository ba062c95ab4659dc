/*
 * Picks the next target by scoring the views in the manager's table against the focus agent and
 * remembering those already visited. Selecting calls load the focus position and facing into
 * shared statics, and CycleScore reads these together with s_mask, so both must be set before a
 * score is taken. Visited views hang on a linked list in stepping order, and a linked m_selectLink
 * is what marks a view as visited. Stepping with a different mask drops the list and starts
 * afresh.
 */
#include "agentview/avcycle.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllist.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
// Turning to face the target costs at most 10, as much as 10 units of distance, so the angle
// mainly decides between views at similar range.
constexpr float CYCLE_ANGLE_WEIGHT = 3.1830988f;  // 10 / pi
constexpr float CYCLE_FILTER_WEIGHT = 750.0f;

// The code here keeps this null exactly when s_visited is empty, and otherwise pointing at a
// linked view.
CAgentView *s_current = nullptr;
uint32_t s_mask = 0;
float s_focusX = 0, s_focusY = 0, s_focusAngle = 0;
TList<CAgentView> s_visited(LIST_LINK_OFFSET(CAgentView, m_selectLink));

// Brings an angle into 0 up to but excluding 2 pi; -0.5 becomes about 5.78.
float s_Wrap(float angle) {
    angle = std::fmod(angle, TWO_PI);
    if (angle < 0)
        angle += TWO_PI;
    // fmod of a tiny negative value can round up to 2 pi itself.
    return angle >= TWO_PI ? 0.0f : angle;
}

void s_ResetTo(uint32_t mask) {
    s_current = nullptr;
    s_visited.UnlinkAll();
    s_mask = mask;
}

bool CycleLoadFocus() {
    const CAgentView *focus = ManagerFindAgent(ManagerGetFocusAgent());
    if (!focus)
        return false;
    s_focusX = focus->m_position[0];
    s_focusY = focus->m_position[1];
    s_focusAngle = s_Wrap(focus->m_facingAngle);
    return true;
}

// Adds angle, distance and filter weight. A view directly behind at distance 100 with filter
// weight 1 scores 10 + 100 + 750 = 860. The score is left unwritten when the filter rejects the
// view, but is written when it is merely over the limit.
bool CycleScore(CAgentView *view, float *score) {
    float w = 0;
    if (!view->MatchesFilter(s_mask, &w))
        return false;
    const float dx = view->m_position[0] - s_focusX, dy = view->m_position[1] - s_focusY;
    const float bearing = s_Wrap(std::atan2(dy, dx));
    float a = s_Wrap(s_focusAngle - bearing);
    // Takes the shorter way round: a difference of 6.1 counts as about 0.18.
    if (a > std::numbers::pi_v<float>)
        a = TWO_PI - a;
    *score = a * CYCLE_ANGLE_WEIGHT + std::sqrt(dx * dx + dy * dy) + w * CYCLE_FILTER_WEIGHT;
    return *score <= CYCLE_SCORE_LIMIT;
}

bool s_Qualifies(CAgentView *view) {
    float score;
    return CycleScore(view, &score);
}

// Walks the visited list from `from` (excluded; none: from the end given by
// forward) and returns the first view that still qualifies, unlinking the
// ones that do not on the way.
CAgentView *s_Walk(CAgentView *from, bool forward) {
    CAgentView *view = from ? (forward ? s_visited.Next(from) : s_visited.Prev(from))
                            : (forward ? s_visited.Head() : s_visited.Tail());
    while (view) {
        // Fetched first, because unlinking the view loses its place in the list.
        CAgentView *next = forward ? s_visited.Next(view) : s_visited.Prev(view);
        if (s_Qualifies(view))
            return view;
        s_visited.UnlinkNode(view);
        view = next;
    }
    return nullptr;
}

// The unvisited qualifying view of the lowest (or highest) score; a later
// view wins a tie.
CAgentView *s_BestUnvisited(bool lowest) {
    CAgentView *best = nullptr;
    float bestScore = 0;
    const uint32_t count = ManagerGetTableCount();
    for (uint32_t id = 0; id < count; ++id) {
        CAgentView *view = ManagerFindAgent(id);
        float score;
        // Linked views are skipped here since s_Step reaches them by walking the list instead.
        if (!view || view->m_selectLink.IsLinked() || !CycleScore(view, &score))
            continue;
        if (!best || (lowest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

bool s_Begin(uint32_t mask) {
    // The reset comes before the focus check, so a new mask forgets the old list even when there
    // is no focus view.
    if (mask != s_mask)
        s_ResetTo(mask);
    return CycleLoadFocus();
}

void s_ScreenPoint(const CAgentView *view, float out[3]) {
    float p[1][3] = {{view->m_position[0], view->m_position[1], view->m_position[2]}};
    GrTransformPoints(1, false, 1, p);
    GrTransformPoints(0, false, 1, p);
    out[0] = p[0][0];
    out[1] = p[0][1];
    out[2] = p[0][2];
}

}  // namespace

CAgentView *CycleSelectNearest(uint32_t mask) {
    s_ResetTo(mask);
    if (!CycleLoadFocus())
        return nullptr;
    CAgentView *best = nullptr;
    float bestScore = 0;
    const uint32_t count = ManagerGetTableCount();
    for (uint32_t id = 0; id < count; ++id) {
        CAgentView *view = ManagerFindAgent(id);
        float score;
        // Strictly less, so the lowest id wins a tie here, unlike in s_BestUnvisited.
        if (view && CycleScore(view, &score) && (!best || score < bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    if (best)
        s_visited.LinkTail(best);
    s_current = best;
    return best;
}

namespace {
// Next walks forward and takes the lowest unvisited score, linking it last;
// previous mirrors it.
CAgentView *s_Step(uint32_t mask, bool forward) {
    if (!s_Begin(mask))
        return nullptr;
    // Steps among views visited earlier come first, which lets Next undo a Previous. A failed walk
    // has also unlinked the stale views between the current one and that end.
    if (s_current)
        if (CAgentView *view = s_Walk(s_current, forward))
            return s_current = view;
    CAgentView *view = s_BestUnvisited(forward);
    // With nothing unvisited left, starts again from the opposite end. This may return the current
    // view itself if it is the sole one that qualifies, or null once the list has been emptied.
    if (!view && s_current)
        view = s_Walk(nullptr, forward);
    if (view) {
        if (forward)
            s_visited.LinkTail(view);
        else
            s_visited.LinkHead(view);
    }
    return s_current = view;
}
}  // namespace

CAgentView *CycleSelectNext(uint32_t mask) {
    return s_Step(mask, true);
}

CAgentView *CycleSelectPrevious(uint32_t mask) {
    return s_Step(mask, false);
}

CAgentView *CycleSelectScreen(uint32_t mask, bool toRight) {
    if (!s_Begin(mask))
        return nullptr;
    float reference = 0;
    if (s_current) {
        float p[3];
        s_ScreenPoint(s_current, p);
        // A current view behind the eye gives no usable position, so the search then starts from
        // the middle of the screen.
        if (p[2] >= 0)
            reference = p[2] ? p[0] / p[2] : 0.0f;
    }
    // Mirroring x by the sign lets one comparison serve both directions.
    const float s = toRight ? 1.0f : -1.0f;
    CAgentView *side = nullptr, *wrap = nullptr;
    float sideOffset = std::numeric_limits<float>::infinity(), wrapValue = std::numeric_limits<float>::infinity();
    const uint32_t count = ManagerGetTableCount();
    for (uint32_t id = 0; id < count; ++id) {
        CAgentView *view = ManagerFindAgent(id);
        if (!view || view == s_current || !s_Qualifies(view))
            continue;
        float p[3];
        s_ScreenPoint(view, p);
        if (!(p[2] > 0))
            continue;
        const float x = p[0] / p[2], y = p[1] / p[2];
        if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1))
            continue;
        const float offset = s * (x - reference);
        if (offset > 0) {
            if (offset < sideOffset) {
                side = view;
                sideOffset = offset;
            }
        } else if (s * x < wrapValue) {
            // Furthest towards the other edge.
            wrap = view;
            wrapValue = s * x;
        }
    }
    CAgentView *chosen = side ? side : wrap;
    // With no other candidate on screen the current view stays selected.
    if (!chosen)
        return s_current;
    s_visited.LinkTail(chosen);
    return s_current = chosen;
}

void CycleReset() {
    s_ResetTo(0);
}

// Moves the selection to the nearest qualifying neighbour, later ones first, then earlier ones.
// The view must stay linked until both walks are done, since they start from it. They score with
// the focus and mask loaded last.
void CycleRemove(CAgentView *view) {
    ASSERTMSG(view->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    if (view == s_current) {
        CAgentView *next = s_Walk(view, true);
        if (!next)
            next = s_Walk(view, false);
        s_current = next;
    }
    s_visited.UnlinkNode(view);
}

CAgentView *CycleGetCurrent() {
    return s_current;
}

bool CycleScoreView(CAgentView *view, uint32_t mask, float *score) {
    if (!ManagerFindAgent(ManagerGetFocusAgent()))
        return false;
    // The caller's mask is borrowed and then put back, so that scoring does not make the next step
    // think the mask changed. The focus statics stay overwritten, which the selecting calls allow
    // for by loading them again.
    const uint32_t saved = s_mask;
    s_mask = mask;
    CycleLoadFocus();
    const bool ok = CycleScore(view, score);
    s_mask = saved;
    return ok;
}
