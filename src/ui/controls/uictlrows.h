// Lists that make row frames only for what is in view share this: which rows
// a rows frame shows (rows of one height from its top down), and the placing
// of the rows kept live, in list order, moving only those that moved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/frame/frmsg.h"

struct UiCtlRowSlot {
    FrameId row;
    uint32_t key;  // what the row shows
    float y;       // where it was last placed; NaN before
};

bool UiCtlRowsSameRect(const FrameRect &a, const FrameRect &b);

// The rows [first, last) of `count` rows of height h that the visible
// rectangle `seen` shows of the rows frame's rectangle `frame`; none when the
// frame has no width or nothing of it is seen.
void UiCtlRowsInView(const FrameRect &frame, const FrameRect &seen, float h, size_t count, size_t *first,
                     size_t *last);

// Makes the kept rows (list position - offset, slot) the children of `parent`
// in list order, places each at its position (full width, row i at
// top - (i + 1) h) unless it stands there already at an unchanged width, and
// gives them back in that order.
std::vector<UiCtlRowSlot> UiCtlRowsPlace(FrameId parent, std::vector<std::pair<size_t, UiCtlRowSlot>> *kept,
                                         size_t offset, float top, float h, float width, bool widthChanged);
