// Zone definitions: shared, reference-counted descriptions of what grows in
// a zone, kept by id (ids of destroyed definitions are reused last first).
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

#include <memory>
#include <new>

namespace {

constexpr uint32_t s_fadeReduction[3] = {500, 1000, 2000};

// The mask works only when a is a power of two: 13 aligned to 8 is 20 & ~7 = 16.
size_t AlignUp(size_t v, size_t a) {
    return (v + a - 1) & ~(a - 1);
}

// The header was built by placement new in a raw block, so it is destructed by hand and the block
// freed as raw memory. Unlinking comes first because the hash key points at the name freed next.
void DefDestroy(ZoneDef *def) {
    if (def->hashLink.IsLinked())
        def->hashLink.Unlink();
    MemDelete(def->name);
    def->~ZoneDef();
    ::operator delete(static_cast<void *>(def));
}

// Destroys every unreferenced definition, freeing its id.
void DefsDestroyUnreferenced(ZoneDefs *defs) {
    // Slot 0 is the permanent null. The array keeps its length, so the other ids stay valid, and
    // freed ids go to the end of the list, from where they are taken first.
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id) {
        ZoneDef *def = defs->m_defArray[id];
        if (!def || def->refCount)
            continue;
        ++defs->m_counter;
        defs->m_defArray[id] = nullptr;
        defs->m_freeIds.Add(id);
        DefDestroy(def);
    }
}

}  // namespace

// Picks the first level whose cell size exceeds ten times the spacing. With a limit of 9.6 for
// level 0, 9.59 gives level 0 and 9.6 gives level 1. NaN fails each comparison and ends at the
// last level.
uint32_t ZoneDefLevelFromSpacing(float spacing) {
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT - 1; ++level)
        if (spacing < float(ZoneLevelCellSize(level)) * 0.1f)
            return level;
    return ZONE_LEVEL_COUNT - 1;
}

// Fading starts a class-dependent distance before the reach, but never nearer than half of it. A
// reach of 7296 with class 0 gives 6796; a reach of 1920 with class 2 gives 960.
float ZoneDefFadeStart(uint32_t level, uint32_t fadeClass, uint32_t density) {
    uint32_t reach = ZoneLevelReach(level, density);
    // Classes past the table use the middle reduction, 1000.
    uint32_t reduction = s_fadeReduction[fadeClass < 3 ? fadeClass : 1];
    uint32_t half = reach / 2;
    // Level 0 at density 1 reaches less than the largest reduction.
    uint32_t start = reach > reduction ? reach - reduction : 0;
    return float(start > half ? start : half);
}

void ZoneDefsInit(ZoneDefs *defs, uint32_t density) {
    defs->m_defArray.Clear();
    // The null in slot 0 lets id 0 mean "choose one" on creation and "none" on lookup.
    defs->m_defArray.Add(nullptr);
    defs->m_freeIds.Clear();
    defs->m_counter = 0;
    defs->m_density = density ? density : 1;
}

void ZoneDefsDestroy(ZoneDefs *defs) {
    DefsDestroyUnreferenced(defs);
    // Whatever survived the purge is still referenced, so holders must release their definitions
    // before this call.
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id)
        ASSERTMSG(!defs->m_defArray[id], "!*ptr");
    defs->m_defArray.Free();
    defs->m_freeIds.Free();
    HashDestroy(&defs->m_nameHash);
}

