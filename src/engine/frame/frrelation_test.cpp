/*
 * Tests the tree of frames: child order, depth order, lookup by code and name, walks that outlive
 * a destroyed child, and the stacks of popups and overlays. The helpers read an order back by
 * following relations from the first frame until 0 comes back, so a test compares whole lists of
 * ids. Activation messages pass through a hook on test class 0 into a shared list, which a test
 * clears just before the step it checks. Misuse is covered with death tests, whose statement runs
 * in a child process and leaves the tree of the test itself unchanged.
 */
#include "engine/frame/frapi.h"

#include <functional>

#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

using V = std::vector<std::string>;
using Ids = std::vector<FrameId>;

class FrameRelationTest : public FrameTest {
protected:
    // FrameCreate takes the styles before the code, the reverse of the order here. The frame
    // always gets the procedure of test class 0, so that the hook set in SetUp hears its messages.
    // A parent of 0 puts the frame directly below the root.
    FrameId Make(FrameId parent, int32_t code = 0, uint32_t styles = 0, const char16_t *name = nullptr) {
        return FrameCreate(parent, styles, code, g_frameTestProcs[0], 0, name);
    }
    Ids Order(FrameId parent, uint32_t first, uint32_t next) {
        Ids out;
        // The reference frame is 0 for the first step and the frame just found for each later one.
        // A result of 0 ends the list, so an empty list gives an empty vector.
        for (FrameId f = FrameGetRelation(parent, first, 0); f; f = FrameGetRelation(parent, next, f))
            out.push_back(f);
        return out;
    }
    Ids Depth(FrameId parent) { return Order(parent, FRAME_RELATION_FIRST_DEPTH, FRAME_RELATION_NEXT_DEPTH); }
    Ids Popups() {
        TArray<FrameId> list;
        FrameRelationGetPopups(&list);
        return Ids(list.Ptr(), list.Ptr() + list.Count());
    }
    void SetUp() override {
        FrameTest::SetUp();
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_ACTIVATE)
                activations.push_back(std::to_string(hdr->frameId) + ":" + std::to_string(FrameMsgValue(msg)));
            return FRAME_TEST_PASS;
        };
    }
    // Activation messages as "<frame>:<value>".
    V activations;
};

TEST_F(FrameRelationTest, LayersOrderTheDepthList) {
    const FrameId p = Make(0);
    const FrameId a = Make(p), b = Make(p), c = Make(p);
    // Raising b to layer 1 moves it behind a and c, which stay in layer 0. When a follows into
    // layer 1 it goes to the end of that layer, behind b, while the child order stays a, b, c
    // throughout.
    FrameSetLayer(b, 1);
    EXPECT_EQ(Depth(p), (Ids{a, c, b}));
    FrameSetLayer(a, 1);
    EXPECT_EQ(Depth(p), (Ids{c, b, a}));
    EXPECT_EQ(Order(p, FRAME_RELATION_LAST_DEPTH, FRAME_RELATION_PREV_DEPTH), (Ids{a, b, c}));
    EXPECT_EQ(Order(p, FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD), (Ids{a, b, c}));
    // Starts at -1 so that a query that leaves it alone would fail the check. The step after c in
    // layer 0 leads to b in layer 1, hence 1.
    int32_t layerChanged = -1;
    FrameRelationQuery(FrameLookup(p), FRAME_RELATION_NEXT_DEPTH, FrameLookup(c), &layerChanged);
    EXPECT_EQ(layerChanged, 1);
}

TEST_F(FrameRelationTest, LookupByCodeAndName) {
    const FrameId p = Make(0);
    const FrameId older = Make(p, 7, 0, u"Title");
    // Same code and, apart from case, the same name as the older sibling. The code lookup returns
    // the older frame first and falls to this one once that is gone; the name lookup does not.
    const FrameId newer = Make(p, 7, 0, u"TITLE");
    EXPECT_EQ(FrameGetChild(p, 7), older);
    EXPECT_EQ(FrameGetChild(p, 8), 0u);
    EXPECT_EQ(FrameGetChildByName(p, u"title"), older);
    FrameDestroy(older);
    EXPECT_EQ(FrameGetChild(p, 7), newer);
    EXPECT_EQ(FrameGetChildByName(p, u"Title"), 0u);  // the namesake was never registered
    EXPECT_EQ(FrameGetChild(0, 0), p);
    EXPECT_EQ(FrameGetParent(newer), p);
    EXPECT_EQ(FrameGetParent(root), 0u);
    EXPECT_TRUE(FrameIsAncestor(p, newer));
    // A frame counts as its own ancestor, while frame 0 has none.
    EXPECT_TRUE(FrameIsAncestor(p, p));
    EXPECT_FALSE(FrameIsAncestor(newer, p));
    EXPECT_FALSE(FrameIsAncestor(p, 0));
}

TEST_F(FrameRelationTest, RelationsSkipMarkersAndEndWithNone) {
    const FrameId p = Make(0);
    const FrameId a = Make(p), b = Make(p);
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_NEXT_CHILD, b), 0u);
    FrameRelation marker;
    Frame *parent = FrameLookup(p);
    // The marker sits behind b as a bare link with no frame of its own, so the last child must
    // still come back as b.
    parent->relation.m_childList.LinkTail(&marker);  // a walk in progress
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_LAST_CHILD, 0), b);
    // The marker is a local object, so it has to leave the list before the next walk counts the
    // children.
    marker.childLink.Unlink();

    // The marker walk keeps its place while the child it stands on dies.
    Ids seen;
    FrameRelation walker;
    while (Frame *child = FrameRelationWalk(parent, &walker, FRAME_RELATION_FIRST_CHILD)) {
        seen.push_back(child->msg.frameId);
        if (child->msg.frameId == a) {
            // Destroys the child the walk stands on and then adds one at the end. The walk
            // therefore sees a, b and the new child, three in all.
            FrameDestroy(a);
            Make(p);  // created during the walk: visited too, it comes last
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], b);
    EXPECT_DEATH(FrameGetRelation(p, 9, 0), "No valid case for switch variable 'relation'");
    // A step to the next child needs a frame to step from, so a reference of 0 is fatal here,
    // although the first and last relations accept it.
    EXPECT_DEATH(FrameGetRelation(p, FRAME_RELATION_NEXT_CHILD, 0), "node");
}

