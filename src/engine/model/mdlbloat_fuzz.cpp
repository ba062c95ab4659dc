// Fuzz target over the expansion of a compressed model file (stream 0): the
// input is the chunk file itself. Every chunk must expand or fail cleanly.
// The streams are not written: the expansion runs on chunk files in memory.
#include "base/services/riff.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "fuzz/fuzzseed.h"

// Supplies one well-formed type-2 file with geometry, cloth, a skeleton, a name list and a 3002
// chunk, so that mutations start from input that gets past the first checks.
void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    MdlwGeometry geom;
    geom.lod1 = 0.5f;
    geom.geosets.push_back(MdlwQuadGeoset());
    MdlwCloth cloth;
    // Five rows of two vertices make 10 vertices. The index loop below joins neighbouring rows
    // into four quads, and its last one, at a = 6, reaches vertex 9.
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x < 2; ++x)
            cloth.vertices.insert(cloth.vertices.end(), {float(x), float(y), 0});
    for (uint16_t a = 0; a < 8; a += 2)
        cloth.indexes.insert(cloth.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2),
                                                   uint16_t(a + 1), uint16_t(a + 3)});
    cloth.lockCount = 2;
    cloth.words = {1, 2};
    cloth.bending = 1;
    geom.cloths.push_back(cloth);
    MdlwSkeleton skel = MdlwSampleSkeleton();
    skel.bones[0].posTimes = {0, 10};
    // Two key times go with two position triples, (0, 0, 0) and (1, 1, 1).
    skel.bones[0].posValues = {0, 0, 0, 1, 1, 1};
    skel.sounds.push_back({5, 100, 0, 0});
    skel.soundFiles = MdlBytes(12, 0);
    skel.eventTimes = {1};
    skel.eventTypes = {0};
    skel.eventIndexes = {0};
    seeds->push_back(MdlwChunkFile(2, {{3000, MdlwGeometryChunk(geom)},
                                       {3001, MdlwSkeletonChunk(skel)},
                                       {3003, MdlwNameList({u"a.tex"})},
                                       {3002, {2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                               15, 16}}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Inputs above 1 MiB are skipped, which bounds the work per run and keeps the cast to 32 bits
    // exact.
    if (size > 1 << 20)
        return 0;
    HRiff source = RiffOpen(RIFF_OPEN_INPLACE, uint32_t(size), data);
    if (!source)
        return 0;
    HRiff expanded = RiffCreate(2), collision = RiffCreate(2);
    const char16_t path[] = {0x121, 0x100, 0};
    MdlExpandFile(path, source, expanded, collision);
    TArray<uint8_t> out;
    // Serializing takes the finished chunk files through the same step that MdlBloat runs before
    // writing its streams.
    RiffSerialize(expanded, &out);
    RiffSerialize(collision, &out);
    HandleClose(HandleToRec(source));
    HandleClose(HandleToRec(expanded));
    HandleClose(HandleToRec(collision));
    return 0;
}
