#include "ui/controls/uictlrows.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"

bool UiCtlRowsSameRect(const FrameRect &a, const FrameRect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void UiCtlRowsInView(const FrameRect &frame, const FrameRect &seen, float h, size_t count, size_t *first,
                     size_t *last) {
    *first = *last = 0;
    if (!count || !(h > 0) || frame.x1 <= frame.x0 || seen.y1 <= seen.y0 || seen.x1 <= seen.x0 ||
        seen.x1 <= frame.x0 || seen.x0 >= frame.x1)
        return;
    const float from = std::floor((frame.y1 - seen.y1) / h);
    const float to = std::ceil((frame.y1 - seen.y0) / h);
    *first = size_t(std::clamp(from, 0.0f, float(count)));
    *last = size_t(std::clamp(to, float(*first), float(count)));
}

std::vector<UiCtlRowSlot> UiCtlRowsPlace(FrameId parent, std::vector<std::pair<size_t, UiCtlRowSlot>> *kept,
                                         size_t offset, float top, float h, float width, bool widthChanged) {
    std::sort(kept->begin(), kept->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<UiCtlRowSlot> live;
    live.reserve(kept->size());
    FrameId prev = 0;
    for (auto &[i, slot] : *kept) {
        // Children in list order, as the rows are read.
        const FrameId expected = prev ? FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, prev)
                                      : FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0);
        if (expected != slot.row) {
            if (prev)
                FrameSetChildOrder(slot.row, FRAME_ORDER_AFTER, prev);
            else if (expected)
                FrameSetChildOrder(slot.row, FRAME_ORDER_BEFORE, expected);
        }
        prev = slot.row;
        const float y = top - float(offset + i + 1) * h;
        if (!(slot.y == y) || widthChanged)
            FrameSetRect(slot.row, {0, y}, {width, h});
        slot.y = y;
        live.push_back(slot);
    }
    return live;
}

void CUiCtlRows::OnCreate(const void *) {
    FrameSetMouseFlags(ThisFrame(), 0, m_mouseFlags);
    // A view that grows or shrinks around a list that stays in place tells
    // the list nothing; each render looks again.
    FrameRegisterMsg(ThisFrame(), FRAME_MSG_UPDATE);
}

void CUiCtlRows::OnPreRender(const FrameMsgUpdate *) {
    const FrameId id = ThisFrame();
    if (m_placed && (!UiCtlRowsSameRect(FrameGetFrameRect(id), m_seenFrame) ||
                     !UiCtlRowsSameRect(FrameGetVisibleRect(id), m_seenVisible)))
        Realize();
}

void CUiCtlRows::OnLayout(const FrameMsgSize *size) {
    m_height = size->height;
    m_placed = true;
    Realize();
}

void CUiCtlRows::OnPlacementChange(const FrameMsgMoved *) {
    m_placed = true;
    Realize();
}

// Shown or hidden (a group opened or closed): the page measures again, and
// the next layout pass brings the rows up to date.
void CUiCtlRows::OnShow(const void *) {
    m_seenVisible = {1, 1, 0, 0};
    FrameInvalidateSize(ThisFrame());
    FrameInvalidateLayout(ThisFrame());
}

bool CUiCtlRows::Look(FrameRect *frame, FrameRect *seen) {
    const FrameId id = ThisFrame();
    if (!m_placed || !FrameIsShown(id)) {
        m_seenVisible = {1, 1, 0, 0};  // looked at again once it can be
        return false;
    }
    *frame = m_seenFrame = FrameGetFrameRect(id);
    *seen = m_seenVisible = FrameGetVisibleRect(id);
    return true;
}
