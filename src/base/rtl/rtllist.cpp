/*
 * Implements circular intrusive lists closed by a terminator link inside the list object. m_prev
 * leads to a link but m_next to an element, so going forward adds the link offset and going back
 * to an element subtracts it. The end is an odd mark on which the same arithmetic lands on the
 * terminator, which is why unlinking needs no list. Elements are neither allocated nor freed here.
 * The RingNode functions are a separate, simpler circle of plain node pointers.
 */
#include "base/rtl/rtllist.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

inline uintptr_t Addr(const void *p) {
    return reinterpret_cast<uintptr_t>(p);
}

inline TLink *LinkOf(const TListBase *list, const void *node) {
    ASSERT(!TermCheck(Addr(node)));
    auto *link = reinterpret_cast<TLink *>(Addr(node) + list->m_linkOffset);
    ASSERT(!(Addr(link) & 3));
    return link;
}

// The link after link: the next element with the mark bit cleared plus the
// offset, which lands on the terminator after the last element.
inline TLink *NextLink(size_t linkOffset, const TLink *link) {
    return reinterpret_cast<TLink *>((link->m_next & ~uintptr_t(1)) + linkOffset);
}

// With the terminator at 0x2000 and offset 8 the mark is 0x1FF9; NextLink clears the low bit and
// adds 8, giving 0x2000 again. The mark is odd only because offsets are multiples of 4.
inline uintptr_t TermMark(const TListBase *list) {
    return Addr(&list->m_terminator) - list->m_linkOffset + 1;
}

inline void SelfLink(TLink *link, uintptr_t element) {
    link->m_prev = link;
    link->m_next = element + 1;
}

inline void ResetTerminator(TListBase *list) {
    list->m_terminator.m_prev = &list->m_terminator;
    list->m_terminator.m_next = TermMark(list);
}

}  // namespace

// Meaningful for a linked link only. An element at 0x1000 with its link at 0x1008 gives 8; a
// freshly constructed link would give 0.
size_t CalcLinkOffset(const TLink *link) {
    // The previous link's next word names this link's element, which gives
    // this link's offset without knowing the list.
    return Addr(link) - (link->m_prev->m_next & ~uintptr_t(1));
}

void ListUnlink(TLink *link) {
    ASSERT(!(Addr(link) & 3));
    TLink *prev = link->m_prev;
    if (prev == link)
        return;
    // Must come before prev->m_next changes, since the offset is worked out from that word.
    size_t linkOffset = CalcLinkOffset(link);
    NextLink(linkOffset, link)->m_prev = prev;
    prev->m_next = link->m_next;
    SelfLink(link, Addr(link));
}

TListBase::TListBase() : m_linkOffset(LINK_OFFSET_UNINIT) {
}

TListBase::TListBase(size_t linkOffset) : m_linkOffset(LINK_OFFSET_UNINIT) {
    ListSetLinkOffset(this, linkOffset);
}

TListBase::~TListBase() {
    if (m_linkOffset != LINK_OFFSET_UNINIT)
        ListUnlinkAll(this);
}

void ListSetLinkOffset(TListBase *list, size_t linkOffset) {
    // The offset may change only while the list is empty: link positions and the end mark are both
    // computed from it.
    ASSERT(!ListHead(list));
    ASSERT(!(linkOffset & 3));
    list->m_linkOffset = linkOffset;
    ResetTerminator(list);
}

void *ListHead(const TListBase *list) {
    uintptr_t next = list->m_terminator.m_next;
    return TermCheck(next) ? nullptr : reinterpret_cast<void *>(next);
}

void *ListTail(const TListBase *list) {
    const TLink *last = list->m_terminator.m_prev;
    // m_prev carries no mark bit, so the end is recognised by address.
    if (last == &list->m_terminator)
        return nullptr;
    return reinterpret_cast<void *>(Addr(last) - list->m_linkOffset);
}

void *ListNextNode(const TListBase *list, const void *node) {
    ASSERT(node);
    uintptr_t next = LinkOf(list, node)->m_next;
    return TermCheck(next) ? nullptr : reinterpret_cast<void *>(next);
}

void *ListPrevNode(const TListBase *list, const void *node) {
    ASSERT(node);
    const TLink *prev = LinkOf(list, node)->m_prev;
    if (prev == &list->m_terminator)
        return nullptr;
    return reinterpret_cast<void *>(Addr(prev) - list->m_linkOffset);
}

