#include "ui/controls/uictlrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"

namespace {

TEST(UiCtlRowsInView, RowsTheSeenPartOfTheFrameShows) {
    struct Case {
        const char *why;
        FrameRect frame, seen;
        float h;
        size_t count, first, last;
    };
    const Case cases[] = {
        {"top half seen", {0, 0, 100, 200}, {0, 100, 100, 200}, 10, 20, 0, 10},
        {"bottom half seen", {0, 0, 100, 200}, {0, 0, 100, 100}, 10, 20, 10, 20},
        {"a row partly seen counts", {0, 0, 100, 200}, {0, 95, 100, 200}, 10, 20, 0, 11},
        {"scrolled half a row", {0, 0, 100, 200}, {0, 85, 100, 195}, 10, 20, 0, 12},
        {"fewer rows than room", {0, 0, 100, 200}, {0, 100, 100, 200}, 10, 3, 0, 3},
        {"no rows", {0, 0, 100, 200}, {0, 0, 100, 200}, 10, 0, 0, 0},
        {"no row height", {0, 0, 100, 200}, {0, 0, 100, 200}, 0, 20, 0, 0},
        {"frame without width", {0, 0, 0, 200}, {0, 0, 100, 200}, 10, 20, 0, 0},
        {"nothing seen", {0, 0, 100, 200}, {0, 50, 100, 50}, 10, 20, 0, 0},
        {"seen beside the frame", {0, 0, 100, 200}, {100, 0, 200, 200}, 10, 20, 0, 0},
        {"frame above the view", {0, 200, 100, 400}, {0, 0, 100, 100}, 10, 20, 20, 20},
        {"frame below the view", {0, -300, 100, -100}, {0, 0, 100, 100}, 10, 20, 0, 0},
    };
    for (const Case &c : cases) {
        size_t first = 99, last = 99;
        UiCtlRowsInView(c.frame, c.seen, c.h, c.count, &first, &last);
        EXPECT_EQ(first, c.first) << c.why;
        EXPECT_EQ(last, c.last) << c.why;
    }
}

std::vector<FrameId> Children(FrameId parent) {
    std::vector<FrameId> rows;
    for (FrameId r = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, r))
        rows.push_back(r);
    return rows;
}

class UiCtlRowsPlaceTest : public CtlTest {};

TEST_F(UiCtlRowsPlaceTest, RowsComeInListOrderAndMoveOnlyWhenTheirPlaceOrWidthChanged) {
    const float nan = std::nanf("");
    struct Case {
        const char *why;
        float y[3];  // where each row was placed before
        bool widthChanged;
        bool moved[3];
    };
    const Case cases[] = {
        {"new rows are placed", {nan, nan, nan}, false, {true, true, true}},
        {"rows in place stay", {70, 60, 50}, false, {false, false, false}},
        {"a row elsewhere moves", {70, 0, 50}, false, {false, true, false}},
        {"a new width places all", {70, 60, 50}, true, {true, true, true}},
    };
    for (const Case &c : cases) {
        const FrameId parent = Make(FrameDefProc, 0, {0, 0, 100, 100});
        // Made in reverse list order, each at a mark rectangle.
        FrameId rows[3];
        for (int k = 2; k >= 0; --k) {
            rows[k] = FrameCreate(parent, 0, k, FrameDefProc, 0, nullptr);
            FrameSetRect(rows[k], {1, 1}, {1, 1});
        }
        std::vector<std::pair<size_t, UiCtlRowSlot>> kept;
        for (size_t k : {2u, 0u, 1u})
            kept.emplace_back(k + 2, UiCtlRowSlot{rows[k], uint32_t(k), c.y[k]});
        const std::vector<UiCtlRowSlot> live = UiCtlRowsPlace(parent, &kept, 100, 10, 80, c.widthChanged);
        Update();
        ASSERT_EQ(live.size(), 3u) << c.why;
        EXPECT_EQ(Children(parent), (std::vector<FrameId>{rows[0], rows[1], rows[2]})) << c.why;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(live[k].row, rows[k]) << c.why;
            const float y = 100 - float(k + 3) * 10;
            EXPECT_EQ(live[k].y, y) << c.why;
            const FrameRect at = FrameGetFrameRect(rows[k]);
            if (c.moved[k]) {
                EXPECT_EQ(at.y0, y) << c.why << " row " << k;
                EXPECT_EQ(at.x1 - at.x0, 80) << c.why << " row " << k;
            } else {
                EXPECT_EQ(at.y0, 1) << c.why << " row " << k;
            }
        }
        FrameDestroy(parent);
    }
}

// ------------------------------------------------------------ a list

