#include "ui/store/storerules.h"

#include <bit>
#include <initializer_list>

#include "net/cli/gcapi.h"
#include "ui/store/storecart.h"

namespace {

constexpr uint64_t CH1 = 1, CH2 = 2, CH4 = 4;
constexpr uint64_t F_SKILLS = 0x3f80;
constexpr uint64_t F_BONUS = 0x20000;
constexpr uint64_t F_HIGH2 = 2ull << 32;
// The featureBits the rules compare with a grant.
constexpr uint64_t FEATURE_TESTED = 0x33f80 | (3ull << 32);

constexpr StoreGrant Chapter(uint32_t id, uint64_t chapters, uint64_t features = 0) {
    return {chapters, features, 0, id};
}
constexpr StoreGrant Item(uint32_t id, uint32_t type) {
    return {0, 0, type, id};
}

}  // namespace

// In store id order.
const StoreGrant s_storeGrants[STORE_GRANTS] = {
    Chapter(0, CH1), Chapter(1, CH1), Chapter(2, CH1), Chapter(3, CH1), Chapter(4, CH1), Chapter(5, CH1),
    Chapter(6, CH1), Chapter(7, CH2), Chapter(8, CH2), Chapter(9, CH2), Chapter(10, CH2), Chapter(11, CH2),
    Chapter(12, CH2), Chapter(13, CH2), Chapter(14, CH4), Chapter(15, CH4), Chapter(16, 0, 0x10000),
    Chapter(17, 0, F_BONUS), Chapter(18, CH1, F_BONUS), Item(19, 1), Item(27, 15), Item(28, 17), Item(29, 18),
    Chapter(31, CH1, F_SKILLS), Chapter(32, CH1, F_SKILLS), Chapter(33, CH1, F_SKILLS),
    Chapter(34, CH1, F_SKILLS), Chapter(35, CH1, F_SKILLS), Chapter(36, CH1, F_SKILLS), Chapter(37, 0, F_SKILLS),
    Chapter(38, 0, F_SKILLS), Chapter(39, 0, F_SKILLS), Chapter(40, 0, F_SKILLS), Chapter(41, 0, F_SKILLS),
    Chapter(42, 0, F_SKILLS), Chapter(43, CH1, F_SKILLS), Chapter(44, CH1, F_SKILLS), Chapter(45, CH1, F_SKILLS),
    Chapter(46, CH1, F_SKILLS), Chapter(47, CH1, F_SKILLS), Chapter(48, CH1, F_SKILLS), Item(49, 28), Item(50, 29),
    Item(51, 30), Item(52, 31), Item(53, 32), Item(54, 88), Item(55, 33), Chapter(56, 0, F_HIGH2), Item(57, 87),
    Item(58, 91), Item(59, 92), Item(60, 89), Item(61, 90), Item(62, 93), Chapter(63, CH1 | CH2 | CH4),
    Chapter(64, CH1, F_BONUS), Chapter(65, CH2, F_BONUS), Chapter(66, CH4, F_BONUS),
    Chapter(67, CH1 | CH2 | CH4, F_BONUS), Item(68, 98), Item(69, 99), Item(70, 101), Item(71, 102), Item(72, 103),
    Item(73, 104), Item(74, 105), Item(75, 106), Item(76, 107), Item(77, 108), Item(78, 109), Item(79, 110),
    Item(80, 112), Item(81, 114), Item(82, 115), Item(83, 117), Item(87, 118), Item(88, 119), Item(89, 120),
    Item(90, 121), Item(91, 122), Item(92, 123), Item(93, 124), Item(94, 125), Item(95, 126), Item(96, 129),
    Item(97, 130), Item(98, 131), Item(99, 132),
};

const StoreGrant *StoreGetGrant(uint32_t id) {
    uint32_t lo = 0, hi = STORE_GRANTS;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_storeGrants[mid].storeId < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < STORE_GRANTS && s_storeGrants[lo].storeId == id ? &s_storeGrants[lo] : nullptr;
}

uint32_t StoreAccountOwnedChapters() {
    return uint32_t(GcApiGetAccountFlags(0) & 0x3F);
}

uint64_t StoreAccountFeatureBits() {
    return GcApiGetAccountFlags2(0);
}

