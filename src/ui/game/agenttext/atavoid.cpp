#include "ui/game/agenttext/atavoid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"

namespace {

// A floater in this pass: its unraised centre and registration order give the
// stacking order, its rectangle is raised in place.
struct Item {
    AtAvoid *avoid;
    float centre;
    uint32_t order;
    float x0, y0, x1, y1;
};

struct Registry {
    Registry() : table(LIST_LINK_OFFSET(AtAvoid, m_hashLink)) {}
    THashTable<AtAvoid, THashKeyVal> table;
    // Scratch of the pass, kept so that a steady crowd allocates nothing.
    std::vector<Item> items;
    std::vector<uint32_t> byBottom;  // placed items of some height, by bottom edge
    std::vector<uint64_t> reached;   // bit per placed item: overlapped by the current one's climb
};

// Made on first use and kept to process end, as floaters may outlive a view.
Registry *s_registry;
uint32_t s_avoidCount;

Registry &R() {
    if (!s_registry)
        s_registry = new Registry;
    return *s_registry;
}

bool Finite(const float (&r)[4]) {
    return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// Raises item i above the placed items it meets. Each step lifts it onto the
// top of the latest-placed item it overlaps, until it overlaps none; the
// steps are taken one by one, as each one rounds.
void Raise(Registry &r, uint32_t i) {
    Item &f = r.items[i];
    if (!(f.y0 < f.y1))
        return;
    const std::vector<Item> &items = r.items;
    const uint32_t words = (i + 63) / 64;
    std::fill_n(r.reached.begin(), words, uint64_t(0));
    size_t next = 0;
    uint32_t top = 0;  // the latest placed item reached, plus one; 0 for none
    float &position = f.avoid->m_position[1];
    for (;;) {
        // f's top only rises: an item it has reached stays reached.
        for (; next < r.byBottom.size() && items[r.byBottom[next]].y0 < f.y1; ++next) {
            const uint32_t j = r.byBottom[next];
            const Item &g = items[j];
            // Nor does its bottom fall: an item it has left below stays below.
            if (f.y0 < g.y1 && std::max(f.x0, g.x0) < std::min(f.x1, g.x1)) {
                r.reached[j / 64] |= uint64_t(1) << (j % 64);
                top = std::max(top, j + 1);
            }
        }
        while (top && !(f.y0 < items[top - 1].y1)) {
            const uint32_t j = top - 1;
            r.reached[j / 64] &= ~(uint64_t(1) << (j % 64));
            top = 0;
            for (uint32_t w = j / 64 + 1; w-- > 0;)
                if (r.reached[w]) {
                    top = w * 64 + 64 - uint32_t(std::countl_zero(r.reached[w]));
                    break;
                }
        }
        if (!top)
            return;
        const float d = items[top - 1].y1 - f.y0;
        f.y0 += d;
        f.y1 += d;
        position += d;
        if (!(f.y0 < f.y1))
            return;
    }
}

}  // namespace

AtAvoid::AtAvoid(FrameId frame) : AtBase(frame), m_key(frame) {
    R().table.Add(this, THashKeyVal{m_key}.GetHash());
    ++s_avoidCount;
}

AtAvoid::~AtAvoid() {
    ASSERTMSG(s_avoidCount, "s_avoidCount");
    --s_avoidCount;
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
    r.items.clear();
    uint32_t order = 0;
    for (AtAvoid *a = r.table.Head(); a; a = r.table.Next(a)) {
        a->Layout();
        if (a->m_flags & AT_FLAG_HIDDEN)
            continue;
        if (!Finite(a->m_rect)) {
            // Neither raised nor raising: a stray value must not move the crowd.
            LOG_THROTTLED_A(2, "Floater rectangle is not finite; left out of stacking");
            a->ApplyPosition();
            continue;
        }
        const float *rect = a->m_rect;
        r.items.push_back({a, (rect[1] + rect[3]) / 2, order++, rect[0], rect[1], rect[2], rect[3]});
    }
    // By vertical centre; equal centres keep their registration order.
    std::sort(r.items.begin(), r.items.end(), [](const Item &a, const Item &b) {
        return a.centre < b.centre || (a.centre == b.centre && a.order < b.order);
    });
    r.byBottom.clear();
    r.reached.resize((r.items.size() + 63) / 64);
    for (uint32_t i = 0; i < r.items.size(); ++i) {
        Item &f = r.items[i];
        Raise(r, i);
        f.avoid->m_rect[1] = f.y0;
        f.avoid->m_rect[3] = f.y1;
        // Only an item of some height can be met.
        if (f.y0 < f.y1) {
            const std::vector<Item> &items = r.items;
            r.byBottom.insert(std::upper_bound(r.byBottom.begin(), r.byBottom.end(), f.y0,
                                               [&](float y, uint32_t j) { return y < items[j].y0; }),
                              i);
        }
        f.avoid->ApplyPosition();
    }
}