// Checks the input, picks an id, then fills one block and registers it. A refusal or failed
// allocation returns null and changes nothing but m_counter. The result has no references, so the
// next purge destroys it unless the caller adds one.
ZoneDef *ZoneDefCreate(ZoneDefs *defs, const ZoneDefDesc &desc) {
    ++defs->m_counter;
    // A 64-bit sum keeps large counts from wrapping back under the 0xFFFF limit tested below.
    uint64_t models = 0;
    for (uint32_t i = 0; i < desc.entryCount; ++i)
        models += desc.modelCount[i];
    if (!models) {
        if (desc.name)
            LogMsg(1, u"Zones: Zone definition %s has zero models", desc.name);
        else
            LogMsg(1, u"Zones: Zone id #%d has zero models", int(desc.id));
    }
    for (uint32_t i = 0; i < desc.entryCount; ++i) {
        // NaN fails both comparisons and is refused with the rest.
        if (!(desc.scale[i] >= 0 && desc.scale[i] <= 0.5f)) {
            LogMsg(2, u"Zones: Zone id #%d has a scale variation outside 0..0.5", int(desc.id));
            return nullptr;
        }
    }
    uint32_t id = desc.id;
    // The free id is only looked at here; it leaves the list after the allocation has succeeded.
    if (!id)
        id = defs->m_freeIds.Count() ? defs->m_freeIds.Top()[0] : defs->m_defArray.Count();
    if (id >= ZONE_DEF_ID_LIMIT || models > 0xFFFF || (id < defs->m_defArray.Count() && defs->m_defArray[id])) {
        LogMsg(2, u"Zones: Zone id #%d is refused: in use or out of range", int(id));
        return nullptr;
    }
    uint32_t m = uint32_t(models);

    // One block: header, entries, the five model arrays, the name, the names.
    size_t namesChars = 0;
    // The names lie end to end, each with its zero, so the input must hold at least m of them.
    for (uint32_t i = 0; i < m; ++i)
        namesChars += StrLen(desc.names + namesChars) + 1;
    // Pointer arrays come before the 4-byte arrays and those before the strings. Alignment needs
    // only fall along the block, so two roundings are enough.
    size_t offEntries = AlignUp(sizeof(ZoneDef), alignof(ZoneDefEntry));
    size_t offModels = AlignUp(offEntries + sizeof(ZoneDefEntry) * desc.entryCount, alignof(void *));
    size_t offNames = offModels + sizeof(void *) * m;
    size_t offThresholds = offNames + sizeof(void *) * m;
    size_t offFlags = offThresholds + sizeof(float) * m;
    size_t offFades = offFlags + sizeof(uint32_t) * m;
    size_t offName = offFades + sizeof(float) * m;
    size_t nameChars = desc.name ? StrLen(desc.name) + 1 : 0;
    size_t offStrings = offName + sizeof(char16_t) * nameChars;
    size_t total = offStrings + sizeof(char16_t) * namesChars;
    auto *block = static_cast<uint8_t *>(::operator new(total, std::nothrow));
    if (!block) {
        LogMsg(2, u"Zones: no memory for zone id #%d", int(id));
        return nullptr;
    }
    auto *def = new (block) ZoneDef;
    def->name = nullptr;
    def->refCount = 0;
    def->entryCount = desc.entryCount;
    def->modelCount = m;
    def->entries = reinterpret_cast<ZoneDefEntry *>(block + offEntries);
    auto *modelPtrs = reinterpret_cast<const ZoneModelInfo **>(block + offModels);
    auto *namePtrs = reinterpret_cast<const char16_t **>(block + offNames);
    auto *thresholds = reinterpret_cast<float *>(block + offThresholds);
    auto *flags = reinterpret_cast<uint32_t *>(block + offFlags);
    auto *fades = reinterpret_cast<float *>(block + offFades);
    auto *strings = reinterpret_cast<char16_t *>(block + offStrings);
    // Without models, the thresholds, flags and names of the input are not read.
    if (m) {
        MemCopy(thresholds, desc.thresholds, sizeof(float) * m);
        MemCopy(flags, desc.flags, sizeof(uint32_t) * m);
        MemZero(fades, sizeof(float) * m);
        MemCopy(strings, desc.names, sizeof(char16_t) * namesChars);
        size_t at = 0;
        for (uint32_t i = 0; i < m; ++i) {
            namePtrs[i] = strings + at;
            modelPtrs[i] = nullptr;
            at += StrLen(strings + at) + 1;
        }
    }

    // Id 5 in a fresh table grows it from 1 slot to 6. The skipped ids 1 to 4 stay null and do not
    // enter the free list, so only an explicit request can take them.
    if (id >= defs->m_defArray.Count()) {
        uint32_t old = defs->m_defArray.Count();
        defs->m_defArray.SetCount(id + 1);
        for (uint32_t i = old; i <= id; ++i)
            defs->m_defArray[i] = nullptr;
    }
    // An id given explicitly is no longer free either.
    for (uint32_t i = defs->m_freeIds.Count(); i-- > 0;)
        if (defs->m_freeIds[i] == id) {
            defs->m_freeIds.Delete(i);
            break;
        }
    defs->m_defArray[id] = def;
    def->id = id;

    // Entries take consecutive slices of the shared arrays: with 2 and 1 models they start at 0
    // and 2.
    uint32_t at = 0;
    for (uint32_t i = 0; i < desc.entryCount; ++i) {
        ZoneDefEntry &e = def->entries[i];
        e.spacing = desc.spacing[i];
        e.clearance = desc.clearance[i];
        e.density = desc.density[i];
        e.scale = desc.scale[i];
        e.pattern = desc.pattern[i];
        e.modelCount = desc.modelCount[i];
        e.level = ZoneDefLevelFromSpacing(e.spacing);
        e.fadeClass = desc.fadeClass[i];
        // Needs the level set just above, and fixes the distance for the density given at init.
        e.fadeStart = ZoneDefFadeStart(e.level, e.fadeClass, defs->m_density);
        e.thresholds = thresholds + at;
        e.flags = flags + at;
        e.names = namePtrs + at;
        e.models = modelPtrs + at;
        e.fades = fades + at;
        at += e.modelCount;
    }

    if (desc.name) {
        def->nameStorage = reinterpret_cast<char16_t *>(block + offName);
        MemCopy(def->nameStorage, desc.name, sizeof(char16_t) * nameChars);
        // The hash key uses this separate copy, which DefDestroy frees; nameStorage lives inside
        // the block.
        def->name = StrDup(desc.name);
        def->m_str = def->name;
        defs->m_nameHash.Add(def);
    } else {
        def->nameStorage = nullptr;
    }
    return def;
}

