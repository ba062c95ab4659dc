/*
 * Answers which sequence of a model plays an animation for a weapon class, and remembers the
 * answers in one object per model file name. AnimDataAcquire finds or builds that object, and
 * AnimDataRelease puts it on a free list once its last user is gone. AnimLookup combines the two
 * constant tables, joins key and class letter into a sequence id, finds the id among the object's
 * sorted rows and stores the row in the object's cache. There is no timer: expired objects are
 * destroyed only from within later acquire, release or shutdown calls.
 */
#include "agentview/avcharanim.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "agentview/avseq.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t N = CHAR_ANIM_KEY_NONE;
constexpr uint32_t SCR = CHAR_ANIM_KEY_SCRIPTED;
constexpr uint32_t EMO = CHAR_ANIM_KEY_EMOTE;
constexpr uint32_t SKL = CHAR_ANIM_KEY_SKILL;
constexpr uint32_t OWN = CHAR_ANIM_OPTION_OWN_CLASS;

}  // namespace

// The position of a row is its animation number, so rows cannot be moved or inserted without
// renumbering. Values follow the field order of CharAnimRow: row 41 has priority 288, no options,
// setBits 0, keptBits 0x20, keepMask 0 and startFlags 4. The lookup in this file reads just the
// keys and the options.
const CharAnimRow g_charAnimTable[CHAR_ANIMATIONS] = {
    {{0x33E48DF5, N}, 0, 0, 0, 0, 0, 0},             // 0 held pose (status 0x4000)
    {{0x33E48D3C, N}, 0, 0, 0, 0, 0, 0},             // 1 held pose (status 0x2000)
    {{0x33E46F23, N}, 0, 0, 0, 0, 0, 0},             // 2 idle
    {{0x3712868A, N}, 1, 0, 0, 0, 0x20, 0},          // 3 combat idle
    {{0x372F7BDC, N}, 16, 0, 0, 0, 0, 4},            // 4..6 fidgets
    {{0x370D234D, 0x33E3FEA7}, 16, 0, 0, 0, 0, 4},   //
    {{0x33E46E31, N}, 16, 0, 0, 0, 0, 4},            //
    {{0x37128598, N}, 17, 0, 0, 0, 0x20, 4},         // 7 combat fidget
    {{0x31B7057B, N}, 24, 0, 0, 0, 0, 4},            // 8..11 enter and leave the held poses
    {{0x372F7CCE, N}, 24, 0, 0, 0, 0, 4},            //
    {{0x300025FB, N}, 24, 0, 0, 0, 0, 4},            //
    {{0x370D243F, N}, 24, 0, 0, 0, 0, 4},            //
    {{EMO, N}, 32, 0, 0x2, 0, 0, 4},                 // 12, 13 emotes
    {{EMO, N}, 32, 0, 0x2, 0, 0, 0},                 //
    {{0x3001CE8E, N}, 48, 0, 0, 0, 0, 4},            // 14 pose of status 0x1000
    {{0x30022D0D, N}, 48, 0, 0, 0, 0, 4},            // 15 monster form
    {{0x33BBD495, N}, 48, 0, 0, 0, 0, 4},            // 16 seated
    {{0x365BE353, N}, 64, 0, 0x8, 0, 0, 0},          // 17..30 movement
    {{0x337428C9, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x3712C1C2, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x372C6088, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x365BD0E4, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x37136D6F, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x372D0C35, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x365BEA51, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x304ED229, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x304FEF53, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x371386DC, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x372D25A2, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x35A3BF31, 0}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x365BF223, 0x37316AC3}, 64, 0, 0x8, 0, 0, 0}, //
    {{0x36FF1A97, N}, 64, 0, 0x8, 0, 0, 0},          // 31, 32 turning on the spot
    {{0x304FEF10, N}, 64, 0, 0x8, 0, 0, 0},          //
    {{0x35B1C59C, N}, 80, 0, 0, 0, 0, 4},            // 33 pick-up
    {{0x33D7112B, 0x300F0B66}, 80, 0, 0x400, 0, 0, 4},  // 34 rising
    {{0x3712868A, N}, 272, 0, 0, 0x20, 0, 0},        // 35 attack wind-up
    {{0x30321B82, N}, 272, 0, 0x1, 0, 0, 0},         // 36..39 holds before a cast
    {{0x3158BD67, N}, 272, 0, 0x1, 0, 0, 0},         //
    {{0x36557AF2, N}, 272, 0, 0x1, 0, 0, 0},         //
    {{0x3719E6E0, N}, 272, 0, 0x1, 0, 0, 0},         //
    {{0x305EA15B, N}, 272, 0, 0, 0, 0, 0},           // 40
    {{0x337C96C1, N}, 288, 0, 0, 0x20, 0, 4},        // 41..44 attacks
    {{0x3001DCFE, N}, 288, 0, 0, 0x20, 0, 4},        //
    {{0x3011E7B1, N}, 288, 0, 0, 0x20, 0, 4},        //
    {{0x34D2901F, N}, 288, OWN, 0, 0x20, 0, 4},      //
    {{SKL, N}, 288, 0, 0, 0, 0, 4},                  // 45..52 skill casts
    {{0x34249693, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x35621277, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x30398267, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x3160244C, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x305009BE, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x3176ABA3, N}, 288, 0, 0x1, 0, 0, 4},         //
    {{0x37306E37, 0x30500FF1}, 288, 0, 0x1, 0, 0, 4},  //
    {{0x338019B5, N}, 384, 0, 0, 0, 0, 4},           // 53, 54 hit reactions
    {{0x36738A6D, N}, 384, 0, 0, 0, 0, 4},           //
    {{0x338019B5, 0x36D2D133}, 512, 0, 0x410, 0, 0, 4},  // 55..58 stagger
    {{0x3001EFF5, N}, 513, 0, 0x410, 0, 0, 4},       //
    {{0x33E47BF0, N}, 512, 0, 0x410, 0, 0, 0},       //
    {{0x33D7112B, 0x300F0B66}, 513, 0, 0x410, 0, 0, 4},  //
    {{SCR, N}, 768, 0, 0, 0, 0, 4},                  // 59, 60 scripted
    {{SCR, N}, 768, 0, 0, 0, 0, 0},                  //
    {{0x30213BC4, N}, 1280, 0, 0, 0, 0, 7},          // 61 dead
    {{0x30213BC4, N}, 1280, 0, 0x400, 0, 0, 4},      // 62 dying
};

