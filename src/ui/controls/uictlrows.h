// Lists that make row frames only for what is in view share this: which rows
// a rows frame shows (rows of one height from its top down), the placing of
// the rows kept live, in list order, moving only those that moved, and the
// list itself: records in list order known by a key, some of them hidden, one
// selection, and rows handed from the records that leave the view to those
// that enter it, so a list of any length costs a screenful of rows.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frmsg.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"

// A rows frame answers this with its object (out CUiCtlRows *; null while
// the frame goes).
inline constexpr uint32_t UI_CTL_ROWS_MSG_SELF = 70;
// What a row hears as its record is selected or no longer is, as the items
// of a frame list hear it.
inline constexpr uint32_t UI_CTL_ROWS_ROW_MSG_DESELECT = 70;
inline constexpr uint32_t UI_CTL_ROWS_ROW_MSG_SELECT = 71;

struct UiCtlRowSlot {
    FrameId row;
    uint32_t key;  // of the record the row shows
    float y;       // where it was last placed; NaN before
};

// The rows [first, last) of `count` rows of height h that the visible
// rectangle `seen` shows of the rows frame's rectangle `frame`; none when the
// frame has no width or nothing of it is seen.
void UiCtlRowsInView(const FrameRect &frame, const FrameRect &seen, float h, size_t count, size_t *first,
                     size_t *last);

// Makes the kept rows (row position, slot) the children of `parent` in list
// order, places each at its position (full width, row i at top - (i + 1) h)
// unless it stands there already at an unchanged width, and gives them back
// in that order.
std::vector<UiCtlRowSlot> UiCtlRowsPlace(FrameId parent, std::vector<std::pair<size_t, UiCtlRowSlot>> *kept,
                                         float top, float h, float width, bool widthChanged);

// The rows frame: it follows its geometry (laid out, moved, a view resized
// around it, shown or hidden) and has the list realise its rows then; it
// keeps the live rows and the selection, measures itself as its shown
// records' rows, and passes its rows' notifications on by record.
class CUiCtlRows : public CUiCtlInstance {
public:
    // `selectNotify`: what a row notifies to be selected. `rowHeight`: every
    // row's height; or, when `learnt` is given, the height is learnt from the
    // first row placed and kept in *learnt (shared by the lists of a kind),
    // which is also the guess until then.
    CUiCtlRows(uint32_t mouseFlags, int32_t selectNotify, float rowHeight, float *learnt = nullptr)
        : m_mouseFlags(mouseFlags), m_selectNotify(selectNotify), m_rowHeight(learnt ? *learnt : rowHeight),
          m_learnt(learnt) {}
    void OnCreate(const void *) override;
    void OnPreRender(const FrameMsgUpdate *) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnPlacementChange(const FrameMsgMoved *) override;
    void OnShow(const void *) override;
    void OnMeasure(const FrameMsgMeasure *m) override;
    void OnNotify(const FrameMsgNotify *n) override;

    // One shown record at most is selected; the parent hears
    // CTL_FRAMELIST_NOTIFY_SELECTED and _CLEARED with its key.
    void Select(uint32_t key);
    void Clear();
    bool Selected(uint32_t *key) const {
        *key = m_selected;
        return m_hasSelection;
    }
    // The row showing the record, 0 while it is out of view.
    FrameId RowOf(uint32_t key) const;
    // fn(row, key) for each live row; a row's message may start a new pass.
    template <class Fn>
    void ForEachRow(Fn fn) const {
        const std::vector<UiCtlRowSlot> rows = m_live;
        for (const UiCtlRowSlot &live : rows)
            if (FrameIsValid(live.row))
                fn(live.row, live.key);
    }
    virtual bool IsShown(uint32_t key) const = 0;  // listed and not hidden
    virtual size_t ShownCount() const = 0;
    virtual std::vector<uint32_t> ShownKeys() const = 0;  // in list order

protected:
    // Gives the shown records in view their rows, in list order and in place.
    virtual void Realize() = 0;
    // The frame's and the seen rectangle, remembered for the next look;
    // false while the rows cannot be placed (not laid out yet, or hidden).
    bool Look(FrameRect *frame, FrameRect *seen);
    // The top of the rows: the laid-out height, or the frame's.
    float Top(const FrameRect &frame) const { return m_height > 0 ? m_height : frame.y1 - frame.y0; }
    float RowHeight() const { return m_rowHeight; }
    // Measured lists learn the row height from `row` at `width`; true when it
    // changed, the frame then measured and laid out again.
    bool LearnRowHeight(FrameId row, float width);
    // The list changed: measured and laid out again, its rows realised then.
    void Changed();
    // Takes the record's row out of the live rows and destroys it.
    void DropRow(uint32_t key);
    // Places the kept rows (shown position, slot) as the live rows.
    void Place(std::vector<std::pair<size_t, UiCtlRowSlot>> *kept, const FrameRect &frame);
    const UiCtlRowSlot *LiveOf(FrameId row) const;

