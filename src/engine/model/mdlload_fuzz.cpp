// Fuzz target over whole expanded model files: any bytes, stored as a file
// of its own, are loaded through the model loader for both records (the
// chunk-file header, the name lists, chunks 4000 and 4001, the lineage and
// its names, the rebloat path and the impostor check); the records are
// destroyed again, with everything they hold.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

const std::string &ModelPath() {
    return FuzzScratchFile("ksmdlload_fuzz", "model.mdl");
}

MdlBytes File(const MdlExpGeometry &g, const MdlExpSkeleton &s, const std::vector<std::u16string> &lineage) {
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                               {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                               {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0", u"t1"})},
                                               {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({u"s0", u"s1"})},
                                               {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList(lineage)},
                                               {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})},
                                               {MDL_CHUNK_EVENT_MODEL_NAMES, MdlWriteNameList({u"e0"})}});
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(File(MdlExpSampleGeometry(), MdlExpSampleSkeleton(), {u"anim.mdl"}));
    seeds->push_back(File(MdlExpSampleGeometry(), MdlExpSkeleton{}, {u"model.mdl"}));
    seeds->push_back(File(MdlExpGeometry{}, MdlExpSkeleton{}, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string &path = ModelPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    const std::u16string name(path.begin(), path.end());
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    MdlLoadFile(name.c_str(), &g, &s, nullptr);
    for (const MdlGeoset &geo : g->m_geoHdrs)
        MdlTestTouch(geo.indexes[2], 2 * size_t(geo.indexCount[2]));
    for (CModelSkeleton *member : s->m_lineage)
        MdlTestUse(member ? member->m_seqCount : 0);
    ModelFileDestroy(g);
    ModelFileDestroy(s);
    ModelFileFlushUnused();
    if (ModelFileCacheCount())
        std::abort();  // a record escaped its owner
    return 0;
}