// The position of an entry is its class number, and its search list starts with that same number.
// Letters must differ in the code AnimSequenceId gives them, or two classes would share ids.
// AnimFindSkillSequence uses the first three numbers of a list, so their order matters there too.
const AvWeaponClass g_avWeaponClasses[AV_WEAPON_CLASSES] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}}, {'s', {1, 9, 5, 0, 3, 4, 8, 7}},  {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}}, {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}}, {'r', {7, 1, 2, 8, 9, 0, 4, 3}},  {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}}, {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// The sum wraps modulo 2^32 on purpose. The constant cancels the code of 'a' (97) and leaves
// 0xE0000000, so 'a' gives 23 * key + 0xE0000000 and 'u', with code 116, gives 23 * key +
// 0xE0000013. Offsets from 'a' run from 0 to 22 for the class letters, which is why the factor 23
// keeps neighbouring keys apart.
uint32_t AnimSequenceId(uint32_t key, char letter) {
    // The letter codes skip a few letters of the alphabet.
    const auto c = uint32_t(uint8_t(letter));
    // Each comparison counts as 0 or 1: 'w' is 119, loses one for 'k' and one for 'v', and becomes
    // 117. 'v' and 'z' get extra deductions and end at 112 and 118.
    uint32_t code = c - (c >= 'k') - (c >= 'v') - (c >= 'z') - (c == 'z') - 4u * (c == 'v');
    return 23u * key + code + 0xDFFFFF9Fu;
}

// Rows, idle variants and action points are fixed once s_Build returns; afterwards just the cache,
// the reference count and the free list fields change. The cache stores row numbers, so reordering
// the rows later would make its answers wrong.
class CCharAnimData {
public:
    // A count of 1 therefore means that no view uses the object, and 2 means one user.
    uint32_t m_refCount = 1;  // the cache's own
    std::u16string m_fileName;
    // Zero filling marks each entry ANIM_CACHE_UNKNOWN. Other values are row + 1, or
    // ANIM_CACHE_MISSING.
    uint16_t m_cache[ANIM_CACHE_ENTRIES] = {};
    std::vector<CharAnimSeqRow> m_rows;  // sorted by id
    std::vector<uint32_t> m_idleVariants;
    std::vector<uint32_t> m_actionPoints;  // sorted
    // Time of the last user's release; meaningful only while the object is on the free list.
    uint32_t m_releaseMs = 0;
    // Free list links: objects no view uses, oldest release first.
    CCharAnimData *m_prevFree = nullptr;
    CCharAnimData *m_nextFree = nullptr;
    bool m_onFreeList = false;
};

namespace {

// The idle variants are whole sequence ids (keys already joined with a
// letter).
constexpr uint32_t s_idleVariantIds[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

bool s_IsIdleVariant(uint32_t id) {
    return std::find(std::begin(s_idleVariantIds), std::end(s_idleVariantIds), id) != std::end(s_idleVariantIds);
}

// Must give the same hash for any two names that NameEqual treats as equal, or one file could end
// up with two objects.
struct NameHash {
    size_t operator()(const std::u16string &s) const { return StrHashI(s.c_str()); }
};
struct NameEqual {
    bool operator()(const std::u16string &a, const std::u16string &b) const {
        return StrCmpI(a.c_str(), b.c_str()) == 0;
    }
};

// byName holds every object, used or not; the free list links the unused ones among them.
struct AnimCache {
    std::unordered_map<std::u16string, CCharAnimData *, NameHash, NameEqual> byName{8};
    CCharAnimData *freeHead = nullptr;
    CCharAnimData *freeTail = nullptr;
    uint32_t freeCount = 0;
    uint32_t lastScanMs = 0;
    bool scanned = false;
};

// The static is constructed on the first call, so the order in which other statics are initialised
// does not matter.
AnimCache &s_Cache() {
    static AnimCache s_cache;
    return s_cache;
}

// Does nothing for an object that is not on the list, so callers need not check. At either end of
// the list the cache's head or tail pointer takes the place of the missing neighbour's link.
void s_FreeListUnlink(CCharAnimData *d) {
    AnimCache &c = s_Cache();
    if (!d->m_onFreeList)
        return;
    (d->m_prevFree ? d->m_prevFree->m_nextFree : c.freeHead) = d->m_nextFree;
    (d->m_nextFree ? d->m_nextFree->m_prevFree : c.freeTail) = d->m_prevFree;
    d->m_prevFree = d->m_nextFree = nullptr;
    d->m_onFreeList = false;
    --c.freeCount;
}

// Appending at the tail keeps the list in order of release, which s_ExpiryScan depends on. The
// object must not be on the list already.
void s_FreeListAppend(CCharAnimData *d) {
    AnimCache &c = s_Cache();
    d->m_prevFree = c.freeTail;
    d->m_nextFree = nullptr;
    (c.freeTail ? c.freeTail->m_nextFree : c.freeHead) = d;
    c.freeTail = d;
    d->m_onFreeList = true;
    ++c.freeCount;
}

// Drops the cache's reference of an unused object.
void s_Destroy(CCharAnimData *d) {
    ASSERTMSG(d->m_refCount == 1, "ptr->GetRefCount() == 1");
    s_FreeListUnlink(d);
    // The erase reads the name out of the object, so it has to come before the delete.
    s_Cache().byName.erase(d->m_fileName);
    delete d;
}

void s_ExpiryScan() {
    AnimCache &c = s_Cache();
    // Times are compared through the signed difference, which stays right when the millisecond
    // counter wraps. An object released at 60999 survives a scan at 120999, since 60000 is not
    // more than the limit, and goes in a scan at 135999.
    const uint32_t now = TimeGetMs();
    if (c.scanned && int32_t(now - c.lastScanMs) < int32_t(ANIM_SCAN_MS))
        return;
    c.scanned = true;
    c.lastScanMs = now;
    // Oldest first: stop at the first one still within its minute.
    while (c.freeHead && int32_t(now - c.freeHead->m_releaseMs) > int32_t(ANIM_EXPIRE_MS))
        s_Destroy(c.freeHead);
}

// Turns the model's sequence list into rows, one for each run of equal neighbouring ids. Ids 7, X,
// X, X, 9 become the rows (7, first 0, count 1), (X, 1, 3) and (9, 4, 1). The new object is
// neither in the map nor on the free list; the caller registers it.
CCharAnimData *s_Build(HModel model, std::u16string fileName, bool idleVariants) {
    auto *d = new CCharAnimData;
    d->m_fileName = std::move(fileName);

    TArray<uint32_t> points;
    ModelGetActionPointKeys(model, &points);
    d->m_actionPoints.assign(points.Ptr(), points.Ptr() + points.Count());
    // AnimHasActionPoint does a binary search and needs this order.
    std::sort(d->m_actionPoints.begin(), d->m_actionPoints.end());

    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        const uint32_t id = ids[i];
        // Runs are merged in model order, before the sort, because `first` and `count` describe
        // consecutive model indices.
        if (!d->m_rows.empty() && d->m_rows.back().id == id && d->m_rows.back().first + d->m_rows.back().count == i) {
            ++d->m_rows.back().count;
            continue;
        }
        // The limit counts rows, not sequences, so a run already begun can still grow. The highest
        // row is 0xFFFD, stored as 0xFFFE, one below ANIM_CACHE_MISSING.
        if (d->m_rows.size() >= ANIM_MAX_ROWS) {
            // A model file cannot be trusted to stay within the cache's entry
            // width; what is past it is simply missing.
            AvLogf(2, u"Animation data of %s: more than %u sequence runs, the rest ignored", d->m_fileName.c_str(),
                   ANIM_MAX_ROWS);
            break;
        }
        d->m_rows.push_back(CharAnimSeqRow{id, i, 1});
        if (idleVariants && s_IsIdleVariant(id))
            d->m_idleVariants.push_back(id);
    }
    // If an id occurs in several separate runs, each keeps its own row. The stable sort leaves
    // them in model order, so s_FindRow returns the earliest run.
    std::stable_sort(d->m_rows.begin(), d->m_rows.end(),
                     [](const CharAnimSeqRow &a, const CharAnimSeqRow &b) { return a.id < b.id; });
    return d;
}

// Row number of the id, or -1.
int32_t s_FindRow(const CCharAnimData *d, uint32_t id) {
    auto it = std::lower_bound(d->m_rows.begin(), d->m_rows.end(), id,
                               [](const CharAnimSeqRow &r, uint32_t v) { return r.id < v; });
    return it != d->m_rows.end() && it->id == id ? int32_t(it - d->m_rows.begin()) : -1;
}

// The cache remembers the row, not the sequence, so a run of several sequences gets a new random
// pick on every call. A single sequence draws no random number.
void s_Answer(const CCharAnimData *d, uint32_t row, uint32_t *sequenceId, int32_t *sequenceIndex) {
    const CharAnimSeqRow &r = d->m_rows[row];
    *sequenceId = r.id;
    *sequenceIndex = int32_t(r.count >= 2 ? r.first + RandomUnsigned() % r.count : r.first);
}

// Row of the first class that has key k, or -1.
int32_t s_Search(const CCharAnimData *d, uint32_t weaponClass, uint32_t k, bool ownClassOnly) {
    const AvWeaponClass &wc = g_avWeaponClasses[weaponClass];
    const uint32_t n = ownClassOnly ? 1 : AV_WEAPON_SEARCH;
    bool tried[AV_WEAPON_CLASSES] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t cls = wc.search[i];
        tried[cls] = true;
        const int32_t row = s_FindRow(d, AnimSequenceId(k, g_avWeaponClasses[cls].letter));
        if (row >= 0)
            return row;
    }
    if (n > 1)
        for (uint32_t cls = 0; cls < AV_WEAPON_CLASSES; ++cls) {
            if (tried[cls])
                continue;
            const int32_t row = s_FindRow(d, AnimSequenceId(k, g_avWeaponClasses[cls].letter));
            if (row >= 0)
                return row;
        }
    return -1;
}

// Markers must be kept out of AnimSequenceId, which would turn them into ordinary looking ids.
bool s_IsSequenceKey(uint32_t key) {
    return key != CHAR_ANIM_KEY_NONE && key != CHAR_ANIM_KEY_SCRIPTED && key != CHAR_ANIM_KEY_EMOTE &&
           key != CHAR_ANIM_KEY_SKILL;
}

}  // namespace

