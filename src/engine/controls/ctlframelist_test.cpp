#include "engine/controls/ctlframelist.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

// Items are boxes whose user data is their sort value.
int32_t ByValue(FrameId a, FrameId b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

uint32_t s_sortCalls = 0;
int32_t CountedByValue(FrameId a, FrameId b) {
    ++s_sortCalls;
    return ByValue(a, b);
}

class CtlFrameListTest : public CtlTest {
protected:
    FrameId List(FrameProc proc, uint32_t styles) { return Make(proc, styles, {0, 0, 100, 200}); }
    FrameId Add(FrameId list, int32_t code, float height, int32_t value = 0) {
        // The value must be known before the list places the item.
        s_nextValue = value;
        const FrameId item = CtlFrameListAddItem(list, 0, code, ValueBoxProc, 0);
        FrameTestGetBox(item).preferred = {40, height};
        return item;
    }
    static std::vector<int32_t> Order(FrameId list) {
        std::vector<int32_t> codes;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            codes.push_back(FrameGetChildCode(at));
        return codes;
    }
    static int32_t ValueBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            FrameSetUserData(hdr->frameId, s_nextValue);
        if (hdr->msgId == 70 || hdr->msgId == 71)
            s_itemMsgs.push_back(std::to_string(FrameGetChildCode(hdr->frameId)) + ":" + std::to_string(hdr->msgId));
        return FrameTestBoxProc(hdr, msg, out);
    }
    void SetUp() override {
        CtlTest::SetUp();
        s_itemMsgs.clear();
    }
    static inline int32_t s_nextValue = 0;
    static inline std::vector<std::string> s_itemMsgs;
};

TEST_F(CtlFrameListTest, SortFunctionKeepsItemsAscendingHoweverTheyArrive) {
    const FrameId list = List(CtlFrameListProc, 0);
    CtlFrameListSetSortFunc(list, ByValue);
    for (int32_t v : {50, 40, 30, 20, 10})
        Add(list, v, 10, v);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{10, 20, 30, 40, 50}));
    for (int32_t v : {35, 5, 60, 20})
        Add(list, v + 1, 10, v);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{6, 10, 20, 21, 30, 36, 40, 50, 61}));

    // Unsorted items are sorted, stably, when the function is set.
    const FrameId other = List(CtlFrameListProc, 0);
    const int32_t values[] = {3, 1, 2, 1, 3};
    for (int32_t i = 0; i < 5; ++i)
        Add(other, i + 1, 10, values[i]);
    CtlFrameListSetSortFunc(other, ByValue);
    EXPECT_EQ(Order(other), (std::vector<int32_t>{2, 4, 3, 1, 5}));
    // Re-placing one item after its value changed.
    FrameSetUserData(CtlFrameListGetItemFrameId(other, 2), 9);
    CtlSendMsg81Arg(other, 2);
    EXPECT_EQ(Order(other), (std::vector<int32_t>{4, 3, 1, 5, 2}));
    CtlFrameListMoveItem(other, 2, CTL_FRAMELIST_FIRST, 0);
    CtlFrameListMoveItem(other, 5, CTL_FRAMELIST_BEFORE, 3);
    EXPECT_EQ(Order(other), (std::vector<int32_t>{2, 4, 5, 3, 1}));
}

// Where the list places an item: after its equals, before the first item
// when not after it.
void ModelPlace(std::vector<std::pair<int32_t, int32_t>> &model, int32_t value, int32_t code) {
    auto at = model.begin();
    if (!model.empty() && value > model.front().first)
        at = std::upper_bound(model.begin(), model.end(), value,
                              [](int32_t v, const std::pair<int32_t, int32_t> &e) { return v < e.first; });
    model.insert(at, {value, code});
}

