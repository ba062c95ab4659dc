// Fuzz target over the props bloat: any bytes as a Stripped props chunk with
// two dependency names (model files that do not exist: no outlines). What a
// bloat writes imports again.
#include <cstdlib>

#include "engine/map/props/prapi.h"
#include "engine/map/write/mappropswrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const char16_t kDeps[] = u"fuzz-missing-a.mdl\0fuzz-missing-b.mdl\0";

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwPropsStripped({}));
    MapwStrippedProp a, b;
    b.name = 1;
    b.footprint = {{1, 2}, {-3, 4}};
    MapwPropsTail tail;
    tail.ids = {{7, 1}};
    tail.textures = true;
    tail.textureNames = {{0, 1}};
    seeds->push_back(MapwPropsStripped({a, b}, tail));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16) || !size)
        return 0;
    TArray<uint8_t> out;
    if (!PropsBloat(uint32_t(size), data, kDeps, nullptr, &out))
        return 0;
    // Ids and textures are copied unchecked: an import may refuse them, but a
    // bloat of good data always imports.
    CProps *props = PropsImport(kRect, out.Count(), out.Ptr(), kDeps, 1);
    PropsDestroy(props);
    return 0;
}