CCharAnimData *AnimDataAcquire(HModel model, bool idleVariants) {
    // Scanning before the lookup means an object whose time is up is rebuilt, not revived, when
    // the scan is due. It also runs for a null model.
    s_ExpiryScan();
    if (!model)
        return nullptr;
    char16_t name[1024];
    ModelGetFileName(model, 1024, name);
    AnimCache &c = s_Cache();
    CCharAnimData *d;
    auto it = c.byName.find(name);
    if (it != c.byName.end()) {
        d = it->second;
        // An object found here may be in use or waiting on the free list; taking it off keeps the
        // scan from destroying it while the caller holds it.
        s_FreeListUnlink(d);
    } else {
        d = s_Build(model, name, idleVariants);
        c.byName.emplace(d->m_fileName, d);
    }
    // A new object goes from the cache's 1 to 2 here, just as a reused one that was idle does.
    ++d->m_refCount;
    return d;
}

void AnimDataRelease(CCharAnimData *data) {
    s_ExpiryScan();
    if (!data)
        return;
    ASSERTMSG(data->m_refCount > 1 && !data->m_onFreeList, "AnimDataRelease of an unused object");
    if (--data->m_refCount == 1) {
        // The time has to be that of the append, so that release times never run backwards along
        // the list.
        data->m_releaseMs = TimeGetMs();
        s_FreeListAppend(data);
    }
}

