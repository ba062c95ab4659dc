#pragma once
// Circular doubly linked list node. A list is a sentinel node whose next and
// prev point at itself when empty; owner is the object the node belongs to.

struct SonoLink {
    SonoLink *next;
    SonoLink *prev;
    void *owner;
};

inline void SonoLinkInit(SonoLink *node, void *owner = nullptr) {
    node->next = node;
    node->prev = node;
    node->owner = owner;
}

inline bool SonoLinkIsEmpty(const SonoLink *head) {
    return head->next == head;
}

// Inserts node right after at (at the front when at is the sentinel).
inline void SonoLinkAddAfter(SonoLink *at, SonoLink *node) {
    node->next = at->next;
    node->prev = at;
    at->next->prev = node;
    at->next = node;
}

// Inserts node right before at (at the tail when at is the sentinel).
inline void SonoLinkAddBefore(SonoLink *at, SonoLink *node) {
    SonoLinkAddAfter(at->prev, node);
}

// Takes node out of its list and leaves it self-linked.
inline void SonoUnlink(SonoLink *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node;
    node->prev = node;
}