    std::vector<UiCtlRowSlot> m_live;  // rows, in list order after each pass
    uint32_t m_selected = 0;
    bool m_hasSelection = false;

private:
    uint32_t m_mouseFlags;
    int32_t m_selectNotify;
    float m_rowHeight;
    float *m_learnt;
    float m_measuredWidth = -1;  // the width m_rowHeight was measured at
    float m_height = 0;
    float m_placedWidth = 0;
    bool m_placed = false;  // laid out once: the geometry can be read
    FrameRect m_seenFrame{0, 0, 0, 0};  // what the last look saw
    FrameRect m_seenVisible{0, 0, 0, 0};
};

// A rows frame over records of type Item in list order. A list says how a
// record is known, how records order, and how a row shows a record; the
// records are kept here, with a map of where each was last seen.
template <class Item>
class CUiCtlRowsOf : public CUiCtlRows {
public:
    using CUiCtlRows::CUiCtlRows;

    bool Has(uint32_t key) const { return m_index.count(key) != 0; }
    const Item *Find(uint32_t key) const {
        const size_t i = IndexOf(key);
        return i < m_entries.size() ? &m_entries[i].item : nullptr;
    }
    bool Empty() const { return m_entries.empty(); }
    const Item *FirstShown() const {
        for (const Entry &e : m_entries)
            if (e.shown)
                return &e.item;
        return nullptr;
    }
    bool IsShown(uint32_t key) const override {
        const size_t i = IndexOf(key);
        return i < m_entries.size() && m_entries[i].shown;
    }
    size_t ShownCount() const override { return m_shown; }
    std::vector<uint32_t> ShownKeys() const override {
        std::vector<uint32_t> keys;
        for (const Entry &e : m_entries)
            if (e.shown)
                keys.push_back(Key(e.item));
        return keys;
    }

