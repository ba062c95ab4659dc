#include "ui/game/agenttext/atavoid.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"

namespace {

struct Registry {
    Registry()
        : table(LIST_LINK_OFFSET(AtAvoid, m_hashLink)),
          sorted{TList<AtAvoid>(LIST_LINK_OFFSET(AtAvoid, m_sortLink)),
                 TList<AtAvoid>(LIST_LINK_OFFSET(AtAvoid, m_sortLink))} {}
    THashTable<AtAvoid, THashKeyVal> table;
    TList<AtAvoid> sorted[2];
};

// Made on first use and kept to process end, as floaters may outlive a view.
Registry *s_registry;
uint32_t s_avoidCount;
uint32_t s_current;

Registry &R() {
    if (!s_registry)
        s_registry = new Registry;
    return *s_registry;
}

float CentreY(const AtAvoid *a) {
    return (a->m_rect[1] + a->m_rect[3]) / 2;
}

bool Overlap(const AtAvoid *f, const AtAvoid *g) {
    return std::max(f->m_rect[0], g->m_rect[0]) < std::min(f->m_rect[2], g->m_rect[2]) &&
           std::max(f->m_rect[1], g->m_rect[1]) < std::min(f->m_rect[3], g->m_rect[3]);
}

}  // namespace

AtAvoid::AtAvoid(FrameId frame) : AtBase(frame), m_key(frame) {
    R().table.Add(this, THashKeyVal{m_key}.GetHash());
    ++s_avoidCount;
}

AtAvoid::~AtAvoid() {
    ASSERTMSG(s_avoidCount, "s_avoidCount");
    --s_avoidCount;
    m_sortLink.Unlink();
    m_hashLink.Unlink();
}

void AtAvoidInitialize() {
    ASSERTMSG(!s_avoidCount, "!s_avoidCount");
    R();
}

void AtAvoidDestroyAll() {
    if (!s_registry)
        return;
    while (AtAvoid *head = s_registry->table.Head()) {
        // The frame's destroy deletes the object and clears its word; a
        // frame already gone leaves the object to delete here.
        if (FrameIsValid(head->m_frame) && !FrameIsDestroying(head->m_frame))
            FrameDestroy(head->m_frame);
        if (s_registry->table.Head() == head)
            delete head;
    }
}

AtAvoid *AtAvoidFind(FrameId frame) {
    if (!s_registry)
        return nullptr;
    const uint32_t hash = THashKeyVal{frame}.GetHash();
    for (void *n = HashSlotHead(&s_registry->table, hash); n; n = HashSlotNext(&s_registry->table, n))
        if (static_cast<AtAvoid *>(n)->m_key == frame)
            return static_cast<AtAvoid *>(n);
    return nullptr;
}

uint32_t AtAvoidCount() {
    return s_avoidCount;
}

void AtAvoidUpdate() {
    Registry &r = R();
    s_current ^= 1;
    TList<AtAvoid> &list = r.sorted[s_current];
    ASSERTMSG(!list.Head(), "!s_sortedList->Head()");
    for (AtAvoid *a = r.table.Head(); a; a = r.table.Next(a)) {
        a->Layout();
        if (a->m_flags & AT_FLAG_HIDDEN) {
            a->m_sortLink.Unlink();
            continue;
        }
        const float centre = CentreY(a);
        AtAvoid *before = list.Head();
        while (before && CentreY(before) <= centre)
            before = list.Next(before);
        if (before)
            list.Link(a, LIST_LINK_BEFORE, before);
        else
            list.LinkTail(a);
    }
    for (AtAvoid *f = list.Head(); f; f = list.Next(f)) {
        for (AtAvoid *g = list.Prev(f); g;) {
            if (!Overlap(f, g)) {
                g = list.Prev(g);
                continue;
            }
            const float d = g->m_rect[3] - f->m_rect[1];
            f->m_rect[1] += d;
            f->m_rect[3] += d;
            f->m_position[1] += d;
            g = list.Prev(f);
        }
        f->ApplyPosition();
    }
}
