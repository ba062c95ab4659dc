// Intrusive doubly linked lists. The link lives inside the element; the last
// link's next word holds an odd terminator mark, from which a link can work
// out its own offset, so any element can be unlinked without its list.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t LINK_OFFSET_UNINIT = 0xDDDDDDDD;
inline constexpr int LIST_LINK_AFTER = 1;
inline constexpr int LIST_LINK_BEFORE = 2;

// Byte offset of a link member inside its element type; also usable on
// classes with virtual functions, whose layout the compiler knows anyway.
#define LIST_LINK_OFFSET(T, field)                                                  \
    ([]() constexpr -> size_t {                                                     \
        _Pragma("GCC diagnostic push")                                              \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                    \
        return offsetof(T, field);                                                  \
        _Pragma("GCC diagnostic pop")                                               \
    }())

inline bool TermCheck(uintptr_t ptr) {
    return ptr & 1;
}

class TLink;
// Offset of a linked link inside its element, found from its neighbour.
size_t CalcLinkOffset(const TLink *link);
// Unlinks a link from whatever list holds it and leaves it self-linked; a
// self-linked link is left as it is.
void ListUnlink(TLink *link);

class TLink {
public:
    TLink() : m_prev(this), m_next(reinterpret_cast<uintptr_t>(this) + 1) {}
    ~TLink() { ListUnlink(this); }
    TLink(const TLink &) = delete;
    TLink &operator=(const TLink &) = delete;

    bool IsLinked() const { return m_prev != this; }
    void Unlink() { ListUnlink(this); }

    TLink *m_prev;     // previous link, or the list's terminator
    uintptr_t m_next;  // next element (not its link), or an odd terminator mark
};

struct TListBase {
    TListBase();
    explicit TListBase(size_t linkOffset);
    ~TListBase();
    TListBase(const TListBase &) = delete;
    TListBase &operator=(const TListBase &) = delete;

    size_t m_linkOffset;
    TLink m_terminator;
};

void ListSetLinkOffset(TListBase *list, size_t linkOffset);
void *ListHead(const TListBase *list);
void *ListTail(const TListBase *list);
void *ListNextNode(const TListBase *list, const void *node);
void *ListPrevNode(const TListBase *list, const void *node);
// Unlinks node from any list, then links it after or before existing; with no
// existing node, LIST_LINK_AFTER makes it the head and LIST_LINK_BEFORE the tail.
void ListLink(TListBase *list, void *node, int linkType, void *existing);
void ListUnlinkNode(TListBase *list, void *node);
// Detaches every element (each left self-linked); frees nothing.
void ListUnlinkAll(TListBase *list);
// Moves the elements of source strictly between after and before (null: the
// source's ends) next to existing in list; returns the source element that now
// follows after.
void *ListSplice(TListBase *list, TListBase *source, void *after, void *before, int linkType, void *existing);

template <class T>
class TList : public TListBase {
public:
    TList() = default;
    explicit TList(size_t linkOffset) : TListBase(linkOffset) {}

    void SetLinkOffset(size_t linkOffset) { ListSetLinkOffset(this, linkOffset); }
    bool Empty() const { return !ListHead(this); }
    T *Head() const { return static_cast<T *>(ListHead(this)); }
    T *Tail() const { return static_cast<T *>(ListTail(this)); }
    T *Next(const T *node) const { return static_cast<T *>(ListNextNode(this, node)); }
    T *Prev(const T *node) const { return static_cast<T *>(ListPrevNode(this, node)); }
    void Link(T *node, int linkType = LIST_LINK_BEFORE, T *existing = nullptr) {
        ListLink(this, node, linkType, existing);
    }
    void LinkHead(T *node) { ListLink(this, node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T *node) { ListLink(this, node, LIST_LINK_BEFORE, nullptr); }
    void UnlinkNode(T *node) { ListUnlinkNode(this, node); }
    void UnlinkAll() { ListUnlinkAll(this); }
    T *Splice(TList *source, T *after, T *before, int linkType, T *existing) {
        return static_cast<T *>(ListSplice(this, source, after, before, linkType, existing));
    }
};

// Circle of {prev, next, owner} nodes used by the graphics buffer lists; a
// lone node points to itself.
struct RingNode {
    RingNode *prev;
    RingNode *next;
    void *owner;
};

void RingInit(RingNode *node);
// Moves node out of its ring and in after existing.
void RingLinkAfter(RingNode *node, RingNode *existing);
void RingUnlink(RingNode *node);
// Detaches every node of the ring (self-linked, no owner).
void RingClear(RingNode *node);
void RingSetOwner(RingNode *node, void *owner);
