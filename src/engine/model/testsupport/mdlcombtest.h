// Parts and skeletons for the merge's tests: part geometry records loaded
// from written chunks, skeleton records made field by field, and a working
// table over them.
#pragma once

#include "engine/model/mdlcombine.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// A skinned geoset of three vertices (position, group, normal, one texture
// set) on material `mtl`, every vertex in one group of bone `bone`.
MdlExpGeoset MdlCombTestGeoset(uint16_t mtl, uint32_t bone);
// A part of one layered material of one layer sampling texture 0 and one
// geoset of it on bone 0.
MdlExpGeometry MdlCombTestPart();
// A cloth of three vertices on material `mtl`, one group of bone `bone`.
MdlExpCloth MdlCombTestCloth(uint32_t mtl, uint32_t bone);

// Loads the part with these texture and material-file names under this
// file name; fails the test when the loader refuses it.
std::unique_ptr<CModelGeometry> MdlCombTestLoadPart(const MdlExpGeometry &desc,
                                                    const std::vector<std::u16string> &textures = {u"t0", u"t1"},
                                                    const std::u16string &fileName = u"",
                                                    const std::vector<std::u16string> &amats = {u"m0"});

// A skeleton of the parts' signatures: one bone per parent number (1-based,
// 0 a root), `visTracks` visibility tracks, action points {id, x, y, z,
// transform, visibility number}.
using MdlCombTestPoint = std::array<uint32_t, 6>;
struct MdlCombTestSkeleton {
    CModelSkeleton s;
    std::vector<std::array<uint8_t, 6>> tracks;  // stand-in track blocks, one per bone
    MdlCombTestSkeleton(const std::vector<uint32_t> &parents, uint32_t visTracks = 0,
                        const std::vector<MdlCombTestPoint> &points = {});
    void SetPoints(const std::vector<MdlCombTestPoint> &points);
};

// A working table over a destination of its own.
struct MdlCombTestTable {
    CModelGeometry dest;
    MdlCombine::ComboTable t;
    std::vector<uint32_t> results;
    explicit MdlCombTestTable(CModelSkeleton *skel, uint32_t destFlags = 0);
    ~MdlCombTestTable();
    MdlCombTestTable(const MdlCombTestTable &) = delete;
    MdlCombTestTable &operator=(const MdlCombTestTable &) = delete;
    void Gather(const std::vector<CModelGeometry *> &parts);
};
