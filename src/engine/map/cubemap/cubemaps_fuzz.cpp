// Fuzz target over the cube-map import: any bytes as a CubeMap chunk. Every
// record holds a texture, the nearest lookup answers and destroying releases
// every cube texture made.
#include <cstdlib>
#include <cstring>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grtexcube.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/write/mapcubewrite.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::array<uint32_t, 6> faces = {1, 2, 3, 4, 5, 6};
    seeds->push_back(MapwCubeMapsChunk({}));
    seeds->push_back(MapwCubeMapsChunk({{1, 2, 3, 1, MapwCubeDds(faces)}, {4, 5, 6, 0, {9, 9}}}));
    // A cube whose header declares sides no texture can have (1 x 4).
    MapwBytes narrow = MapwCubeDds(faces);
    const uint32_t width = 1;
    memcpy(&narrow[16], &width, 4);
    seeds->push_back(MapwCubeMapsChunk({{7, 8, 9, 0, narrow}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    const uint32_t live = GrTextureCubeGetLiveCount();
    CCubeMaps *c = CubeMapsImport(uint32_t(size), data, nullptr);
    if (c) {
        for (uint32_t i = 0; i < c->records.Count(); ++i)
            if (!c->records[i].texture)
                std::abort();
        if (!CubeMapsFindNearest(c, 0, 0, 0))
            std::abort();
        if (HGrTextureCube t = CubeMapsGetCharacterCube(c, 1))
            HandleClose(HandleToRec(t));
        CubeMapsDestroy(c);
    }
    if (GrTextureCubeGetLiveCount() != live)
        std::abort();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