    // Adds a record that is not listed yet: at its place once the list is
    // ordered, at the end before.
    void Insert(const Item &item, bool shown) {
        auto at = m_entries.end();
        if (m_ordered && !m_entries.empty() && After(m_entries.back().item, item))
            at = std::upper_bound(m_entries.begin(), m_entries.end(), item,
                                  [this](const Item &a, const Entry &b) { return After(b.item, a); });
        const size_t i = size_t(at - m_entries.begin());
        m_entries.insert(at, Entry{item, shown});
        m_index[Key(item)] = i;
        m_shown += shown ? 1 : 0;
        Changed();
    }
    // False when the record is not listed; else `removed` (optional) is what
    // was listed and `wasShown` whether it was shown.
    bool Remove(uint32_t key, Item *removed, bool *wasShown) {
        const size_t i = IndexOf(key);
        if (i == m_entries.size())
            return false;
        if (m_hasSelection && m_selected == key)
            Clear();
        if (removed)
            *removed = m_entries[i].item;
        *wasShown = m_entries[i].shown;
        m_shown -= m_entries[i].shown ? 1 : 0;
        m_entries.erase(m_entries.begin() + ptrdiff_t(i));
        m_index.erase(key);
        DropRow(key);
        Changed();
        return true;
    }
    // Changes a listed record in place (fn(Item &) keeps its key; its row,
    // if any, is the list's to tell) and moves it as little as the order
    // needs; false when it is not listed.
    template <class Fn>
    bool Modify(uint32_t key, Fn fn) {
        const size_t i = IndexOf(key);
        if (i == m_entries.size())
            return false;
        fn(m_entries[i].item);
        if (m_ordered)
            Reorder(i);
        Changed();
        return true;
    }
    void SetShown(uint32_t key, bool shown) {
        const size_t i = IndexOf(key);
        if (i == m_entries.size() || m_entries[i].shown == shown)
            return;
        if (!shown && m_hasSelection && m_selected == key)
            Clear();
        m_entries[i].shown = shown;
        shown ? ++m_shown : --m_shown;
        Changed();
    }
    // Shows the records pred(item) holds for and hides the others.
    template <class Pred>
    void ShowWhere(Pred pred) {
        m_shown = 0;
        for (Entry &e : m_entries) {
            const bool shown = pred(static_cast<const Item &>(e.item));
            if (!shown && e.shown && m_hasSelection && m_selected == Key(e.item))
                Clear();
            e.shown = shown;
            m_shown += shown ? 1 : 0;
        }
        Changed();
    }
    // Lists `items` (each key once) in place of every record, all shown, and
    // in order (stably) when the list is ordered; the selection is cleared.
    // Rows in view stay, handed to what is listed now.
    void Reset(std::vector<Item> items) {
        Clear();
        m_entries.clear();
        m_index.clear();
        m_entries.reserve(items.size());
        for (Item &item : items)
            m_entries.push_back(Entry{std::move(item), true});
        m_shown = m_entries.size();
        if (m_ordered)
            std::stable_sort(m_entries.begin(), m_entries.end(),
                             [this](const Entry &a, const Entry &b) { return After(b.item, a.item); });
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index[Key(m_entries[i].item)] = i;
        // A row whose key is listed again shows the record listed now; the
        // others are spare for the next pass.
        for (const UiCtlRowSlot &live : m_live) {
            const size_t i = IndexOf(live.key);
            if (i < m_entries.size() && FrameIsValid(live.row))
                SetRow(live.row, m_entries[i].item);
        }
        Changed();
    }
    // Orders the list (stably) and keeps it ordered from now on.
    void Sort() {
        m_ordered = true;
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [this](const Entry &a, const Entry &b) { return After(b.item, a.item); });
        Changed();
    }
    // Orders the list again when the order changed (the records kept, their
    // order keys moved on); true when it did.
    bool SortAgain() {
        if (std::is_sorted(m_entries.begin(), m_entries.end(),
                           [this](const Entry &a, const Entry &b) { return After(b.item, a.item); }))
            return false;
        Sort();
        return true;
    }
    // Every record changed by fn(Item &), which keeps keys; ordered again.
    template <class Fn>
    void ModifyAll(Fn fn) {
        for (Entry &e : m_entries)
            fn(e.item);
        if (m_ordered)
            SortAgain();
    }

protected:
    // The list's own: a record's key; whether a belongs after b (a strict
    // weak order); a new row showing a record; a row handed to a record; a
    // row kept with its record out of view.
    virtual uint32_t Key(const Item &item) const = 0;
    virtual bool After(const Item &a, const Item &b) const = 0;
    virtual FrameId MakeRow(const Item &item) = 0;
    virtual void SetRow(FrameId row, const Item &item) = 0;
    virtual bool KeepsRow(FrameId) const { return false; }

    // Ordered from the start (records added in place), or from the first Sort.
    void SetOrdered() { m_ordered = true; }

    void Realize() override {
        const FrameId id = ThisFrame();
        FrameRect frame, seen;
        if (!Look(&frame, &seen))
            return;
        const float width = frame.x1 - frame.x0;
        const float h = RowHeight();
        const size_t n = m_entries.size();
        const bool allShown = m_shown == n;
        size_t first = 0, last = 0;  // shown positions
        UiCtlRowsInView(frame, seen, h, m_shown, &first, &last);
        // The records in view by shown position: their indices.
        std::vector<size_t> inView;
        inView.reserve(last - first);
        if (allShown) {
            for (size_t i = first; i < last; ++i)
                inView.push_back(i);
        } else {
            for (size_t i = 0, pos = 0; i < n && pos < last; ++i)
                if (m_entries[i].shown && pos++ >= first)
                    inView.push_back(i);
        }
        // Rows already showing a record in view stay, and so does a row the
        // list keeps with its record wherever it is; the others are spare.
        std::vector<std::pair<size_t, UiCtlRowSlot>> kept;
        std::vector<UiCtlRowSlot> spare;
        std::vector<char> filled(inView.size(), 0);
        for (const UiCtlRowSlot &live : m_live) {
            const size_t i = IndexOf(live.key);
            size_t pos = SIZE_MAX;
            if (i < n && m_entries[i].shown) {
                if (allShown) {
                    pos = i;
                } else {
                    const auto at = std::find(inView.begin(), inView.end(), i);
                    pos = at != inView.end() ? first + size_t(at - inView.begin())
                          : KeepsRow(live.row) ? ShownPosition(i)
                                               : SIZE_MAX;
                }
            }
            if (pos >= first && pos < last)
                filled[pos - first] = 1;
            else if (pos == SIZE_MAX || !KeepsRow(live.row)) {
                spare.push_back(live);
                continue;
            }
            kept.emplace_back(pos, live);
        }
        for (size_t k = 0; k < inView.size(); ++k) {
            if (filled[k])
                continue;
            const Item &item = m_entries[inView[k]].item;
            const uint32_t key = Key(item);
            UiCtlRowSlot live{0, key, std::nanf("")};
            if (!spare.empty()) {
                live.row = spare.back().row;
                if (m_hasSelection && spare.back().key == m_selected)
                    FrameSendMsg(live.row, UI_CTL_ROWS_ROW_MSG_DESELECT, nullptr, nullptr);
                spare.pop_back();
                SetRow(live.row, item);
            } else {
                live.row = MakeRow(item);
                if (!live.row)
                    continue;
            }
            if (m_hasSelection && m_selected == key)
                FrameSendMsg(live.row, UI_CTL_ROWS_ROW_MSG_SELECT, nullptr, nullptr);
            kept.emplace_back(first + k, live);
        }
        for (const UiCtlRowSlot &live : spare)
            FrameDestroy(live.row);
        if (!FrameIsValid(id))
            return;
        if (!kept.empty() && LearnRowHeight(kept.front().second.row, width)) {
            // Placed again at the height learnt.
            m_live.clear();
            for (const auto &k : kept)
                m_live.push_back(k.second);
            Realize();
            return;
        }
        Place(&kept, frame);
    }

