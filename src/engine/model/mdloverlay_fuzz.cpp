// Fuzz target over collision streams: any bytes, stored as a file of their
// own, are opened as a model's collision stream and read with both readers;
// the records become path walls and flat strips, each plane group a hull
// geoset. Every geoset made is checked for indexes inside its vertices and
// closed again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlint.h"
#include "engine/model/write/mdlcollwrite.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

const std::string &StreamPath() {
    return FuzzScratchFile("ksmdloverlay_fuzz", "model.mdl");
}

// Closes a geoset after checking what the builders promise of it.
void Finish(HGrGeoset h) {
    if (!h)
        return;
    const GrGeosetData &d = *IGrGeosetFromHandle(h)->m_data;
    if (d.vertexCount > 0x10000 || d.indices.Count() % 3)
        std::abort();
    for (uint32_t i = 0; i < d.indices.Count(); ++i)
        if (d.indices[i] >= d.vertexCount)
            std::abort();
    HandleClose(HandleToRec(h));
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1}, far[3] = {5, 5, 5};
    const std::vector<MdlwCollisionRecord> records = {
        {0, 0, 0, 0, 0}, {0, 0, 10, 0, 0}, {MODEL_FLAG_COLLISION_END, 0, 10, 10, 0},
        {MODEL_FLAG_COLLISION_POINT, 1, 3, 4, 5}, {0, 2, 0, 0, 1}, {MODEL_FLAG_COLLISION_END, 2, 0, 9, 1}};
    const std::vector<MdlwPlaneGroup> groups = {MdlwBoxPlanes(0, lo, hi), MdlwBoxPlanes(3, hi, far)};
    seeds->push_back(MdlwCollisionStream(MdlwClassFlagsChunk(0x10, 0x20), MdlwCollisionRecordsChunk(records),
                                         MdlwCylindersChunk({{10, 20, 0, 0}}), MdlwPlaneGroupsChunk(groups)));
    seeds->push_back(MdlwCollisionStream({}, {}, {}, MdlwPlaneGroupsChunk({MdlwBoxPlanes(1, lo, hi)})));
    seeds->push_back(MdlwCollisionStream({}, MdlwCollisionRecordsChunk(records), {}, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 14))
        return 0;  // hulls cost planes squared
    const std::string &path = StreamPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    const std::u16string name(path.begin(), path.end());
    HFile file = ModelOpenCollisionFile(name.c_str(), nullptr);
    if (!file)
        return 0;
    TArray<ModelCollisionRecord> records;
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionFile(file, nullptr, nullptr, &records, nullptr);
    ModelReadCollisionGroups(file, &flags, &counts, &planes);
    FileClose(file);

    HGrGeoset walls[2] = {}, flat[3] = {};
    ModelBuildPathGeosets(records.Ptr(), records.Count(), walls);
    ModelBuildFlatPathGeosets(records.Ptr(), records.Count(), flat);
    for (HGrGeoset h : walls)
        Finish(h);
    for (HGrGeoset h : flat)
        Finish(h);
    uint32_t at = 0;
    for (uint32_t g = 0; g < counts.Count(); ++g) {
        if (counts[g] > planes.Count() - at)
            std::abort();  // the reader gives every group its planes
        Finish(ModelBuildHullGeoset(planes.Ptr() + at, counts[g]));
        at += counts[g];
    }
    return 0;
}
