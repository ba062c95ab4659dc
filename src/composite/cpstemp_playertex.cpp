// Temporary components, caches and blits for the class tree's tests until
// the texture side lands: components hold their ids and geometry, no
// textures are loaded and nothing is blitted.
#include "composite/cpsint.h"

#include "base/rtl/rtlfile.h"
#include "composite/data/cpsdata.h"
#include "engine/gr/grtex2d.h"

#include <map>

namespace {
// Stands in for the texture side with component bookkeeping and a small cache of monster textures
// by class index. Components own their colour objects, which the setters replace and the release
// deletes. The cache owns one handle per class and gives out duplicates, and the blits do nothing.
std::map<uint32_t, HGrTexture> s_monster;
}

void CCompositeColor::Apply(HGrTexture) const {}

// Fills in ids, flags and geometry but leaves the colour pointers as they are. An unknown id gives
// geometry 0 and no overlay flag, and nothing is ever left pending.
void CompositeComponentSet(CompositeComponent *c, uint32_t id, uint32_t sex, uint32_t resolution, bool *pending) {
    const CompositeDataEntry *e = CompositeDataGetEntry(id);
    // The base is where this sex's files begin in the entry: index 0 for sex 0, index 5 otherwise.
    // The file at the base itself is the geometry.
    c->fileBase = sex ? 5 : 0;
    c->flags = (resolution ? COMPONENT_HALF_RES : 0) | ((e && (e->word & COMPOSITE_WORD_OVERLAY)) ? COMPONENT_OVERLAY : 0);
    c->m_id = id;
    c->geometry = e ? e->file[c->fileBase] : 0;
    if (pending)
        *pending = false;
}

// Deleting null colours is harmless, and the reset clears the pointers, so a second release does
// nothing more.
void CompositeComponentRelease(CompositeComponent *c) {
    delete c->firstColor;
    delete c->secondColor;
    *c = {};
}

void CompositeComponentSetFirstColor(CompositeComponent *c, const ConstColorRecord &record) {
    ConstColorShift s;
    ConstItemColorRecordToShift(record, &s);
    delete c->firstColor;
    c->firstColor = new CCompositeColor(s);
}

void CompositeComponentSetSecondColor(CompositeComponent *c, const ConstColorRecord &record) {
    ConstColorShift s;
    ConstItemColorRecordToShift(record, &s);
    delete c->secondColor;
    c->secondColor = new CCompositeColor(s);
}

void CompositeComponentSetDye(CompositeComponent *c, const ConstColorShift &dye) {
    delete c->firstColor;
    delete c->secondColor;
    // Two separate objects are needed although the dye is the same, since the release deletes both
    // pointers and a shared one would be freed twice.
    c->firstColor = new CCompositeColor(dye);
    c->secondColor = new CCompositeColor(dye);
}

uint32_t CompositeComponentGetGeometry(const CompositeComponent *c, bool *overlay) {
    *overlay = (c->flags & COMPONENT_OVERLAY) != 0;
    return c->geometry;
}

void CompositeComponentCheckSubstitutes(CompositeComponent *, bool *pending) {
    *pending = false;
}

void CompositeComponentBlit(const CompositeComponent *, HModel, uint32_t, uint32_t, uint32_t, uint32_t) {}

HGrTexture CompositeTextureCacheGet(uint32_t, uint32_t, bool *substitute) {
    *substitute = false;
    return nullptr;
}

void CompositeTextureCacheClear() {
    for (auto &[k, t] : s_monster)
        GrTextureClose(t);
    s_monster.clear();
}

// A hit returns a duplicate that the caller must close; the cache keeps its own handle.
HGrTexture CompositeMonsterCacheFind(uint32_t classIndex) {
    auto it = s_monster.find(classIndex);
    return it == s_monster.end() ? nullptr : GrTextureDuplicate(it->second);
}

// The first texture added for a class stays until the cache is cleared. The map stores a
// duplicate, so the caller still owns the handle passed in.
void CompositeMonsterCacheAdd(uint32_t classIndex, HGrTexture texture) {
    if (!s_monster.count(classIndex))
        s_monster[classIndex] = HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(texture)));
}

void CompositeBlitRegions(HModel, HGrTexture, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

namespace Composite {
void ITextureBlit(HModel, HGrTexture, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                  const CCompositeColor *, HGrTexture) {}
}  // namespace Composite

HGrTexture CompositeCreateBlitTexture(uint32_t, uint32_t, uint32_t) {
    return nullptr;
}

HModel CompositeCreatePlayerModel(uint32_t skeletonFileId, uint32_t, const float position[3], uint32_t modelFlags) {
    char16_t path[4] = {};
    CompositeDataBuildPath(skeletonFileId, path, 4);
    return ModelCreateFromSkeleton(path, position, modelFlags, nullptr);
}

void CompositeBuildTabardTexture(HGrTexture, uint32_t, const CompositeTabard *, uint32_t) {}