// A long list filled in scrambled order with ties lands as the walk from the
// end would place it (after its equals; before the first item when not after
// it), with the sort function asked O(n log n) times, not O(n^2).
TEST_F(CtlFrameListTest, ManyItemsFindTheirPlaceByHalving) {
    const FrameId list = List(CtlFrameListProc, 0);
    CtlFrameListSetSortFunc(list, CountedByValue);
    constexpr int32_t ITEMS = 300;
    std::vector<std::pair<int32_t, int32_t>> model;  // value, code
    s_sortCalls = 0;
    for (int32_t i = 0; i < ITEMS; ++i) {
        const int32_t value = int32_t(((uint32_t(i) * 2654435761u) >> 20) % 50);
        Add(list, i + 1, 1, value);
        ModelPlace(model, value, i + 1);
    }
    std::vector<int32_t> expected;
    for (const auto &e : model)
        expected.push_back(e.second);
    EXPECT_EQ(Order(list), expected);
    EXPECT_LT(s_sortCalls, uint32_t(ITEMS) * 14);
}

// The list keeps its own copy of the order to place new items without a
// walk; children that come, go or move behind its back between inserts must
// not mislead it. The changes here keep the list sorted, so each new item
// still lands where the walk would place it.
TEST_F(CtlFrameListTest, ItemsAddedAfterChangesBehindTheListsBackStillFindTheirPlace) {
    const FrameId list = List(CtlFrameListProc, 0);
    CtlFrameListSetSortFunc(list, ByValue);
    std::vector<std::pair<int32_t, int32_t>> model;  // value, code, in list order
    auto item = [&](size_t i) { return CtlFrameListGetItemFrameId(list, model[i].second); };
    // Two neighbours of equal value, swapped by `swap`.
    auto swapEquals = [&](const std::function<void(size_t)> &swap) {
        for (size_t i = 0; i + 1 < model.size(); ++i)
            if (model[i].first == model[i + 1].first) {
                swap(i);
                std::swap(model[i], model[i + 1]);
                return;
            }
    };
    int32_t direct = 1000;
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"an item destroyed", [&] {
             FrameDestroy(item(model.size() / 2));
             model.erase(model.begin() + ptrdiff_t(model.size() / 2));
         }},
        {"a frame made in the list and moved first", [&] {
             s_nextValue = -1;
             const FrameId f = FrameCreate(list, 0, ++direct, ValueBoxProc, 0, nullptr);
             FrameSetChildOrder(f, FRAME_ORDER_AFTER, 0);
             model.insert(model.begin(), {-1, direct});
         }},
        {"equals moved through the list",
         [&] { swapEquals([&](size_t i) { CtlFrameListMoveItem(list, model[i].second, CTL_FRAMELIST_AFTER,
                                                               model[i + 1].second); }); }},
        {"equals moved behind its back",
         [&] { swapEquals([&](size_t i) { FrameSetChildOrder(item(i), FRAME_ORDER_AFTER, item(i + 1)); }); }},
    };
    for (int32_t i = 0; i < 200; ++i) {
        const int32_t value = int32_t(((uint32_t(i) * 2654435761u) >> 20) % 40);
        Add(list, i + 1, 1, value);
        ModelPlace(model, value, i + 1);
        if (i % 5 == 4) {
            const auto &change = changes[size_t(i / 5) % changes.size()];
            change.second();
            std::vector<int32_t> expected;
            for (const auto &e : model)
                expected.push_back(e.second);
            ASSERT_EQ(Order(list), expected) << "after " << change.first << " at item " << i + 1;
        }
    }
    std::vector<int32_t> expected;
    for (const auto &e : model)
        expected.push_back(e.second);
    EXPECT_EQ(Order(list), expected);
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesKeepRoomOnlyWithTheStyle) {
    for (uint32_t styles : {0u, CTL_FRAMELIST_STYLE_KEEP_HIDDEN}) {
        const FrameId list = List(CtlFrameListProc, styles);
        Add(list, 1, 30);
        Add(list, 2, 20);
        Add(list, 3, 10);
        CtlFrameListShowItem(list, 2, 0);
        Update();
        const bool keep = styles != 0;
        EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
        const FrameRect third = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 3));
        EXPECT_FLOAT_EQ(third.y1, keep ? 150 : 170) << styles;
        EXPECT_FLOAT_EQ(third.x1 - third.x0, 100);  // as wide as the list
        const FrameSize size = FrameGetPreferredSize(list, 300, 1000);
        EXPECT_FLOAT_EQ(size.h, keep ? 60 : 40) << styles;
        EXPECT_FLOAT_EQ(size.w, 300);
        FrameId shown = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, 1, &shown, nullptr);
        EXPECT_EQ(FrameGetChildCode(shown), 3);
        int32_t code = -1;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, 1, nullptr, &code);
        EXPECT_EQ(code, 2);
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, 3, nullptr, &code);
        EXPECT_EQ(code, 0);
        FrameDestroy(list);
    }
    const FrameId widest = List(CtlFrameListProc, CTL_FRAMELIST_STYLE_WIDEST_ITEM);
    Add(widest, 1, 10);
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(widest, 300, 1000).w, 40);
    CtlSendMsg70(widest);
    EXPECT_TRUE(CtlFrameListIsEmpty(widest));
}

