// Fuzz target over the props import: any bytes as a Bloated props chunk with
// two dependency names. An imported object holds only props with a model
// record, footprints inside the store and ids that name a prop.
#include <cstdlib>

#include "engine/map/props/prapi.h"
#include "engine/map/write/mappropswrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const char16_t kDeps[] = u"a.mdl\0b.mdl\0";

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwPropsBloated({}));
    MapwBloatedProp a, b;
    b.name = 1;
    b.flags = PROP_FLAG_ALWAYS_VISIBLE;
    b.footprint = {{1, 2}, {3, 4}};
    MapwPropsTail tail;
    tail.ids = {{7, 1}};
    tail.textures = true;
    tail.textureNames = {{0, 1}};
    seeds->push_back(MapwPropsBloated({a, b}, tail, {PropPathPoint{1, 2, 3, 0, 4, 1, 0}}, {0, 1}, {{1, 2}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16) || !size)
        return 0;
    CProps *props = PropsImport(kRect, uint32_t(size), data, kDeps, 1);
    if (!props)
        return 0;
    for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop *p = props->propArray[i];
        if (!p->modelData || p->index != i ||
            uint64_t(p->footprintStart) + p->footprintCount > props->footprints.Count())
            std::abort();
        if (p->idRecord && PropsFindById(props, p->idRecord->id) < 0)
            std::abort();
    }
    PropsUpdateView(props, MathVec3{0, 0, 0}, MathVec3{0, 100, 0}, 20000, nullptr, nullptr);
    PropsDestroy(props);
    return 0;
}
