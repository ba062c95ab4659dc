// Fuzz target over geometry chunks (4000): any bytes are loaded into a
// geometry record with two base texture names and one AMAT name, as the file
// loader does; an accepted record is walked through every pointer it hands
// out, so a section that claims more than it copied shows up.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/model/mdlgeom.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

namespace {

volatile uint32_t s_sink;

void Touch(const void *p, size_t bytes) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < bytes; ++i)
        s_sink = s_sink + b[i];
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MdlWriteGeometryChunk(MdlExpSampleGeometry()));
    seeds->push_back(MdlWriteGeometryChunk(MdlExpGeometry{}));
    seeds->push_back(MdlWriteGeometryChunk(MdlExpGridGeometry(200, 4)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    CModelGeometry g;
    MdlTestGeometryNames(&g);
    if (MdlLoadGeometryChunk(&g, copy.get(), copy.get() + size))
        return 0;
    Touch(g.m_lights, size_t(g.m_lightCount) * MDL_LIGHT_BYTES);
    for (const MdlLightAnim &a : g.m_lightAnims) {
        for (int k = 0; k < 4; ++k)
            Touch(a.times[k], 4 * size_t(a.keyCount[k]));
        Touch(a.colours, 3 * size_t(a.keyCount[0]));
        for (int k = 0; k < 3; ++k)
            Touch(a.values[k], 4 * size_t(a.keyCount[k + 1]));
    }
    for (const MdlGeoset &s : g.m_geoHdrs) {
        for (int k = 0; k < 3; ++k)
            Touch(s.indexes[k], 2 * size_t(s.indexCount[k]));
        Touch(s.vertices, size_t(s.vertexCount) * s.stride);
        Touch(s.groups, 4 * size_t(s.groupCount));
        Touch(s.boneRefs, 4 * size_t(s.boneRefCount));
        Touch(s.seams, 12 * size_t(s.seamCount));
    }
    for (const MdlMesh &m : g.m_leadMeshes) {
        Touch(m.indexes, 2 * size_t(m.indexCount));
        Touch(m.positions, 12 * size_t(m.vertexCount));
    }
    Touch(g.m_lightningSystems, size_t(g.m_lightningSystemCount) * MDL_LIGHTNING_SYSTEM_BYTES);
    Touch(g.m_lightningSources, size_t(g.m_lightningSourceCount) * MDL_LIGHTNING_SOURCE_BYTES);
    Touch(g.m_lightningTargets, size_t(g.m_lightningTargetCount) * MDL_LIGHTNING_TARGET_BYTES);
    Touch(g.m_streakSystems, size_t(g.m_streakSystemCount) * MDL_STREAK_SYSTEM_BYTES);
    Touch(g.m_streaks, size_t(g.m_streakCount) * MDL_STREAK_BYTES);
    for (const MdlVisList &v : g.m_visLists)
        Touch(v.entries, 8 * size_t(v.count));
    Touch(g.m_sClouds, size_t(g.m_cloudCount) * MDL_CLOUD_BYTES);
    Touch(g.m_planeTypes, 4 * size_t(g.m_planeCount));
    // What the builder indexes with the loaded values.
    for (uint32_t i = 0; i < g.m_emitterCount; ++i)
        s_sink = s_sink + g.m_emitterCloud[i] + g.m_emitterRank[i];
    for (const MdlBinaryMtl &m : g.m_binaryMtls.mtls)
        for (uint32_t k = m.firstConst; k < m.endConst; ++k)
            s_sink = s_sink + uint32_t(std::strlen(g.m_binaryMtls.consts[k].name));
    return 0;
}
