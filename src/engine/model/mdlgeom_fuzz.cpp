// Fuzz target over geometry chunks (4000): any bytes are loaded into a
// geometry record with two base texture names and one AMAT name, as the file
// loader does; an accepted record is walked through every pointer it hands
// out, so a section that claims more than it copied shows up.
#include <cstring>
#include <vector>

#include "engine/model/mdlgeom.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MdlWriteGeometryChunk(MdlExpSampleGeometry()));
    seeds->push_back(MdlWriteGeometryChunk(MdlExpGeometry{}));
    seeds->push_back(MdlWriteGeometryChunk(MdlExpGridGeometry(200, 4)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CModelGeometry g;
    MdlTestGeometryNames(&g);
    if (MdlTestLoadGeometry(&g, data, size))
        return 0;
    MdlTestTouch(g.m_lights, size_t(g.m_lightCount) * MDL_LIGHT_BYTES);
    for (const MdlLightAnim &a : g.m_lightAnims) {
        for (int k = 0; k < 4; ++k)
            MdlTestTouch(a.times[k], 4 * size_t(a.keyCount[k]));
        MdlTestTouch(a.colours, 3 * size_t(a.keyCount[0]));
        for (int k = 0; k < 3; ++k)
            MdlTestTouch(a.values[k], 4 * size_t(a.keyCount[k + 1]));
    }
    for (const MdlGeoset &s : g.m_geoHdrs) {
        for (int k = 0; k < 3; ++k)
            MdlTestTouch(s.indexes[k], 2 * size_t(s.indexCount[k]));
        MdlTestTouch(s.vertices, size_t(s.vertexCount) * s.stride);
        MdlTestTouch(s.groups, 4 * size_t(s.groupCount));
        MdlTestTouch(s.boneRefs, 4 * size_t(s.boneRefCount));
        MdlTestTouch(s.seams, 12 * size_t(s.seamCount));
    }
    for (const MdlMesh &m : g.m_leadMeshes) {
        MdlTestTouch(m.indexes, 2 * size_t(m.indexCount));
        MdlTestTouch(m.positions, 12 * size_t(m.vertexCount));
    }
    MdlTestTouch(g.m_lightningSystems, size_t(g.m_lightningSystemCount) * MDL_LIGHTNING_SYSTEM_BYTES);
    MdlTestTouch(g.m_lightningSources, size_t(g.m_lightningSourceCount) * MDL_LIGHTNING_SOURCE_BYTES);
    MdlTestTouch(g.m_lightningTargets, size_t(g.m_lightningTargetCount) * MDL_LIGHTNING_TARGET_BYTES);
    MdlTestTouch(g.m_streakSystems, size_t(g.m_streakSystemCount) * MDL_STREAK_SYSTEM_BYTES);
    MdlTestTouch(g.m_streaks, size_t(g.m_streakCount) * MDL_STREAK_BYTES);
    for (const MdlVisList &v : g.m_visLists)
        MdlTestTouch(v.entries, 8 * size_t(v.count));
    MdlTestTouch(g.m_sClouds, size_t(g.m_cloudCount) * MDL_CLOUD_BYTES);
    MdlTestTouch(g.m_planeTypes, 4 * size_t(g.m_planeCount));
    // What the builder indexes with the loaded values.
    for (uint32_t i = 0; i < g.m_emitterCount; ++i)
        MdlTestUse(uint32_t(g.m_emitterCloud[i] + g.m_emitterRank[i]));
    for (const MdlBinaryMtl &m : g.m_binaryMtls.mtls)
        for (uint32_t k = m.firstConst; k < m.endConst; ++k)
            MdlTestUse(uint32_t(std::strlen(g.m_binaryMtls.consts[k].name)));
    return 0;
}