private:
    struct Entry {
        Item item;
        bool shown;
    };

    // The index of a listed record (the size when it is not). The map holds
    // where each record was last seen: records shift as others come, go or
    // move, so it is looked for outward from there, which finds a record a
    // few places off at once and costs no reindexing as a list fills.
    size_t IndexOf(uint32_t key) const {
        const size_t n = m_entries.size();
        const auto it = m_index.find(key);
        if (it == m_index.end() || !n)
            return n;
        const size_t hint = std::min(it->second, n - 1);
        for (size_t d = 0; d <= hint || hint + d < n; ++d) {
            if (hint + d < n && Key(m_entries[hint + d].item) == key)
                return it->second = hint + d;
            if (d && d <= hint && Key(m_entries[hint - d].item) == key)
                return it->second = hint - d;
        }
        return n;
    }
    size_t ShownPosition(size_t i) const {
        return size_t(std::count_if(m_entries.begin(), m_entries.begin() + ptrdiff_t(i),
                                    [](const Entry &e) { return e.shown; }));
    }
    // The record at i moves as little as the order needs.
    void Reorder(size_t i) {
        const Item moved = m_entries[i].item;
        const auto it = m_entries.begin() + ptrdiff_t(i);
        if (i + 1 < m_entries.size() && After(moved, m_entries[i + 1].item)) {
            // Later: past every record it must follow.
            auto to = std::find_if(it + 1, m_entries.end(), [&](const Entry &e) { return !After(moved, e.item); });
            std::rotate(it, it + 1, to);
            } else if (i > 0 && After(m_entries[i - 1].item, moved)) {
            // Sooner: before every record that must follow it.
            auto from = it;
            while (from != m_entries.begin() && After((from - 1)->item, moved))
                --from;
            std::rotate(from, it, it + 1);
        }
    }

    std::vector<Entry> m_entries;  // list order, hidden ones included
    mutable std::unordered_map<uint32_t, size_t> m_index;  // key -> where the record was last seen
    size_t m_shown = 0;
    bool m_ordered = false;
};

// The frame procedure of rows class T, which answers UI_CTL_ROWS_MSG_SELF.
template <class T>
int32_t UiCtlRowsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_CTL_ROWS_MSG_SELF) {
        if (out)
            *static_cast<CUiCtlRows **>(out) =
                hdr->param && *hdr->param ? static_cast<CUiCtlRows *>(UiCtlInstancePtr<T>(hdr)) : nullptr;
        return 0;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// The object of a rows frame made with UiCtlRowsProc<T>; null when none.
template <class T = CUiCtlRows>
T *UiCtlRowsGet(FrameId rows) {
    CUiCtlRows *self = nullptr;
    if (rows)
        FrameSendMsg(rows, UI_CTL_ROWS_MSG_SELF, nullptr, &self);
    return static_cast<T *>(self);
}