constexpr int32_t NOTIFY_SELECT = 7;
constexpr int32_t NOTIFY_OTHER = FRAME_NOTIFY_EX + 3;
float s_rowHeight = 10;   // what the next list is made with
bool s_measured = false;
float s_learnt = 10;      // the measured lists' height, guessed at first
float s_measuresAs = 12;  // a row's preferred height

struct Item {
    uint32_t key;
    uint32_t order;
};

// A row shows its record's key in its user data and keeps what it heard.
std::map<FrameId, bool> s_selected;
int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_CTL_ROWS_ROW_MSG_SELECT:
    case UI_CTL_ROWS_ROW_MSG_DESELECT:
        s_selected[hdr->frameId] = hdr->msgId == UI_CTL_ROWS_ROW_MSG_SELECT;
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        m->size[1] = s_measuresAs;
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// The view keeps the notifications the list gives it.
std::vector<std::pair<int32_t, intptr_t>> s_heard;
int32_t s_item = 0;  // the key the last item notification named
int32_t ViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        s_heard.emplace_back(n->notifyCode, n->param1);
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM)
            s_item = reinterpret_cast<const FrameMsgNotify *>(n->param1)->childCode;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class CTestRows : public CUiCtlRowsOf<Item> {
public:
    CTestRows() : CUiCtlRowsOf<Item>(~0u, NOTIFY_SELECT, s_rowHeight, s_measured ? &s_learnt : nullptr) {
        SetOrdered();
    }
    std::set<uint32_t> keep;  // rows kept with their records out of view
    int made = 0;

protected:
    uint32_t Key(const Item &item) const override { return item.key; }
    bool After(const Item &a, const Item &b) const override { return a.order > b.order; }
    FrameId MakeRow(const Item &item) override {
        ++made;
        const FrameId row = FrameCreate(ThisFrame(), 0, made, RowProc, 0, nullptr);
        FrameSetUserData(row, int32_t(item.key));
        return row;
    }
    void SetRow(FrameId row, const Item &item) override { FrameSetUserData(row, int32_t(item.key)); }
    bool KeepsRow(FrameId row) const override { return keep.count(uint32_t(FrameGetUserData(row))) != 0; }
};

// A list of COUNT records (key k at order k) in a clipping view ROOM high.
class UiCtlRowsTest : public CtlTest {
protected:
    static constexpr uint32_t COUNT = 50;
    static constexpr float ROOM = 100, WIDTH = 200;

    void SetUp() override {
        CtlTest::SetUp();
        s_selected.clear();
        s_heard.clear();
    }
    void TearDown() override {
        s_rowHeight = 10;
        s_measured = false;
        s_learnt = 10;
        CtlTest::TearDown();
    }
    void Open(uint32_t hideEvery = 0) {
        view = Make(ViewProc, FRAME_STYLE_CLIP_CHILDREN, {0, 0, WIDTH, ROOM});
        rows = FrameCreate(view, 0, 1, UiCtlRowsProc<CTestRows>, 0, nullptr);
        list = UiCtlRowsGet<CTestRows>(rows);
        ASSERT_TRUE(list);
        for (uint32_t k = 1; k <= COUNT; ++k)
            list->Insert({k, k}, !(hideEvery && k % hideEvery == 0));
        ScrollTo(0);
    }
    // The list as tall as it measures, `by` scrolled down from its top.
    void ScrollTo(float by) {
        const float h = FrameGetPreferredSize(rows, WIDTH, 1e6f).h;
        FrameSetRect(rows, {0, ROOM - h + by}, {WIDTH, h});
        Update();
    }
    // Keys the rows show, in child order.
    std::vector<uint32_t> Keys() const {
        std::vector<uint32_t> keys;
        for (FrameId r : Children(rows))
            keys.push_back(uint32_t(FrameGetUserData(r)));
        return keys;
    }
    // The shown keys from shown position first to last.
    std::vector<uint32_t> Expected(size_t first, size_t last) const {
        const std::vector<uint32_t> shown = list->ShownKeys();
        last = std::min(last, shown.size());
        return std::vector<uint32_t>(shown.begin() + long(first), shown.begin() + long(last));
    }
    FrameId view = 0, rows = 0;
    CTestRows *list = nullptr;
};

