// Target cycling: nearest, next, previous and next to the left or right on
// screen among the views that match a filter, scored from the focus agent's
// position and facing. The views visited are kept in order, so that Next
// goes round them before starting again.
#pragma once
#include <cstdint>

class CAgentView;

// A view scoring above this does not qualify.
inline constexpr float CYCLE_SCORE_LIMIT = 4500.0f;

// Each returns the new current view, or none; every call fails without a
// view of the focus agent.
CAgentView *CycleSelectNearest(uint32_t mask);
CAgentView *CycleSelectNext(uint32_t mask);
CAgentView *CycleSelectPrevious(uint32_t mask);
CAgentView *CycleSelectScreen(uint32_t mask, bool toRight);
void CycleReset();
// For a view in the visited list that is going away.
void CycleRemove(CAgentView *view);
CAgentView *CycleGetCurrent();
// Score of a view from the focus agent's view with the mask; false when the
// view does not qualify or there is no focus view.
bool CycleScoreView(CAgentView *view, uint32_t mask, float *score);