TEST_F(FrameRelationTest, ChildOrderMoves) {
    const FrameId p = Make(0);
    const FrameId a = Make(p), b = Make(p), c = Make(p);
    // With a sibling of 0 the order works on the whole list: AFTER puts the child first, and
    // BEFORE puts it last.
    FrameSetChildOrder(c, FRAME_ORDER_AFTER, 0);
    EXPECT_EQ(Order(p, FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD), (Ids{c, a, b}));
    FrameSetChildOrder(c, FRAME_ORDER_BEFORE, 0);
    EXPECT_EQ(Order(p, FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD), (Ids{a, b, c}));
    FrameSetChildOrder(a, FRAME_ORDER_AFTER, b);
    EXPECT_EQ(Order(p, FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD), (Ids{b, a, c}));
    FrameSetChildOrder(a, FRAME_ORDER_BEFORE, b);
    EXPECT_EQ(Order(p, FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD), (Ids{a, b, c}));
    // The new frame hangs below the root and not below p, so it is no sibling of a and the
    // assertion fires.
    EXPECT_DEATH(FrameSetChildOrder(a, 0, Make(0)), "sibling->relation.GetParent\\(\\) == parent");
}

// The stamp moves with what a copy of the child order would miss, and with
// nothing else.
TEST_F(FrameRelationTest, ChildOrderStampChangesWhenChildrenComeGoOrMove) {
    const FrameId p = Make(0);
    const FrameId a = Make(p), b = Make(p);
    const FrameId grandchild = Make(a);
    struct Case {
        const char *why;
        std::function<void()> change;
        bool moves;
    };
    // The cases run in order on one tree and build on each other. Frame a is destroyed last
    // because the move, the grandchild and the layer cases still need it.
    const Case cases[] = {
        {"a child made", [&] { Make(p); }, true},
        {"a child moved", [&] { FrameSetChildOrder(b, FRAME_ORDER_BEFORE, a); }, true},
        {"a grandchild made", [&] { Make(a); }, false},
        {"a layer set", [&] { FrameSetLayer(a, 2); }, false},
        {"a walk over the children",
         [&] {
             FrameRelation walker;
             while (FrameRelationWalk(FrameLookup(p), &walker, FRAME_RELATION_FIRST_CHILD)) {
             }
         },
         false},
        {"a grandchild destroyed", [&] { FrameDestroy(grandchild); }, false},
        {"a child destroyed", [&] { FrameDestroy(a); }, true},
    };
    for (const Case &c : cases) {
        // Read again for each case, so that a change made by an earlier one does not count towards
        // this one.
        const uint32_t before = FrameGetChildOrderStamp(p);
        c.change();
        EXPECT_EQ(FrameGetChildOrderStamp(p) != before, c.moves) << c.why;
    }
}

TEST_F(FrameRelationTest, PopupsStackAndActivate) {
    const FrameId a = Make(0, 0, FRAME_STYLE_POPUP);
    const FrameId b = Make(0, 0, FRAME_STYLE_POPUP);
    const FrameId c = Make(0, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (Ids{a, b, c}));
    const FrameId inA = Make(a);
    // Drops whatever creating the popups and the child sent, leaving just the messages of the
    // activation below.
    activations.clear();
    // Activating a frame inside a popup raises the popup that holds it. The old top c hears 0
    // before a hears 1.
    FrameActivate(inA);
    EXPECT_EQ(Popups(), (Ids{b, c, a}));
    EXPECT_EQ(activations, (V{std::to_string(c) + ":0", std::to_string(a) + ":1"}));

    // Outside any popup: the top popup is only deactivated.
    const FrameId plain = Make(0);
    activations.clear();
    FrameActivate(plain);
    EXPECT_EQ(activations, (V{std::to_string(a) + ":0"}));

    // Destroying the top popup activates the one below it.
    activations.clear();
    FrameDestroy(a);
    EXPECT_EQ(Popups(), (Ids{b, c}));
    EXPECT_EQ(activations, (V{std::to_string(a) + ":0", std::to_string(c) + ":1"}));
    EXPECT_DEATH(Make(0, 0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY), "both a popup and an overlay");
}

TEST_F(FrameRelationTest, TooltipStaysOnTop) {
    const FrameId a = Make(0, 0, FRAME_STYLE_POPUP);
    // A popup with code -1 keeps the last place in the list: b, made later, goes below it, and so
    // does a when it is activated.
    const FrameId tip = Make(0, -1, FRAME_STYLE_POPUP);
    const FrameId b = Make(0, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (Ids{a, b, tip}));
    FrameActivate(a);
    EXPECT_EQ(Popups(), (Ids{b, a, tip}));
    const FrameId overlay = Make(0, 0, FRAME_STYLE_OVERLAY);
    TArray<FrameId> overlays;
    FrameRelationGetOverlays(&overlays);
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(overlays.Count(), 1u);
    EXPECT_EQ(overlays[0], overlay);
}

}  // namespace