uint32_t StoreAccountOwned(uint32_t itemType) {
    return itemType ? GcApiGetAccountItemCount(itemType) : 0;
}

bool StoreShopCart::ContainsGroup(uint32_t mask) const {
    static constexpr struct {
        uint32_t bit;
        std::initializer_list<uint32_t> ids;
    } s_groups[] = {
        {STORE_GROUP_1, {31, 32, 33, 34, 35, 36, 63, 18, 64, 67}},
        {STORE_GROUP_2, {7, 8, 9, 10, 11, 12, 63, 65, 67}},
        {STORE_GROUP_4, {14, 63, 66, 67}},
        {STORE_GROUP_BONUS, {17, 18, 64, 65, 66, 67}},
    };
    for (const auto &g : s_groups) {
        if (!(mask & g.bit))
            continue;
        for (uint32_t id : g.ids)
            if (GetQuantity(id))
                return true;
    }
    return false;
}

uint32_t StoreShopCart::GetAllowance(uint32_t id, bool countCart) const {
    const StoreRecord &row = ConstStoreGet(id);
    const StoreGrant *g = StoreGetGrant(id);
    if (!g)
        return 0;
    const uint32_t max = StoreRecordMaxQuantity(row);
    const uint32_t b = countCart ? GetQuantity(id) : 0;
    // A line above its maximum (only Add can make one) leaves no room.
    const uint32_t rest = b < max ? max - b : 0;
    const uint32_t oc = StoreAccountOwnedChapters();
    const uint64_t fb = StoreAccountFeatureBits();
    auto owned = [](uint32_t type) { return StoreAccountOwned(type); };
    auto in = [this](uint32_t storeId) { return GetQuantity(storeId); };
    auto simple = [&](uint32_t type) -> uint32_t { return !owned(type) && !b ? 1 : 0; };
    const bool anyChapter = oc || ContainsGroup(STORE_GROUP_ALL);

    if (id == 63 || id == 67) {
        if (std::popcount(oc & 7) > 1 || ContainsGroup(STORE_GROUP_1) || ContainsGroup(STORE_GROUP_2) ||
            ContainsGroup(STORE_GROUP_4))
            return 0;
        return rest;
    }
    if ((g->chapters & 1 && ContainsGroup(STORE_GROUP_1)) || (g->chapters & 2 && ContainsGroup(STORE_GROUP_2)) ||
        (g->chapters & 4 && ContainsGroup(STORE_GROUP_4)) || (g->chapters & oc))
        return 0;
    if (id >= 31 && id <= 36)
        return rest;
    if (id == 57) {
        if (!oc || ContainsGroup(STORE_GROUP_1 | STORE_GROUP_2 | STORE_GROUP_4 | STORE_GROUP_BONUS))
            return 0;
        return owned(g->itemType) ? 0 : rest;
    }
    if (id >= 64 && id <= 66) {
        const uint32_t group = id == 64 ? STORE_GROUP_1 : id == 65 ? STORE_GROUP_2 : STORE_GROUP_4;
        if (in(17) || ContainsGroup(group))
            return 0;
        return owned(g->itemType) ? 0 : rest;
    }
    if (g->featureMask & fb & FEATURE_TESTED)
        return 0;
    const bool chapterInCart = ContainsGroup(STORE_GROUP_1 | STORE_GROUP_2 | STORE_GROUP_4);
    if (g->featureMask & F_BONUS) {
        if (g->chapters & 1) {
            if ((in(17) || ContainsGroup(STORE_GROUP_1)) && id != 64)
                return 0;
        } else if (g->chapters & 2) {
            if ((in(17) || ContainsGroup(STORE_GROUP_2)) && id != 65)
                return 0;
        } else if (g->chapters & 4) {
            if ((in(17) || ContainsGroup(STORE_GROUP_4)) && id != 66)
                return 0;
        } else {
            for (uint32_t other : {18u, 64u, 65u, 66u, 67u})
                if (in(other))
                    return 0;
            if (!(oc & 7) && !chapterInCart)
                return 0;
        }
    } else if (g->featureMask & F_HIGH2) {
        if (!(oc & 7) && !chapterInCart)
            return 0;
    }
    if (g->featureMask & F_SKILLS) {
        if (g->chapters)
            return in(18) ? 0 : rest;
        return oc & 1 ? rest : 0;
    }

    const uint32_t type = g->itemType;
    const uint32_t o = owned(type);
    // Sets of pieces: nothing of the piece held or in the cart, and some
    // chapter owned or in the cart.
    const bool basic = !o && !b && anyChapter;
    auto none = [&](std::initializer_list<uint32_t> ownedTypes, std::initializer_list<uint32_t> cartIds) -> uint32_t {
        for (uint32_t t : ownedTypes)
            if (owned(t))
                return 0;
        for (uint32_t c : cartIds)
            if (in(c))
                return 0;
        return 1;
    };
    const bool fullSet = owned(132) || in(99);
    switch (type) {
    case 1: {
        if (!anyChapter)
            return 0;
        int32_t e = std::popcount(oc & 7) + ((fb & F_BONUS) ? 1 : 0) - 1;
        if (e < 0)
            e = 0;
        const uint32_t bought = o > 2 * uint32_t(e) ? o - 2 * uint32_t(e) : 0;
        return bought + b < max ? max - bought : 0;
    }
    case 15:
    case 17:
    case 18:
        return simple(type);
    case 27:
    case 88:
        if ((owned(15) || owned(29)) && (owned(17) || owned(30)) && (owned(18) || owned(31)) && owned(32))
            return 0;
        return simple(type);
    case 28:
    case 33:
        if (type == 28 && (owned(15) || owned(17) || owned(18)))
            return 0;
        if (oc)
            return simple(type);
        return ContainsGroup(STORE_GROUP_ALL) || in(54) ? simple(type) : 0;
    case 29:
    case 30:
    case 31:
    case 32: {
        static constexpr uint32_t s_blocker[] = {15, 17, 18};
        static constexpr uint32_t s_bit[] = {8, 0x10, 0x20};
        static constexpr uint32_t s_group[] = {STORE_GROUP_1, STORE_GROUP_2, STORE_GROUP_4, STORE_GROUP_BONUS};
        const uint32_t k = type - 29;
        bool held;
        if (type == 32) {
            held = (fb >> 32) & 1;
        } else {
            if (owned(s_blocker[k]))
                return 0;
            held = oc & s_bit[k];
        }
        if (held)
            return simple(type);
        return ContainsGroup(s_group[k]) || in(54) ? simple(type) : 0;
    }
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
        if (!anyChapter)
            return 0;
        return b + o < max ? max - o : 0;
    case 118:
    case 119: {
        if (!anyChapter || owned(120) || in(89))
            return 0;
        const uint32_t n = owned(118) + in(87) + 3 * owned(119) + 3 * in(88);
        if (type == 118)
            return n <= 8 && n <= max ? max - n : 0;
        return n < 6 ? (n > 2 ? 1 : 2) : 0;
    }
    case 120:
        if (!anyChapter)
            return 0;
        return none({118, 119, 120}, {87, 88, 89});
    case 98:
    case 99:
        return basic && !fullSet ? none({101}, {70}) : 0;
    case 101:
        if (!basic || fullSet)
            return 0;
        return owned(99) || in(69) ? none({98}, {68}) : 1;
    case 102:
    case 103:
        return basic ? none({104}, {73}) : 0;
    case 104:
        return basic ? none({102, 103}, {71, 72}) : 0;
    case 105:
    case 106:
        return basic ? none({107}, {76}) : 0;
    case 107:
        return basic ? none({105, 106}, {74, 75}) : 0;
    case 108:
    case 109:
        return basic && !fullSet ? none({110}, {79}) : 0;
    case 110:
        if (!basic || fullSet)
            return 0;
        return owned(108) || in(77) ? none({109}, {78}) : 1;
    case 112:
    case 114:
    case 115:
        return basic ? none({117}, {83}) : 0;
    case 117: {
        if (!basic)
            return 0;
        const uint32_t pieces = (owned(112) || in(80) ? 1 : 0) + (owned(114) || in(81) ? 1 : 0) +
                                (owned(115) || in(82) ? 1 : 0);
        return pieces < 2 ? 1 : 0;
    }
    case 121:
    case 122:
        return basic ? none({123}, {92}) : 0;
    case 123:
        return basic ? none({121, 122}, {90, 91}) : 0;
    case 124:
    case 125:
        return basic ? none({126}, {95}) : 0;
    case 126:
        return basic ? none({124, 125}, {93, 94}) : 0;
    case 129:
    case 130:
        return basic && !fullSet ? none({131}, {98}) : 0;
    case 131:
        if (!basic || fullSet)
            return 0;
        return owned(129) || in(96) ? none({130}, {97}) : 1;
    case 132: {
        if (!basic)
            return 0;
        for (uint32_t c : {68u, 69u, 77u, 78u, 70u, 79u, 96u, 97u, 98u})
            if (in(c))
                return 0;
        uint32_t n = 0;
        for (uint32_t t : {98u, 99u, 108u, 109u, 129u, 130u})
            n += owned(t) ? 1 : 0;
        for (uint32_t t : {101u, 110u, 131u})
            n += owned(t) ? 2 : 0;
        return n <= 5 ? 1 : 0;
    }
    default:
        return rest;
    }
}

