// Fuzz target over the geometry side of the merge: any bytes are loaded as a
// geometry chunk, as a part file would be, its geosets are gathered into one
// material set per vertex format, its cloths and clouds into the first, and
// the groups, runs, seams, vertices, indices, geosets, clouds and cloths are
// built over a skeleton of eight bones. What the loader lets through must be
// left out with a log line, never reach an assertion or a read out of range.
#include <map>
#include <memory>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

using namespace MdlCombine;

namespace {

// Two geosets of a seam of three vertices, on bones 1 and 2, 3.
MdlExpGeometry SeamGeometry() {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    for (uint32_t k = 0; k < 2; ++k) {
        MdlExpGeoset s;
        s.vertexCount = 6;
        s.mdlFvf = 0x1 | 0x2 | 0x4 | 0x10;  // position, group, normal, one texture set
        s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
        s.indexes[0] = {0, 1, 2, 3, 4, 5, 0, 2, 4};
        s.indexes[1] = {0, 1, 2};
        s.groups = {k + 1};
        s.boneRefs = k ? std::vector<uint32_t>{2, 3} : std::vector<uint32_t>{1};
        s.seams = {1, 7, 1, 3, 7, 3, 4, 7, 4};
        g.geosets.push_back(s);
    }
    return g;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MdlWriteGeometryChunk(SeamGeometry()));
    seeds->push_back(MdlWriteGeometryChunk(MdlExpSampleGeometry()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CModelGeometry part;
    MdlTestGeometryNames(&part);
    if (MdlTestLoadGeometry(&part, data, size))
        return 0;
    CModelGeometry dest;
    ComboTable t;
    t.dest = &dest;
    t.remap.resize(8);
    std::map<uint32_t, std::unique_ptr<ComboSet>> byFvf;
    auto setOf = [&](uint32_t fvf) {
        std::unique_ptr<ComboSet> &s = byFvf[fvf];
        if (!s) {
            s = std::make_unique<ComboSet>();
            s->fvf = fvf;
            s->vertexSize = GrFvfGetVertexSize(fvf);
            s->uvCount = (s->vertexSize - 28) / 8;
            t.sets.push_back(s.get());
        }
        return s.get();
    };
    // The gathering takes only these formats.
    constexpr uint32_t NEEDED = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    for (const MdlGeoset &g : part.m_geoHdrs) {
        if ((g.fvf & NEEDED) != NEEDED || (g.fvf & GR_FVF_DIFFUSE))
            continue;
        ComboSet *s = setOf(g.fvf);
        s->geosets.push_back(&g);
        s->vertexCount += g.vertexCount;
        for (int k = 0; k < 3; ++k)
            s->indexCounts[k] += g.indexCount[k];
    }
    ComboSet *first = t.sets.empty() ? setOf(NEEDED | GR_FVF_TEXCOORDS(1)) : t.sets[0];
    first->cloths = part.m_clothHdrs;
    const uint8_t *emitterBlock = part.m_sClouds + size_t(part.m_cloudCount) * MDL_CLOUD_BYTES;
    for (uint32_t k = 0; k < part.m_cloudCount; ++k) {
        first->clouds.push_back(part.m_sClouds + size_t(k) * MDL_CLOUD_BYTES);
        for (uint32_t e = 0; e < part.m_emitterCount; ++e)
            if (part.m_emitterCloud[e] == k) {
                first->emitters.push_back(emitterBlock + size_t(e) * MDL_EMITTER_BYTES);
                first->emitterCloud.push_back(k);
            }
    }
    for (uint32_t p = 0; p < part.m_planeCount; ++p) {
        first->planes.push_back(part.m_planes + size_t(p) * MDL_PLANE_BYTES);
        first->drags.push_back(part.m_planeDrags[p]);
        first->types.push_back(part.m_planeTypes[p]);
    }

    ComboBuildGroups(&t);
    ComboBuildRuns(&t);
    ComboBuildSeamGroups(&t);
    // What the other steps of the merge give this side.
    for (ComboSet *s : t.sets) {
        int32_t n = 0;
        for (GroupData *g = s->groupList; g; g = g->listNext)
            if (g->flags)
                g->index = n++;
    }
    int32_t palette = 0;
    for (TransformRemap &r : t.remap)
        r.transform = r.usage == 1 ? palette++ : -1;
    for (size_t i = 0; i < t.sets.size(); ++i)
        t.sets[i]->mtlIndex = int32_t(i);
    size_t emitters = 0;
    for (const ComboSet *s : t.sets)
        emitters += s->emitters.size();
    for (size_t e = 0; e < emitters; ++e)
        t.emitterActPtMap.push_back(uint32_t(e));
    ComboWriteVertices(&t);
    ComboWriteIndices(&t);
    ComboCreateGeosets(&t);
    ComboWriteClouds(&t);
    ComboWriteCloths(&t);
    ComboReleaseGeometry(&t);

    MdlTestTouch(dest.m_sClouds, size_t(dest.m_cloudCount) * MDL_CLOUD_BYTES);
    MdlTestTouch(dest.m_planeTypes, 4 * size_t(dest.m_planeCount));
    MdlTestTouch(dest.m_emitters.data(), dest.m_emitters.size());
    for (uint32_t i = 0; i < dest.m_clothCount; ++i)
        MdlTestTouch(dest.m_clothHdrs[i], MDL_CLOTH_EXPANDED_HEAD_BYTES);
    return 0;
}
