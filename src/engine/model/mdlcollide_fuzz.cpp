// Fuzz target over a model file's collision stream: any bytes, stored as a
// file of their own and opened as a model named by its path, go through
// both readers (class flags, collision records, cylinders, plane groups)
// and the map's forms of them.
// What they return must be consistent: every plane count is backed by its
// planes and every group has the flags of a known kind.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/mdlint.h"
#include "engine/model/write/mdlcollwrite.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

const std::string &StreamPath() {
    return FuzzScratchFile("ksmdlcollide_fuzz", "model.mdl");
}

volatile float s_sink;

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const float lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6};
    const MdlBytes records = MdlwCollisionRecordsChunk({{0, 0, 1, 2, 3}, {0x2, 0, 4, 5, 6}, {0x1, 1, 7, 8, 9}});
    const MdlBytes cylinders = MdlwCylindersChunk({{10, 50, 0, 0}, {3, 4, -1, 2}});
    const MdlBytes groups = MdlwPlaneGroupsChunk({MdlwBoxPlanes(3, lo, hi), MdlwBoxPlanes(1, lo, hi), {0, {}}});
    seeds->push_back(MdlwCollisionStream(MdlwClassFlagsChunk(0x12, 0x34), records, cylinders, groups));
    seeds->push_back(MdlwCollisionStream({}, {}, {}, groups));
    seeds->push_back(MdlwCollisionStream(MdlwClassFlagsChunk(1, 2), records, {}, {}, 5));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string &path = StreamPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    const std::u16string name(path.begin(), path.end());
    HFile file = ModelOpenCollisionFile(name.c_str(), nullptr);
    if (!file)
        return 0;

    uint32_t skelFlags = 0, geomFlags = 0;
    TArray<ModelCollisionRecord> records;
    TArray<ModelCollisionCylinder> cylinders;
    ModelReadCollisionFile(file, &skelFlags, &geomFlags, &records, &cylinders);
    ModelReadCollisionFile(file, nullptr, nullptr, nullptr, nullptr);
    float sum = float(skelFlags ^ geomFlags);
    for (uint32_t i = 0; i < records.Count(); ++i)
        sum += records[i].x + records[i].y + records[i].z + float(records[i].flags + records[i].pathKind);
    for (uint32_t i = 0; i < cylinders.Count(); ++i)
        sum += cylinders[i].radius + cylinders[i].top + cylinders[i].bottom + float(cylinders[i].word);

    TArray<uint32_t> flags, planeCounts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionGroups(file, &flags, &planeCounts, &planes);
    if (flags.Count() != planeCounts.Count())
        std::abort();
    uint64_t planesCounted = 0;
    for (uint32_t i = 0; i < flags.Count(); ++i) {
        if (!flags[i])
            std::abort();  // a group of an unknown kind was taken
        planesCounted += planeCounts[i];
    }
    if (planesCounted != planes.Count())
        std::abort();
    for (uint32_t i = 0; i < planes.Count(); ++i)
        sum += planes[i].nx + planes[i].ny + planes[i].nz + planes[i].d;

    // The map's readers give the same records, in the file's order.
    TArray<ModelCollisionRecord> points;
    TArray<ModelLayerRecord> layers;
    uint32_t mapFlags = 0;
    ModelFileReadCollision(file, &points, &mapFlags, &layers);
    if (mapFlags != geomFlags || points.Count() != records.Count() || layers.Count() != cylinders.Count())
        std::abort();
    for (uint32_t i = 0; i < layers.Count(); ++i)
        if (layers[i].kind != cylinders[i].word)
            std::abort();
    TArray<uint32_t> solidFlags, solidCounts;
    TArray<ModelCollisionPlane> solidPlanes;
    ModelGetSolids(file, &solidFlags, &solidCounts, &solidPlanes);
    if (solidFlags.Count() != flags.Count() || solidPlanes.Count() != planes.Count())
        std::abort();
    s_sink = sum;
    FileClose(file);
    return 0;
}
