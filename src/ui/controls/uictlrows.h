// Lists that make row frames only for what is in view share this: which rows
// a rows frame shows (rows of one height from its top down), and the placing
// of the rows kept live, in list order, moving only those that moved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictlinstance.h"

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

// The rows frame itself: it follows its geometry (laid out, moved, a view
// resized around it, shown or hidden) and has the list realise its rows then.
class CUiCtlRows : public CUiCtlInstance {
public:
    explicit CUiCtlRows(uint32_t mouseFlags) : m_mouseFlags(mouseFlags) {}
    void OnCreate(const void *) override;
    void OnPreRender(const FrameMsgUpdate *) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnPlacementChange(const FrameMsgMoved *) override;
    void OnShow(const void *) override;

protected:
    // Gives the rows in view their frames, in list order and in place.
    virtual void Realize() = 0;
    // The frame's and the seen rectangle, remembered for the next look;
    // false while the rows cannot be placed (not laid out yet, or hidden).
    bool Look(FrameRect *frame, FrameRect *seen);
    // The top of the rows: the laid-out height, or the frame's.
    float Top(const FrameRect &frame) const { return m_height > 0 ? m_height : frame.y1 - frame.y0; }

    float m_placedWidth = 0;

private:
    uint32_t m_mouseFlags;
    float m_height = 0;
    bool m_placed = false;  // laid out once: the geometry can be read
    FrameRect m_seenFrame{0, 0, 0, 0};  // what the last look saw
    FrameRect m_seenVisible{0, 0, 0, 0};
};
