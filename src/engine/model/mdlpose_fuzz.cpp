// Fuzz target over skeleton chunks (4001) posed against the sample geometry:
// an accepted skeleton goes through the match check the build runs, and
// every key block of its bones and every colour track is searched and read
// at the edges of its keys, as posing and the colour tracks do.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/model/mdlanim.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

namespace {

const CModelGeometry &Geometry() {
    static CModelGeometry *s_geom = [] {
        auto *g = new CModelGeometry;
        MdlTestGeometryNames(g);
        MdlTestLoadGeometry(g, MdlWriteGeometryChunk(MdlExpSampleGeometry()));
        return g;
    }();
    return *s_geom;
}

void SearchBlock(const uint8_t *times, uint32_t count) {
    if (count < 2)
        return;
    std::vector<int32_t> t(count);
    std::memcpy(t.data(), times, 4 * size_t(count));
    for (int64_t at : {int64_t(t[0]) - 1, int64_t(t[0]), int64_t(t[count / 2]), int64_t(t[count - 1]),
                       int64_t(t[count - 1]) + 1}) {
        const int32_t clamped = int32_t(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
        uint32_t i, j;
        float f, g;
        ModelKeySearch(t.data(), count, clamped, &i, &f);
        ModelKeySearchBytes(times, count, clamped, &j, &g);
        MdlTestUse(i + 1 < count && i == j && f == g);
    }
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    MdlExpSkeleton s = MdlExpSampleSkeleton();
    s.actionPoints.resize(4);
    s.bones[0].flags = 4 << 8;
    s.bones[1].flags = 0;
    seeds->push_back(MdlWriteSkeletonChunk(s));
    seeds->push_back(MdlWriteSkeletonChunk(MdlExpSampleSkeleton()));
    seeds->push_back(MdlWriteSkeletonChunk(MdlExpAnimatedSkeleton(4, 3)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CModelSkeleton s;
    MdlTestSkeletonNames(&s);
    if (MdlTestLoadSkeleton(&s, data, size))
        return 0;
    MdlTestUse(ModelCheckSkeletonMatch(&Geometry(), &s));
    static constexpr uint32_t s_valueBytes[3] = {12, 16, 12};
    for (const MdlBone &b : s.m_bones) {
        const uint8_t *at = b.track + 6;
        for (int k = 0; k < 3; ++k) {
            const uint32_t n = MdlRead16(b.track + 2 * k);
            SearchBlock(at, n);
            at += (4 + s_valueBytes[k]) * size_t(n);
        }
    }
    for (const uint8_t *t : s.m_colourTracks) {
        SearchBlock(t + 8, MdlRead32(t + 4));
        uint8_t rgba[4];
        ModelColorKeyValue(t, 0, 1.0f, rgba);
        MdlTestUse(rgba[3]);
    }
    return 0;
}