bool AnimLookup(CCharAnimData *data, uint32_t weaponClass, uint32_t animation, uint32_t *sequenceId,
                int32_t *sequenceIndex) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    ASSERTMSG(weaponClass < AV_WEAPON_CLASSES, "weaponClass < AV_WEAPON_CLASSES");
    *sequenceId = SEQ_NONE;
    *sequenceIndex = 0;
    if (!data)
        return false;
    // A reference into the shared object, so the result written below serves every view of the
    // file. Class 1 with animation 2 is entry 1 + 12 * 2 = 25.
    uint16_t &e = data->m_cache[weaponClass + AV_WEAPON_CLASSES * animation];
    if (e == ANIM_CACHE_MISSING)
        return false;
    if (e != ANIM_CACHE_UNKNOWN) {
        s_Answer(data, e - 1u, sequenceId, sequenceIndex);
        return true;
    }
    const CharAnimRow &row = g_charAnimTable[animation];
    // The first key goes through all its fallbacks before the second key is tried, and each
    // candidate is searched across the classes before the next fallback. Rows holding just markers
    // skip both keys and are cached as missing.
    for (uint32_t key : row.key) {
        if (!s_IsSequenceKey(key))
            continue;
        for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t k = AvSeqFallback(key, attempt);
            // A gap skips this attempt only; later attempts still run.
            if (k == SEQ_NONE)
                continue;
            // Animation 44 for class 1 first looks for 's' alone; if that is absent, the fallback
            // key is searched in all classes.
            const bool ownOnly = attempt == 0 && (row.options & CHAR_ANIM_OPTION_OWN_CLASS);
            const int32_t found = s_Search(data, weaponClass, k, ownOnly);
            if (found >= 0) {
                e = uint16_t(found + 1);
                s_Answer(data, uint32_t(found), sequenceId, sequenceIndex);
                return true;
            }
        }
    }
    e = ANIM_CACHE_MISSING;
    return false;
}

