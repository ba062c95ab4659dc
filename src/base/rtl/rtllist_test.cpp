#include "base/rtl/rtllist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
    int value;
    TLink link;
};

using NodeList = TList<Node>;

std::vector<int> Values(const NodeList &list) {
    std::vector<int> out;
    for (Node *n = list.Head(); n; n = list.Next(n))
        out.push_back(n->value);
    std::vector<int> back;
    for (Node *n = list.Tail(); n; n = list.Prev(n))
        back.insert(back.begin(), n->value);
    EXPECT_EQ(out, back);
    return out;
}

}  // namespace

TEST(List, LinkTypesWithAndWithoutExisting) {
    NodeList list(LIST_LINK_OFFSET(Node, link));
    Node a{1, {}}, b{2, {}}, c{3, {}}, d{4, {}};
    list.Link(&b, LIST_LINK_AFTER, nullptr);   // no existing: head
    list.Link(&c, LIST_LINK_BEFORE, nullptr);  // no existing: tail
    list.Link(&a, LIST_LINK_BEFORE, &b);
    list.Link(&d, LIST_LINK_AFTER, &c);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
    // Re-linking an element of the same list moves it.
    list.Link(&a, LIST_LINK_AFTER, &d);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 4, 1}));
    // The last link holds the odd terminator mark.
    EXPECT_TRUE(TermCheck(a.link.m_next));
}

TEST(List, UnlinkWithoutTheList) {
    NodeList list(LIST_LINK_OFFSET(Node, link));
    Node a{1, {}}, b{2, {}}, c{3, {}};
    list.LinkTail(&a);
    list.LinkTail(&b);
    list.LinkTail(&c);
    b.link.Unlink();  // head, middle and tail alike
    EXPECT_FALSE(b.link.IsLinked());
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    ListUnlink(&c.link);
    ListUnlink(&a.link);
    EXPECT_TRUE(list.Empty());
    ListUnlink(&a.link);  // a self-linked link is left alone
    EXPECT_FALSE(a.link.IsLinked());
    {
        Node temp{9, {}};
        list.LinkTail(&a);
        list.LinkTail(&temp);
    }  // a dying link leaves its list
    EXPECT_EQ(Values(list), (std::vector<int>{1}));
    list.UnlinkAll();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(a.link.IsLinked());
}

TEST(List, Splice) {
    NodeList src(LIST_LINK_OFFSET(Node, link));
    NodeList dst(LIST_LINK_OFFSET(Node, link));
    Node n[6] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}};
    for (Node &node : n)
        src.LinkTail(&node);
    Node x{10, {}}, y{11, {}};
    dst.LinkTail(&x);
    dst.LinkTail(&y);

    // Strictly between 0 and 4, in before y: 1 2 3 move, keeping order.
    Node *follow = dst.Splice(&src, &n[0], &n[4], LIST_LINK_BEFORE, &y);
    EXPECT_EQ(follow, &n[4]);
    EXPECT_EQ(Values(src), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(Values(dst), (std::vector<int>{10, 1, 2, 3, 11}));

    // An empty range changes neither list.
    follow = dst.Splice(&src, &n[0], &n[4], LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(follow, &n[4]);
    EXPECT_EQ(Values(src), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(Values(dst), (std::vector<int>{10, 1, 2, 3, 11}));

    // From after 4 to the source's end, at the destination's head.
    follow = dst.Splice(&src, &n[4], nullptr, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(follow, nullptr);
    EXPECT_EQ(Values(src), (std::vector<int>{0, 4}));
    EXPECT_EQ(Values(dst), (std::vector<int>{5, 10, 1, 2, 3, 11}));

    // Everything that is left, at the destination's tail; moved elements
    // still unlink without their list.
    dst.Splice(&src, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    EXPECT_TRUE(src.Empty());
    EXPECT_EQ(Values(dst), (std::vector<int>{5, 10, 1, 2, 3, 11, 0, 4}));
    n[0].link.Unlink();
    n[5].link.Unlink();
    EXPECT_EQ(Values(dst), (std::vector<int>{10, 1, 2, 3, 11, 4}));
}

TEST(List, Ring) {
    RingNode a, b, c;
    RingInit(&a);
    RingInit(&b);
    RingInit(&c);
    RingLinkAfter(&b, &a);
    RingLinkAfter(&c, &b);
    int owner = 0;
    RingSetOwner(&a, &owner);
    EXPECT_EQ(c.owner, &owner);
    EXPECT_EQ(c.next, &a);
    RingClear(&b);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(c.prev, &c);
    EXPECT_EQ(a.owner, nullptr);
}

TEST(ListDeath, LinkWithoutOffset) {
    NodeList list;
    Node a{1, {}};
    EXPECT_DEATH(list.LinkTail(&a), "m_linkOffset != LINK_OFFSET_UNINIT");
}