TEST_F(CtlFrameListTest, ItemNotificationsAreRaisedWithTheirRecord) {
    const FrameId list = List(CtlFrameListProc, 0);
    const FrameId item = Add(list, 4, 10);
    // The record lives only during the notification: the parent reads it then.
    FrameMsgNotify seen{};
    FrameTestGetClass(0).hook = [&seen, this](const FrameMsgHdr *hdr, const void *msg, void *) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent && n->notifyCode == 6)
            seen = *reinterpret_cast<const FrameMsgNotify *>(n->param1);
        return FRAME_TEST_PASS;
    };
    FrameNotifyParent(item, 12, 34, 56);
    EXPECT_EQ(seen.childId, item);
    EXPECT_EQ(seen.childCode, 4);
    EXPECT_EQ(seen.notifyCode, 12);
    EXPECT_EQ(seen.param1, 34);
    EXPECT_EQ(seen.param2, 56);
}

TEST_F(CtlFrameListTest, SelectionFollowsAddsRemovalsAndClicks) {
    const FrameId list = List(CtlFrameListSelectProc, CTL_FRAMELIST_STYLE_SELECT_FIRST | CTL_FRAMELIST_STYLE_SELECTION_MOVES);
    Add(list, 1, 10);
    Add(list, 2, 10);
    const FrameId third = Add(list, 3, 10);
    int32_t code = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 1);  // only the first item added
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{8}));
    CtlFrameListSelectItem(list, 1);
    EXPECT_TRUE(notices.empty());
    FrameNotifyParent(third, 7, 0, 0);  // the item asks to be selected
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(s_itemMsgs, (std::vector<std::string>{"1:71", "1:70", "3:71"}));
    CtlSendMsg72Arg(list, 3);  // the last: the previous one takes over
    CtlFrameListGetSelection(list, &code);
    EXPECT_EQ(code, 2);
    CtlFrameListSelectItem(list, 1);
    CtlSendMsg72Arg(list, 1);  // the next one takes over
    CtlFrameListGetSelection(list, &code);
    EXPECT_EQ(code, 2);
    notices.clear();
    CtlSendMsg72Arg(list, 2);  // the only one: cleared
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7}));

    const FrameId plain = List(CtlFrameListSelectProc, 0);
    Add(plain, 1, 10);
    Add(plain, 2, 10);
    EXPECT_FALSE(CtlFrameListGetSelection(plain, nullptr));
    CtlFrameListSelectItem(plain, 1);
    CtlFrameListShowItem(plain, 1, 0);  // hiding without the moving style clears
    EXPECT_FALSE(CtlFrameListGetSelection(plain, nullptr));
    EXPECT_DEATH(CtlFrameListSelectItem(plain, 1), "FrameIsShown");
}

}  // namespace