// The key comes from the caller, so the result is not cached. It is the first sequence of the run,
// not a random one, and *sequenceIndex stays untouched on failure. Class 3 tries 3, 4, 2 and then
// 0.
bool AnimFindSkillSequence(const CCharAnimData *data, uint32_t weaponClass, uint32_t key, int32_t *sequenceIndex) {
    ASSERTMSG(weaponClass < AV_WEAPON_CLASSES, "weaponClass < AV_WEAPON_CLASSES");
    if (!data)
        return false;
    const AvWeaponClass &wc = g_avWeaponClasses[weaponClass];
    const uint32_t classes[] = {wc.search[0], wc.search[1], wc.search[2], 0};
    for (uint32_t cls : classes) {
        const int32_t row = s_FindRow(data, AnimSequenceId(key, g_avWeaponClasses[cls].letter));
        if (row >= 0) {
            *sequenceIndex = int32_t(data->m_rows[uint32_t(row)].first);
            return true;
        }
    }
    return false;
}

uint32_t AnimRandomIdleVariant(const CCharAnimData *data) {
    // The empty check also keeps the modulo below from dividing by zero.
    if (!data || data->m_idleVariants.empty())
        return SEQ_NONE;
    return data->m_idleVariants[RandomUnsigned() % data->m_idleVariants.size()];
}