TEST_F(UiCtlRowsTest, RowsExistForTheShownRecordsInViewAndAreHandedOnWhileScrolling) {
    struct Case {
        const char *why;
        bool measured;
        uint32_t hideEvery;
        float h;  // the row height the list ends with
    };
    const Case cases[] = {
        {"fixed height, all shown", false, 0, 10},
        {"fixed height, every third hidden", false, 3, 10},
        {"height measured from the first row", true, 0, 12},
        {"measured, every fourth hidden", true, 4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        s_measured = c.measured;
        Open(c.hideEvery);
        const size_t shown = list->ShownCount();
        EXPECT_FLOAT_EQ(FrameGetPreferredSize(rows, WIDTH, 1e6f).h, float(shown) * c.h);
        const size_t room = size_t(std::ceil(ROOM / c.h));
        EXPECT_EQ(Keys(), Expected(0, room));
        const int made = list->made;
        EXPECT_LE(made, int(room) + 1);  // a screenful, not the list
        std::vector<FrameId> before = Children(rows);
        for (const float by : {3.5f * c.h, 20 * c.h, float(shown) * c.h - ROOM, 0.0f}) {
            ScrollTo(by);
            const size_t first = size_t(by / c.h);
            EXPECT_EQ(Keys(), Expected(first, size_t(std::ceil((by + ROOM) / c.h)))) << "at " << by;
            // Rows placed one under the other from the list's top.
            const FrameRect whole = FrameGetFrameRect(rows);
            const std::vector<FrameId> now = Children(rows);
            for (size_t k = 0; k < now.size(); ++k)
                EXPECT_FLOAT_EQ(FrameGetFrameRect(now[k]).y1, whole.y1 - float(first + k) * c.h);
        }
        EXPECT_LE(list->made, made + 1) << "rows made while scrolling";
        FrameDestroy(view);
    }
}

// A list filled again at once: ordered stably, the selection cleared, and
// the rows in view kept and handed to what is listed now, a row whose key is
// listed again showing the new record.
TEST_F(UiCtlRowsTest, ResetListsTheNewRecordsInOrderWithTheRowsInViewHandedOn) {
    Open();
    list->Select(2);
    s_heard.clear();
    const std::vector<FrameId> before = Children(rows);
    const int made = list->made;
    // Key 2 comes back at another place; ties keep the order given.
    std::vector<Item> items;
    for (uint32_t k = 100; k < 130; ++k)
        items.push_back({k, 130 - k});
    items.push_back({2, 5});
    items.push_back({3, 5});
    list->Reset(items);
    uint32_t key = 0;
    EXPECT_FALSE(list->Selected(&key));
    std::vector<std::pair<int32_t, intptr_t>> selection;
    for (const auto &h : s_heard)
        if (h.first == CTL_FRAMELIST_NOTIFY_CLEARED || h.first == CTL_FRAMELIST_NOTIFY_SELECTED)
            selection.push_back(h);
    EXPECT_EQ(selection, (std::vector<std::pair<int32_t, intptr_t>>{{CTL_FRAMELIST_NOTIFY_CLEARED, 2}}));
    EXPECT_FALSE(s_selected[before[1]]);  // told before it was handed on
    EXPECT_EQ(list->ShownCount(), items.size());
    const std::vector<uint32_t> keys = list->ShownKeys();
    ASSERT_GE(keys.size(), 7u);
    EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.begin() + 7),
              (std::vector<uint32_t>{129, 128, 127, 126, 125, 2, 3}));
    Update();
    EXPECT_EQ(Keys(), Expected(0, size_t(ROOM / s_rowHeight)));
    EXPECT_EQ(list->made, made);  // the rows in view were enough
    for (const FrameId row : Children(rows))
        EXPECT_NE(std::find(before.begin(), before.end(), row), before.end());
}

