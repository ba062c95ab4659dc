// Fuzz target over the shore import: any bytes as a Shore chunk with two
// dependency names. A chain kept has two points or more, its bounds hold its
// points, its opacity lies in 0..1 and its texture is one of the names; the
// window then builds and animates the cells the chains reach.
#include <cstdlib>
#include <string>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/shore/shrchain.h"
#include "engine/map/write/mapshorewrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const char16_t kDeps[] = u"foam.tga\0surf.tga\0";

bool s_Inside(const MapRect &b, const MathVec2 &p) {
    return b.x0 <= p.x && p.x <= b.x1 && b.y0 <= p.y && p.y <= b.y1;
}

bool s_Valid(const ShoreChain *c) {
    if (c->points.Count() < 2 || !(c->opacity >= 0 && c->opacity <= 1) || c->loop > 1)
        return false;
    const std::u16string name(c->texture);
    if (name != u"foam.tga" && name != u"surf.tga")
        return false;
    for (uint32_t i = 0; i < c->points.Count(); ++i) {
        const MathVec2 &p = c->points[i];
        if (p.x == p.x && p.y == p.y && !s_Inside(c->bounds, p))
            return false;
    }
    return true;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwShoreChunk({}));
    seeds->push_back(MapwShoreChunk({{0, 10, 0.5f, 1, {{-100, -100}, {100, -100}, {3100, 200}}, 0},
                                     {1, 0, 1, 0, {{0, 0}, {50, 0}, {50, 50}, {0, 50}}, 1}}));
    seeds->push_back(MapwShoreChunk({{0, 0, 1, 2, {{5, 5}}, 0}, {0, 0, 1, 2, {{-4000, 10}, {-10, 10}}, 1}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CShore *shore = ShoreCreate(kRect, uint32_t(size), data, kDeps);
    if (!shore)
        return 0;
    for (uint32_t i = 0; i < shore->chains.Count(); ++i) {
        if (!s_Valid(shore->chains[i]))
            std::abort();
        shore->chains[i]->textureSize[0] = shore->chains[i]->textureSize[1] = 64;  // no file to read
    }
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    ShoreUpdate(shore, 0.5f, -10, MathVec3{0, 0, -100});
    ShoreUpdate(shore, 0.5f, 10, MathVec3{3100, -3100, -100});
    TArray<HGrModel> models;
    ShoreRender(shore, &models);
    ShoreDestroy(shore);
    ExeFileTaskDrain();
    GrTextureUpdateFrame();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
