// Circular intrusive lists of the device layer: a head links to itself when
// empty; an unlinked member has null links.
#pragma once
#include <cstddef>

struct DxLink {
    DxLink *prev;
    DxLink *next;
};

inline void DxListInit(DxLink *head) {
    head->prev = head->next = head;
}
inline bool DxListLinked(const DxLink *link) {
    return link->next != nullptr;
}
inline bool DxListEmpty(const DxLink *head) {
    return head->next == head;
}
inline void DxListInsertBefore(DxLink *at, DxLink *link) {
    link->prev = at->prev;
    link->next = at;
    at->prev->next = link;
    at->prev = link;
}
inline void DxListPushTail(DxLink *head, DxLink *link) {
    DxListInsertBefore(head, link);
}
inline void DxListPushHead(DxLink *head, DxLink *link) {
    DxListInsertBefore(head->next, link);
}
inline void DxListRemove(DxLink *link) {
    if (!DxListLinked(link))
        return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = nullptr;
}
// The record holding a link at a byte offset.
template <class T>
inline T *DxListOwner(DxLink *link, size_t offset) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(link) - offset);
}
