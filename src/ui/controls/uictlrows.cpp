/*
 * Lays out a list of equally high rows in which a row may or may not have a child frame, and keeps
 * its selection. The rows that have frames are the slots in m_live; UiCtlRowsInView gives the
 * range of rows a visible rectangle touches, and Place orders and positions the frames kept.
 * Layout, placement and render messages lead to Realize, the last only when the rectangles stored
 * by Look have changed. The selection is a key and not a frame, so it outlives the row's frame.
 */
#include "ui/controls/uictlrows.h"

#include <algorithm>
#include <cmath>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"

void UiCtlRowsInView(const FrameRect &frame, const FrameRect &seen, float h, size_t count, size_t *first,
                     size_t *last) {
    *first = *last = 0;
    // An empty list, an empty view or one beside the frame gives the empty range 0..0. Writing !(h
    // > 0) also turns away a NaN height, which h <= 0 would let through to the divisions.
    if (!count || !(h > 0) || frame.x1 <= frame.x0 || seen.y1 <= seen.y0 || seen.x1 <= seen.x0 ||
        seen.x1 <= frame.x0 || seen.x0 >= frame.x1)
        return;
    // Rows count down from the top edge while y grows upwards. With y1 = 100, h = 20 and a view
    // from 30 to 70, from is floor(1.5) = 1 and to is ceil(3.5) = 4, so rows 1 to 3 count, the
    // partly seen ones included. A view above or below the rows is clamped to an empty range.
    const float from = std::floor((frame.y1 - seen.y1) / h);
    const float to = std::ceil((frame.y1 - seen.y0) / h);
    *first = size_t(std::clamp(from, 0.0f, float(count)));
    *last = size_t(std::clamp(to, float(*first), float(count)));
}

std::vector<UiCtlRowSlot> UiCtlRowsPlace(FrameId parent, std::vector<std::pair<size_t, UiCtlRowSlot>> *kept,
                                         float top, float h, float width, bool widthChanged) {
    std::sort(kept->begin(), kept->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<UiCtlRowSlot> live;
    live.reserve(kept->size());
    FrameId prev = 0;
    for (auto &[i, slot] : *kept) {
        // Children in list order, as the rows are read.
        const FrameId expected = prev ? FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, prev)
                                      : FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0);
        // The frames handled so far are already the first children in list order, so a row is
        // moved only when it is not next; an ordered list costs no order changes.
        if (expected != slot.row) {
            if (prev)
                FrameSetChildOrder(slot.row, FRAME_ORDER_AFTER, prev);
            else if (expected)
                FrameSetChildOrder(slot.row, FRAME_ORDER_BEFORE, expected);
        }
        prev = slot.row;
        const float y = top - float(i + 1) * h;
        // Written as a negated equality so that a slot whose y is NaN is always placed.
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
    // Before the first layout or placement there is nothing to compare, and while both rectangles
    // are unchanged a render does no further work.
    if (m_placed && (!FrameRectSame(FrameGetFrameRect(id), m_seenFrame) ||
                     !FrameRectSame(FrameGetVisibleRect(id), m_seenVisible)))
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
    // An inverted rectangle matches no ordinary one, so the next OnPreRender sees a difference
    // even if the list returns to the same place.
    m_seenVisible = {1, 1, 0, 0};
    FrameInvalidateSize(ThisFrame());
    FrameInvalidateLayout(ThisFrame());
}

void CUiCtlRows::OnMeasure(const FrameMsgMeasure *m) {
    m->size[0] = m->maxWidth;
    // Counts the shown rows whether or not they have frames: 12 rows of 20 measure 240.
    m->size[1] = float(ShownCount()) * m_rowHeight;
}

void CUiCtlRows::OnNotify(const FrameMsgNotify *n) {
    const UiCtlRowSlot *live = LiveOf(n->childId);
    if (!live)
        return;
    if (n->notifyCode == m_selectNotify) {
        Select(live->key);
    } else if (n->notifyCode > FRAME_NOTIFY_EX) {
        // The parent knows a row by its record.
        FrameMsgNotify copy = *n;
        copy.childCode = int32_t(live->key);
        // The parent gets the address of a local copy, valid only during this call.
        FrameNotifyParent(ThisFrame(), CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<intptr_t>(&copy), 0);
    }
}

void CUiCtlRows::Select(uint32_t key) {
    if (m_hasSelection && m_selected == key)
        return;
    Clear();
    // Clear notifies the parent, whose handler may destroy this frame, so validity is checked
    // again. A key that is not shown ends here with the old selection already cleared.
    if (!FrameIsValid(ThisFrame()) || !IsShown(key))
        return;
    m_hasSelection = true;
    m_selected = key;
    if (const FrameId row = RowOf(key))
        FrameSendMsg(row, UI_CTL_ROWS_ROW_MSG_SELECT, nullptr, nullptr);
    FrameNotifyParent(ThisFrame(), CTL_FRAMELIST_NOTIFY_SELECTED, intptr_t(key), 0);
}

void CUiCtlRows::Clear() {
    if (!m_hasSelection)
        return;
    // Dropped before anyone is told, so a nested Clear returns at once; m_selected keeps the old
    // key for the notification.
    m_hasSelection = false;
    if (const FrameId row = RowOf(m_selected))
        FrameSendMsg(row, UI_CTL_ROWS_ROW_MSG_DESELECT, nullptr, nullptr);
    if (FrameIsValid(ThisFrame()))
        FrameNotifyParent(ThisFrame(), CTL_FRAMELIST_NOTIFY_CLEARED, intptr_t(m_selected), 0);
}

FrameId CUiCtlRows::RowOf(uint32_t key) const {
    for (const UiCtlRowSlot &live : m_live)
        if (live.key == key)
            return live.row;
    return 0;
}

const UiCtlRowSlot *CUiCtlRows::LiveOf(FrameId row) const {
    for (const UiCtlRowSlot &live : m_live)
        if (live.row == row)
            return &live;
    return nullptr;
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

bool CUiCtlRows::LearnRowHeight(FrameId row, float width) {
    if (!m_learnt || width == m_measuredWidth)
        return false;
    // Stored before measuring, so a width that yields no usable height is not measured again on
    // every call.
    m_measuredWidth = width;
    const float h = FrameGetPreferredSize(row, width, 1e6f).h;
    if (!(h > 0) || h == m_rowHeight)
        return false;
    m_rowHeight = *m_learnt = h;
    Changed();
    return true;
}

void CUiCtlRows::Changed() {
    const FrameId id = ThisFrame();
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
}

void CUiCtlRows::DropRow(uint32_t key) {
    for (size_t k = 0; k < m_live.size(); ++k)
        if (m_live[k].key == key) {
            const FrameId row = m_live[k].row;
            // The slot goes before the frame is destroyed, so no lookup during the destruction can
            // return the dying row.
            m_live.erase(m_live.begin() + ptrdiff_t(k));
            FrameDestroy(row);
            return;
        }
}

void CUiCtlRows::Place(std::vector<std::pair<size_t, UiCtlRowSlot>> *kept, const FrameRect &frame) {
    const float width = frame.x1 - frame.x0;
    // The new width is compared with the previous one before that is overwritten; a difference
    // makes even rows whose y is unchanged get a new rectangle.
    m_live = UiCtlRowsPlace(ThisFrame(), kept, Top(frame), m_rowHeight, width, width != m_placedWidth);
    m_placedWidth = width;
}