TEST_F(UiCtlRowsTest, TheSelectionFollowsItsRecordAcrossRowsAndGoesWithIt) {
    Open();
    const FrameId second = Children(rows)[1];
    FrameNotifyParent(second, NOTIFY_SELECT, 0, 0);  // a row asks
    EXPECT_TRUE(s_selected[second]);
    uint32_t key = 0;
    EXPECT_TRUE(list->Selected(&key));
    EXPECT_EQ(key, 2u);
    // Another notification reaches the parent with the record's key.
    s_item = 0;
    FrameNotifyParent(Children(rows)[4], NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(s_item, 5);

    ScrollTo(300);  // the row goes to another record, unselected
    EXPECT_EQ(list->RowOf(2), 0u);
    for (FrameId r : Children(rows))
        EXPECT_FALSE(s_selected[r]) << FrameGetUserData(r);
    ScrollTo(0);
    EXPECT_TRUE(s_selected[list->RowOf(2)]);
    // A hidden record cannot be selected, and hiding the selected one
    // clears the selection.
    list->SetShown(3, false);
    list->Select(3);
    EXPECT_FALSE(list->Selected(&key));
    list->Select(2);
    list->SetShown(2, false);
    EXPECT_FALSE(list->Selected(&key));
    list->SetShown(2, true);
    list->Select(2);
    bool shown = false;
    Item removed{};
    EXPECT_TRUE(list->Remove(2, &removed, &shown));
    EXPECT_EQ(removed.order, 2u);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(list->Selected(&key));
    EXPECT_FALSE(list->Has(2));
    EXPECT_FALSE(list->Remove(2, nullptr, &shown));

    std::vector<std::pair<int32_t, intptr_t>> selections;
    for (const auto &n : s_heard)
        if (n.first == CTL_FRAMELIST_NOTIFY_SELECTED || n.first == CTL_FRAMELIST_NOTIFY_CLEARED)
            selections.push_back(n);
    const std::pair<int32_t, intptr_t> on{CTL_FRAMELIST_NOTIFY_SELECTED, 2}, off{CTL_FRAMELIST_NOTIFY_CLEARED, 2};
    EXPECT_EQ(selections, (std::vector<std::pair<int32_t, intptr_t>>{on, off, on, off, on, off}));
    EXPECT_EQ(std::count_if(s_heard.begin(), s_heard.end(),
                            [](const auto &n) { return n.first == CTL_FRAMELIST_NOTIFY_ITEM; }),
              1);
}

TEST_F(UiCtlRowsTest, ARecordMovingOrRemovedReordersTheRowsAtTheNextLayout) {
    Open();
    const std::vector<uint32_t> top = Keys();
    ASSERT_EQ(top.front(), 1u);
    // The first record moves to the end: the rest move up, one row comes in.
    EXPECT_TRUE(list->Modify(1, [](Item &i) { i.order = 1000; }));
    Update();
    EXPECT_EQ(Keys(), Expected(0, top.size()));
    EXPECT_EQ(Keys().front(), 2u);
    // And back to the top; a record removed takes its row with it.
    list->Modify(1, [](Item &i) { i.order = 0; });
    const FrameId row5 = list->RowOf(5);
    ASSERT_TRUE(row5);
    bool shown = false;
    list->Remove(5, nullptr, &shown);
    EXPECT_FALSE(FrameIsValid(row5));
    Update();
    EXPECT_EQ(Keys(), Expected(0, top.size()));
    EXPECT_EQ(Keys().front(), 1u);
    EXPECT_EQ(list->Find(5), nullptr);
    EXPECT_EQ(list->Find(6)->order, 6u);
    // Records added after the list was laid out find their place.
    list->Insert({100, 3}, true);
    Update();
    EXPECT_EQ(list->ShownKeys()[2], 3u);
    EXPECT_EQ(list->ShownKeys()[3], 100u);
    EXPECT_EQ(Keys()[3], 100u);
    // Every record is found wherever the others' coming, going and moving
    // shifted it.
    for (uint32_t k = 200; k < 240; ++k)
        list->Insert({k, k % 7}, true);
    list->Modify(30, [](Item &i) { i.order = 0; });
    list->Remove(4, nullptr, &shown);
    for (uint32_t k : list->ShownKeys()) {
        const Item *found = list->Find(k);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->key, k);
    }
    EXPECT_EQ(list->Find(4), nullptr);
}

TEST_F(UiCtlRowsTest, ARowTheListKeepsStaysWithItsRecordOutOfView) {
    Open(5);
    list->keep.insert(2);
    const FrameId kept = list->RowOf(2);
    ASSERT_TRUE(kept);
    ScrollTo(300);
    EXPECT_EQ(list->RowOf(2), kept);
    EXPECT_EQ(Children(rows).front(), kept);  // still first in list order
    const FrameRect whole = FrameGetFrameRect(rows);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(kept).y1, whole.y1 - 10);  // at its own place
    list->keep.clear();
    ScrollTo(310);
    EXPECT_EQ(list->RowOf(2), 0u);
}

// The view shrinking and growing at its bottom around a list that stays in
// place tells the list nothing: the next render fits the rows to the room.
TEST_F(UiCtlRowsTest, ARenderFitsTheRowsToAViewResizedAroundTheList) {
    Open();
    const std::vector<uint32_t> full = Keys();
    const FrameMsgUpdate render{1.0f / 60, 1.0f / 60, 0};
    const auto resize = [&](float bottom) {
        FrameSetRect(view, {0, bottom}, {WIDTH, ROOM - bottom});
        const float h = FrameGetPreferredSize(rows, WIDTH, 1e6f).h;
        FrameSetRect(rows, {0, ROOM - bottom - h}, {WIDTH, h});
        Update();
        FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &render, nullptr);
        Update();
    };
    resize(60);  // room for four rows
    EXPECT_EQ(Keys(), Expected(0, 4));
    resize(0);
    EXPECT_EQ(Keys(), full);
}

TEST_F(UiCtlRowsTest, TheObjectIsFoundOnlyWhileItsFrameLives) {
    Open();
    EXPECT_EQ(UiCtlRowsGet(FrameGetChild(view, 1)), static_cast<CUiCtlRows *>(list));
    FrameDestroy(rows);
    EXPECT_EQ(UiCtlRowsGet(FrameGetChild(view, 1)), nullptr);
}

}  // namespace
