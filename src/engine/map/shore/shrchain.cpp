/*
 * Makes, measures and frees the record of one shore chain. Creation copies the points and the
 * texture name and folds the points into a bounding box; the texture's size stays (0, 0) until
 * ShoreChainGetTextureSize is first called, which reads it from the image file and keeps it in the
 * chain.
 */
#include "engine/map/shore/shrchain.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grimage.h"

#include <algorithm>
#include <limits>

ShoreChain *ShoreChainCreate(uint32_t flags, float height, float opacity, float waveRate, uint32_t pointCount,
                             const MathVec2 *points, const char16_t *texture) {
    ASSERTMSG(!pointCount || points, "!pointCount || points");
    auto *chain = new ShoreChain;
    chain->waveRate = waveRate;
    chain->height = height;
    chain->loop = flags & SHORE_CHAIN_LOOP;
    chain->opacity = opacity;
    chain->texture = StrDup(texture);
    chain->points.SetChunk(pointCount ? pointCount : 1);
    chain->points.AddRange(points, pointCount);
    // Points that are no numbers lie nowhere: they widen no bounds (and no
    // cell holds them).
    constexpr float INF = std::numeric_limits<float>::infinity();
    MapRect b{INF, INF, -INF, -INF};
    for (uint32_t i = 0; i < pointCount; ++i) {
        // std::min and std::max return their first argument when the comparison is false, so a NaN
        // given second leaves the bound as it was. With the arguments exchanged it would get in.
        b.x0 = std::min(b.x0, points[i].x);
        b.y0 = std::min(b.y0, points[i].y);
        b.x1 = std::max(b.x1, points[i].x);
        b.y1 = std::max(b.y1, points[i].y);
    }
    chain->bounds = b;
    return chain;
}

void ShoreChainDestroy(ShoreChain *chain) {
    if (!chain)
        return;
    MemFree(chain->texture);
    delete chain;
}

uint32_t ShoreChainGetPointCount(const ShoreChain *chain) {
    return chain->points.Count();
}

void ShoreChainGetTextureSize(ShoreChain *chain, uint32_t size[2]) {
    ASSERTMSG(chain->texture, "m_texture");
    // A zero width means not read yet. The fallback size is stored too, so a texture that fails to
    // load is tried and logged once per chain.
    if (!chain->textureSize[0]) {
        Coord2u dims{0, 0};
        if (!GrImageLoad(chain->texture, nullptr, nullptr, nullptr, &dims, nullptr) || !dims.x || !dims.y) {
            dims = {SHORE_DEFAULT_TEXTURE_SIDE, SHORE_DEFAULT_TEXTURE_SIDE};
            LogMsg(2, u"Could not get texture dimensions for shore texture.\n");
        }
        chain->textureSize[0] = dims.x;
        chain->textureSize[1] = dims.y;
    }
    size[0] = chain->textureSize[0];
    size[1] = chain->textureSize[1];
}
