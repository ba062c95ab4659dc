// Fuzz target over the merge of part files: the input is a u32 length, a
// geometry chunk (4000) of that length and a skeleton chunk (4001). The
// part, when the loader accepts it, is merged after a well-formed part over
// the skeleton (or a fixed one when the loader refuses it), so that what the
// loader lets through reaches every check of the merge; nothing may end the
// process or read past what the records hold.
#include <cstring>
#include <vector>

#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlcombtest.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

namespace {

MdlExpSkeleton SeedSkeleton() {
    MdlExpSkeleton s;
    s.bones.resize(4);
    const uint32_t parents[4] = {0, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        s.bones[size_t(i)].flags = parents[i];
    s.actionPoints.resize(2);
    s.actionPoints[0].key = 0x41;
    s.actionPoints[0].bone = 3;
    s.actionPoints[0].visTrack = 1;
    s.actionPoints[1].bone = 1;
    s.visTracks.push_back({0, 1, {}});
    s.transformLists.push_back({0, 1, 1, {4, 2}});
    return s;
}

MdlExpGeometry SeedPart() {
    MdlExpGeometry g = MdlCombTestPart();
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    g.layers[1].slot = 1;
    g.geosets.push_back(MdlCombTestGeoset(1, 2));
    g.geosets[1].seams = {0, 5, 6, 2, 7, 8};
    g.clouds = {MdlExpCloud{-1, 1}};
    g.emitters.resize(1);
    g.cloths = {MdlCombTestCloth(0, 3)};
    g.visLists = {{0, 1, 2, 0, 4, 0}};
    return g;
}

FuzzInput Join(const std::vector<uint8_t> &geometry, const std::vector<uint8_t> &skeleton) {
    FuzzInput out(4);
    const auto n = uint32_t(geometry.size());
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), geometry.begin(), geometry.end());
    out.insert(out.end(), skeleton.begin(), skeleton.end());
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Join(MdlWriteGeometryChunk(SeedPart()), MdlWriteSkeletonChunk(SeedSkeleton())));
    seeds->push_back(Join(MdlWriteGeometryChunk(MdlCombTestPart()), MdlWriteSkeletonChunk(SeedSkeleton())));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > (1u << 20))
        return 0;
    uint32_t n = 0;
    std::memcpy(&n, data, 4);
    if (n > size - 4)
        return 0;
    CModelGeometry part;
    MdlTestGeometryNames(&part);
    if (MdlTestLoadGeometry(&part, data + 4, n))
        return 0;
    MdlCombTestSkeleton fixed({0, 1, 2, 1}, 1, {{0x41, 0, 0, 0, 3, 1}});
    CModelSkeleton loaded;
    MdlTestSkeletonNames(&loaded);
    CModelSkeleton *skel = &fixed.s;
    if (!MdlTestLoadSkeleton(&loaded, data + 4 + n, size - 4 - n))
        skel = &loaded;
    static const std::vector<uint8_t> s_good = MdlWriteGeometryChunk(MdlCombTestPart());
    CModelGeometry good;
    MdlTestGeometryNames(&good);
    MdlTestLoadGeometry(&good, s_good);

    CModelGeometry dest;
    CModelGeometry *parts[] = {&good, &part};
    uint32_t results[2] = {};
    ModelCombine(&dest, skel, 2, parts, nullptr, results);
    for (const MdlVisList &v : dest.m_visLists)
        MdlTestTouch(v.entries, 8 * size_t(v.count));
    MdlTestTouch(skel->m_actionPoints, size_t(skel->m_actionPointCount) * MDL_ACTION_POINT_BYTES);
    for (const uint8_t *list : skel->m_transformLists)
        MdlTestTouch(list, 16 + 4 * size_t(MdlRead32(list + 12)));
    MdlTestUse(uint32_t(skel->m_bones.size()) + dest.m_baseTexNames.count + dest.m_layeredMtls.layerCount);
    return 0;
}
