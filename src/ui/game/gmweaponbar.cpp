/*
 * Tells the bar's existing set frames which set is active, and picks a grid of 1, 2 or 4 columns
 * for four cells. The grid is the one whose shape lies nearest to the given size; the cell side is
 * then the largest that fits both directions.
 */
#include "ui/game/gmweaponbar.h"

#include <cmath>
#include <limits>

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"

void GmWeaponBarShowSet(FrameId bar, uint32_t setIndex) {
    const GmWeaponBarSetMsg msg{0, setIndex};
    for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i) {
        if (const FrameId set = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(i)))
            FrameSendMsg(set, GM_WEAPON_BAR_MSG_SET, &msg, nullptr);
    }
}

void GmWeaponBarFitGrid(FrameSize size, uint32_t *columns, uint32_t *rows, float *cellSide) {
    ASSERT(columns && rows && cellSide);
    *columns = 4;
    *rows = 1;
    *cellSide = 0;
    // Avoids dividing by zero and leaves the answer set above: four columns, one row, side 0.
    if (size.h == 0)
        return;
    const float aspect = size.w / size.h;
    // A size that is not finite matches no grid: it is given the empty
    // answer rather than a division by an unchosen column count.
    if (!std::isfinite(aspect))
        return;
    static const uint32_t s_columns[] = {1, 2, 4};
    uint32_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (uint32_t c : s_columns) {
        // With 4 / c rows, columns over rows is c * c / 4, so the shapes compared are 0.25, 1 and
        // 4.
        const float distance = std::fabs(aspect - float(c * c) / 4.0f);
        // A strict comparison keeps the earlier, smaller column count on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    *columns = best;
    *rows = 4 / best;
    // Four columns span 4 - 3 * 0.25 = 3.25 sides, so 300 x 100 gives the smaller of 300 / 3.25,
    // about 92.3, and 100.
    const float across = float(best) - float(best - 1) * GM_WEAPON_BAR_OVERLAP;
    const float down = float(*rows) - float(*rows - 1) * GM_WEAPON_BAR_OVERLAP;
    *cellSide = std::fmin(size.w / across, size.h / down);
}
