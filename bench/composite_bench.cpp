// Composite characters: rebuilding a six-part character (30,000 vertices in
// all, 60 bones, seams between neighbouring parts, three materials) with
// ModelSetCompositeParts, against loading the same six expanded part files
// with MdlLoadFile in the same run. The rebuild is timed with the part
// records still cached from the rebuild before (the steady state of a
// character changing its equipment) and with them flushed first, so that it
// loads them too.
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t SKELETON_ID = 0x5360;
constexpr uint32_t PARTS = 6;
constexpr uint32_t BONES = 60;
constexpr uint32_t BONES_PER_PART = BONES / PARTS;
// 50 x 100 vertices a part.
constexpr uint32_t COLUMNS = 49, ROWS = 99;

// The archive with the skeleton and the part files, and their paths.
struct Character {
    CRtlTestArchive archive;
    std::u16string skeleton;
    std::vector<std::u16string> parts;
    std::vector<const char16_t *> names;
    uint32_t vertices = 0;

    Character() {
        archive.Open("kscompbench");
        MdlCompBones bones;
        bones.bones = BONES;
        bones.posTimes = {0, 50000, 100000};
        bones.positions = {0, 0, 0, 5, 0, 0, 0, 0, 0};
        MdlExpSkeleton composited = MdlCompSkeleton(bones, true);
        skeleton = MdlTestPutModel(SKELETON_ID, MdlCompSkeletonFile(composited));
        const MdlExpSkeleton plain = MdlCompSkeleton(bones, false);
        std::vector<MdlCompPart> row = MdlCompRow(PARTS, 0, 0, 0, 100, 200, COLUMNS, ROWS);
        for (uint32_t i = 0; i < PARTS; ++i) {
            MdlCompPart &p = row[i];
            // Ten bones a part up its height: the seam vertices of two
            // neighbours sit on different bones.
            p.bone = [i](uint32_t, uint32_t r) { return i * BONES_PER_PART + r * BONES_PER_PART / (ROWS + 1); };
            p.texture = u"t" + std::u16string(1, char16_t(u'0' + i / 2));
            p.reducedLevels = true;
            vertices += (p.columns + 1) * (p.rows + 1);
            parts.push_back(MdlTestPutModel(SKELETON_ID + 1 + i, MdlCompPartFile(p, plain)));
        }
        for (const std::u16string &p : parts)
            names.push_back(p.c_str());
    }
};

// Arg 0: ModelSetCompositeParts with the parts cached; arg 1: the same
// after flushing them; arg 2: MdlLoadFile of the six part files.
void BM_CompositeRebuild(benchmark::State &state) {
    const int64_t mode = state.range(0);
    GrDeviceSetDriverProc(nullptr);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    {
        Character c;
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateFromSkeleton(c.skeleton.c_str(), at, MODEL_CREATE_NO_FADE_IN, nullptr);
        std::vector<uint32_t> results(PARTS);
        ModelSetCompositeParts(h, PARTS, c.names.data(), results.data());
        const CModelGeometry *g = MODEL_FROM_HANDLE(h)->m_geom;
        if (mode != 2 && (!ModelHasGeometry(h) || g->m_geoCount != 3))
            state.SkipWithError("the parts were not merged");
        std::vector<CModelGeometry *> loaded(PARTS);
        if (mode == 2)
            ModelFileFlushUnused();  // the loads below find nothing cached
        for (auto _ : state) {
            if (mode == 0) {
                ModelSetCompositeParts(h, PARTS, c.names.data(), results.data());
            } else if (mode == 1) {
                state.PauseTiming();
                ModelFileFlushUnused();
                state.ResumeTiming();
                ModelSetCompositeParts(h, PARTS, c.names.data(), results.data());
            } else {
                for (uint32_t i = 0; i < PARTS; ++i) {
                    MdlLoadFile(c.names[i], &loaded[i], nullptr, nullptr);
                    ModelFileAddInstance(loaded[i]);
                }
                state.PauseTiming();
                if (loaded[0]->m_geoCount != 1)
                    state.SkipWithError("a part did not load");
                for (CModelGeometry *p : loaded)
                    ModelFileRelease(p, 1);
                state.ResumeTiming();
            }
        }
        state.counters["vertices"] = double(c.vertices);
        state.counters["merged_vertices"] = [&] {
            double n = 0;
            for (uint32_t i = 0; i < g->m_geoCount; ++i)
                n += IGrGeosetGetVertexCount(IGrGeosetFromHandle(g->m_geosets[i]));
            return n;
        }();
        HandleClose(HandleToRec(h));
        ModelFileFlushUnused();
        ModelShutdown();
    }
    GrFrustumRelease();
    GrDeviceDestroy(device);
}
BENCHMARK(BM_CompositeRebuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