void ListLink(TListBase *list, void *node, int linkType, void *existing) {
    ASSERT(node != existing);
    ASSERT(list->m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    TLink *link = LinkOf(list, node);
    // Makes linking double as moving. It has to precede reading exist's neighbours, because node
    // may be one of them.
    ListUnlink(link);
    TLink *exist = existing ? LinkOf(list, existing) : &list->m_terminator;
    if (linkType == LIST_LINK_AFTER) {
        link->m_prev = exist;
        link->m_next = exist->m_next;
        // NextLink reads exist->m_next, so this runs before that word is overwritten.
        NextLink(list->m_linkOffset, exist)->m_prev = link;
        exist->m_next = Addr(node);
    } else {
        TLink *prev = exist->m_prev;
        link->m_prev = prev;
        link->m_next = prev->m_next;
        prev->m_next = Addr(node);
        exist->m_prev = link;
    }
}

void ListUnlinkNode(TListBase *list, void *node) {
    ASSERT(node);
    TLink *link = LinkOf(list, node);
    // A matching offset does not prove that node is in this list, only that its link sits at the
    // same place in the element.
    if (link->IsLinked())
        ASSERTMSG(list->m_linkOffset == CalcLinkOffset(link), "linkOffset == CalcLinkOffset()");
    ListUnlink(link);
}

void ListUnlinkAll(TListBase *list) {
    TLink *term = &list->m_terminator;
    // Walks back through m_prev, which needs no offset. Neighbours are not patched, as every link
    // goes; the terminator is reset once afterwards.
    for (TLink *link = term->m_prev; link != term;) {
        TLink *prev = link->m_prev;
        SelfLink(link, Addr(link) - list->m_linkOffset);
        link = prev;
    }
    ResetTerminator(list);
}

void *ListSplice(TListBase *list, TListBase *source, void *after, void *before, int linkType, void *existing) {
    ASSERT(list->m_linkOffset == source->m_linkOffset);
    ASSERT(&source->m_terminator != &list->m_terminator);
    size_t linkOffset = list->m_linkOffset;
    TLink *afterLink = after ? LinkOf(source, after) : &source->m_terminator;
    TLink *beforeLink = before ? LinkOf(source, before) : &source->m_terminator;
    uintptr_t firstNode = afterLink->m_next;
    ASSERT(firstNode);
    TLink *firstLink = NextLink(linkOffset, afterLink);
    TLink *lastLink = beforeLink->m_prev;
    // Equal links mean an empty range: before directly follows after, or the source is empty and
    // both are its terminator.
    if (lastLink != afterLink) {
        ASSERT(firstLink != beforeLink);
        uintptr_t lastNextNode = lastLink->m_next;
        ASSERT(lastNextNode);
        TLink *exist = existing ? LinkOf(list, existing) : &list->m_terminator;
        TLink *r;
        TLink *y;
        switch (linkType) {
        case LIST_LINK_AFTER:
            r = exist;
            y = NextLink(linkOffset, exist);
            break;
        case LIST_LINK_BEFORE:
            r = exist->m_prev;
            y = exist;
            break;
        default:
            ErrAssert("No valid case for switch variable 'linkType'", __FILE__, __LINE__);
        }
        // If the range reaches the source's end, lastNextNode is the source's mark and passes to
        // afterLink, while lastLink takes over r's old next word. Each list thus keeps its own
        // mark.
        firstLink->m_prev = r;
        lastLink->m_next = r->m_next;
        y->m_prev = lastLink;
        r->m_next = firstNode;
        afterLink->m_next = lastNextNode;
        beforeLink->m_prev = afterLink;
    }
    uintptr_t follow = afterLink->m_next;
    return TermCheck(follow) ? nullptr : reinterpret_cast<void *>(follow);
}

void RingInit(RingNode *node) {
    node->prev = node;
    node->next = node;
    node->owner = nullptr;
}

// Reads both neighbours, so node must already have been through RingInit. The owner is left
// unchanged.
void RingUnlink(RingNode *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node;
    node->next = node;
}

void RingLinkAfter(RingNode *node, RingNode *existing) {
    ASSERT(node != existing);
    RingUnlink(node);
    node->prev = existing;
    node->next = existing->next;
    existing->next->prev = node;
    existing->next = node;
}

void RingClear(RingNode *node) {
    RingNode *cur = node->next;
    while (cur != node) {
        RingNode *next = cur->next;
        RingInit(cur);
        cur = next;
    }
    RingInit(node);
}

void RingSetOwner(RingNode *node, void *owner) {
    RingNode *cur = node;
    // Testing at the end lets a lone node, whose next is itself, get the owner too.
    do {
        cur->owner = owner;
        cur = cur->next;
    } while (cur != node);
}