void ZoneDefAddRef(ZoneDef *def) {
    ++def->refCount;
}

// Reaching zero destroys nothing: the definition stays findable until the next purge.
void ZoneDefRelease(ZoneDef *def) {
    ASSERTMSG(def->refCount, "def->refCount");
    --def->refCount;
}

void ZoneDefsPurge(ZoneDefs *defs) {
    ASSERTMSG(defs->m_defArray.Count(), "m_defArray.Count()");
    DefsDestroyUnreferenced(defs);
}

ZoneDef *ZoneDefsFind(const ZoneDefs *defs, uint32_t id) {
    return id && id < defs->m_defArray.Count() ? defs->m_defArray[id] : nullptr;
}

// Appends each name once, ignoring case and keeping the first spelling in id order. The pointers
// lead into the definitions' blocks and die with them.
void ZoneDefsCollectTextureNames(const ZoneDefs *defs, bool referencedOnly, TArray<const char16_t *> *out) {
    struct Seen : THashKeyStrI {
        THashLink link;
    };
    THashTable<Seen, THashKeyStrI> seen{LIST_LINK_OFFSET(Seen, link)};
    uint32_t total = 0;
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id)
        if (const ZoneDef *def = defs->m_defArray[id])
            total += def->modelCount;
    // Sized for every model up front, because the table links the nodes in place and they must not
    // move.
    std::unique_ptr<Seen[]> nodes(new Seen[total ? total : 1]);
    uint32_t used = 0;
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id) {
        const ZoneDef *def = defs->m_defArray[id];
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (uint32_t i = 0; i < def->entryCount; ++i) {
            const ZoneDefEntry &e = def->entries[i];
            if (e.level != 0)
                continue;
            for (uint32_t k = 0; k < e.modelCount; ++k) {
                Seen key;
                key.m_str = e.names[k];
                if (seen.Find(key))
                    continue;
                Seen *node = &nodes[used++];
                node->m_str = e.names[k];
                seen.Add(node);
                out->Add(e.names[k]);
            }
        }
    }
    // The table is torn down while its nodes still exist: being declared later, they would be
    // destroyed before it.
    HashDestroy(&seen);
}
