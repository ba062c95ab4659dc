/*
 * Builds the inputs of the merge tests: part geometries that go through the real chunk writer and
 * loader, skeleton records filled in directly, and a table that runs ComboGather over them. The
 * skeleton has to be complete before a table is made from it and must outlive that table.
 */
#include "engine/model/testsupport/mdlcombtest.h"

#include "engine/model/testsupport/mdlloadtest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t COMB_TEST_FVF = 0x1 | 0x2 | 0x4 | 0x10;  // position, group, normal, one texture set

void Names(MdlNameList *list, const std::vector<std::u16string> &names) {
    const std::vector<uint8_t> bytes = MdlWriteNameList(names);
    MdlNameListLoad(list, bytes.data(), uint32_t(bytes.size()));
}

}  // namespace

MdlExpGeoset MdlCombTestGeoset(uint16_t mtl, uint32_t bone) {
    MdlExpGeoset s;
    s.mtl = mtl;
    s.vertexCount = 3;
    s.mdlFvf = COMB_TEST_FVF;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 3);
    s.indexes[0] = {0, 1, 2};
    s.groups = {1};
    s.boneRefs = {bone};
    return s;
}

MdlExpGeometry MdlCombTestPart() {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    g.geosets.push_back(MdlCombTestGeoset(0, 0));
    return g;
}

MdlExpCloth MdlCombTestCloth(uint32_t mtl, uint32_t bone) {
    MdlExpCloth c;
    c.mtl = mtl;
    c.groupCounts = {1};
    c.transforms = {bone};
    // Three vertices of three coordinates, the corners of a right triangle.
    c.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    c.indexes = {0, 1, 2};
    return c;
}

std::unique_ptr<CModelGeometry> MdlCombTestLoadPart(const MdlExpGeometry &desc,
                                                    const std::vector<std::u16string> &textures,
                                                    const std::u16string &fileName,
                                                    const std::vector<std::u16string> &amats) {
    auto g = std::make_unique<CModelGeometry>();
    Names(&g->m_baseTexNames, textures);
    Names(&g->m_amatNames, amats);
    g->m_fileName = fileName;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; the
    // record is therefore returned even after a refused load.
    EXPECT_EQ(MdlTestLoadGeometry(g.get(), MdlWriteGeometryChunk(desc)), 0u);
    return g;
}

MdlCombTestSkeleton::MdlCombTestSkeleton(const std::vector<uint32_t> &parents, uint32_t visTracks,
                                         const std::vector<MdlCombTestPoint> &points)
    : tracks(parents.size()) {
    // A default description, used only for its signatures, so that the skeleton matches parts
    // written with the defaults.
    const MdlExpGeometry g;
    s.m_modelSignature = g.modelSignature;
    s.m_visSignature = g.visSignature;
    s.m_fileName = u"skel.mdl";
    s.m_geoAnimCount = uint32_t(parents.size());
    s.m_bones.resize(parents.size());
    for (size_t i = 0; i < parents.size(); ++i) {
        MdlBone &b = s.m_bones[i];
        // Pivots differ from bone to bone: bone 2 gets (2, 4, 6), so a mixed-up bone shows in the
        // results.
        b.pivot[0] = float(i);
        b.pivot[1] = float(2 * i);
        b.pivot[2] = float(3 * i);
        b.flags = parents[i];
        // Points into tracks, which got its full size in the initializer list; resizing it later
        // would leave these pointers dangling.
        b.track = tracks[i].data();
    }
    s.m_visTrackCount = visTracks;
    s.m_visTracks.assign(visTracks, nullptr);
    SetPoints(points);
}

void MdlCombTestSkeleton::SetPoints(const std::vector<MdlCombTestPoint> &points) {
    s.m_actionPointCount = uint32_t(points.size());
    // The extra byte keeps the request above zero when there are no points. A point holds 24
    // bytes, so MDL_ACTION_POINT_BYTES must not exceed that.
    uint8_t *p = s.m_store.Put(nullptr, MDL_ACTION_POINT_BYTES * points.size() + 1);
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(p + MDL_ACTION_POINT_BYTES * i, points[i].data(), MDL_ACTION_POINT_BYTES);
    s.m_actionPoints = p;
}

MdlCombTestTable::MdlCombTestTable(CModelSkeleton *skel, uint32_t destFlags) {
    dest.m_geometryFlags = destFlags;
    t.dest = &dest;
    t.skel = skel;
    t.flags = destFlags;
    // One entry per bone of the skeleton, sized once here.
    t.remap.assign(skel->m_geoAnimCount, MdlCombine::TransformRemap{});
}

MdlCombTestTable::~MdlCombTestTable() {
    // The table owns the sets gathered into it, which is why copying it is disabled.
    for (MdlCombine::ComboSet *set : t.sets)
        delete set;
}

void MdlCombTestTable::Gather(const std::vector<CModelGeometry *> &parts) {
    // Sized to the parts because ComboGather receives a bare pointer; the fill value makes an
    // entry that was never written stand out.
    results.assign(parts.size(), 0xDEADu);
    MdlCombine::ComboGather(&t, uint32_t(parts.size()), parts.data(), results.data());
}