uint32_t StoreShopCart::Validate(uint32_t id) const {
    if (GetTotalUnits() >= STORE_CART_MAX_UNITS)
        return STORE_REFUSE_CART_FULL;
    if (GetAllowance(id, true))
        return STORE_REFUSE_NONE;
    const uint32_t oc = StoreAccountOwnedChapters();
    const uint64_t fb = StoreAccountFeatureBits();
    const bool anyChapter = oc || ContainsGroup(STORE_GROUP_ALL);
    auto chapterOr = [](bool ok) { return ok ? STORE_REFUSE_HELD : STORE_REFUSE_NEEDS_CHAPTER; };
    auto prereq = [&](bool held, uint32_t group) {
        return held || ContainsGroup(group) || GetQuantity(54) ? STORE_REFUSE_HELD : STORE_REFUSE_NEEDS_PREREQ;
    };
    switch (id) {
    case 17:
    case 56:
        return chapterOr((oc & 7) || ContainsGroup(STORE_GROUP_1 | STORE_GROUP_2 | STORE_GROUP_4));
    case 57:
        return chapterOr((oc & 7) ||
                         ContainsGroup(STORE_GROUP_1 | STORE_GROUP_2 | STORE_GROUP_4 | STORE_GROUP_BONUS));
    case 37: case 38: case 39: case 40: case 41: case 42:
        return oc & 1 ? STORE_REFUSE_HELD : STORE_REFUSE_NEEDS_FIRST;
    case 49:
    case 55:
        return prereq(oc != 0, STORE_GROUP_ALL);
    case 50:
        return prereq(oc & 8, STORE_GROUP_1);
    case 51:
        return prereq(oc & 0x10, STORE_GROUP_2);
    case 52:
        return prereq(oc & 0x20, STORE_GROUP_4);
    case 53:
        return prereq((fb >> 32) & 1, STORE_GROUP_BONUS);
    default:
        break;
    }
    if (id == 19 || (id >= 58 && id <= 62) || (id >= 68 && id <= 83) || id == 87 || (id >= 90 && id <= 99))
        return chapterOr(anyChapter);
    return STORE_REFUSE_HELD;
}

bool StoreShopCart::IsOnSale(uint32_t id, bool strict) const {
    if ((id >= 7 && id <= 12) || id == 14 || (id >= 31 && id <= 36)) {
        if (promoFlags & 0x10)
            return true;
        if (!(promoFlags & 4))
            return false;
        if (!strict)
            return true;
        const uint32_t a = anchorChapterItem;
        if (discountMode == 2)
            return id == a || a == STORE_NO_ITEM;
        if (id == a)
            return false;
        for (uint32_t c : s_storeChapterItems)
            if (c != a && GetQuantity(c))
                return c == id;
        return a != STORE_NO_ITEM;
    }
    switch (id) {
    case 17:
    case 63:
        return promoFlags & 0x10;
    case 19:
        return promoFlags & 0x2000;
    case 49: case 50: case 51: case 52: case 53: case 87:
        return promoFlags & 0x800;
    case 61:
        return promoFlags & (8 | 0x2000);
    case 70:
    case 79:
    case 98:
        return promoFlags & 0x1000;
    default:
        return false;
    }
}