bool AnimHasActionPoint(const CCharAnimData *data, uint32_t id) {
    return data && std::binary_search(data->m_actionPoints.begin(), data->m_actionPoints.end(), id);
}

// Objects still in use stay in the map. Once released they join the free list and go with a later
// scan or another shutdown.
void AnimDataShutdown() {
    AnimCache &c = s_Cache();
    while (c.freeHead)
        s_Destroy(c.freeHead);
    // Objects a view still holds stay until it lets them go.
    if (!c.byName.empty())
        AvLogf(2, u"Animation data: %u objects still in use at shutdown", uint32_t(c.byName.size()));
    // Lets the next acquire or release scan at once, whatever time the last scan had.
    c.scanned = false;
}

uint32_t AnimDataCount() {
    return uint32_t(s_Cache().byName.size());
}

uint32_t AnimDataUnusedCount() {
    return s_Cache().freeCount;
}

// Includes the cache's own reference; `data` must not be null.
uint32_t AnimDataGetRefCount(const CCharAnimData *data) {
    return data->m_refCount;
}

// The pointer stays valid as long as the object lives, so the caller should hold a reference while
// reading it.
const CharAnimSeqRow *AnimDataGetRows(const CCharAnimData *data, uint32_t *count) {
    *count = uint32_t(data->m_rows.size());
    return data->m_rows.data();
}

// Returns the stored value without starting a lookup: 1 stands for row 0, 256 for row 255. The
// index formula must match the one in AnimLookup.
uint16_t AnimDataGetCacheEntry(const CCharAnimData *data, uint32_t weaponClass, uint32_t animation) {
    ASSERT(weaponClass < AV_WEAPON_CLASSES && animation < CHAR_ANIMATIONS);
    return data->m_cache[weaponClass + AV_WEAPON_CLASSES * animation];
}
