// Composite characters on the software GL: building a dressed player
// composite (skeleton, face, hair, four body parts and three items, one of
// them dyed) from the test world's files until CompositeUpdateAll leaves no
// work and every texture has arrived (arg 0), against loading the same part
// model files as plain model instances and their texture files in the same
// run (arg 1; goal: the composite at most 2 times as slow). Both start with
// no file records or textures cached.
#include "base/rtl/rtlhandle.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;

std::vector<const CpsTestPart *> Dressed(const CpsTestWorld &w) {
    return {&w.skeleton, &w.face[0][0], &w.hair[0][0], &w.body[0], &w.body[1], &w.body[2], &w.body[3],
            &w.itemDyed, &w.itemOverlay, &w.itemNoGeometry};
}

bool BuildComposite(const CpsTestWorld &w) {
    const float at[3] = {0, 0, 0};
    const uint32_t appearance = CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, CPS_TEST_PROFESSION);
    HModel model = nullptr;
    float scale = 0;
    HCompositePlayer c = CompositeCreatePlayer(0, 0, appearance, at, &model, &scale);
    if (!c || !model)
        return false;
    CompositeSetItem(c, w.itemDyed.id, 0x1234, 1);
    CompositeSetItem(c, w.itemOverlay.id, 0, 0);
    CompositeSetItem(c, w.itemNoGeometry.id, 0, 0);
    do
        CompositeUpdateAll();
    while (!CompositeIsIdle() || !CpsTestSettleTextures());
    HandleClose(HandleToRec(model));
    HandleClose(HandleToRec(c));  // the last composite: the caches empty
    return true;
}

void LoadPlain(const CpsTestWorld &w) {
    const float at[3] = {0, 0, 0};
    std::vector<HModel> models;
    std::vector<HGrTexture> textures;
    for (const CpsTestPart *p : Dressed(w)) {
        if (p->geometry[0])
            models.push_back(ModelCreate(MdlTestArchivePath(p->geometry[0]).c_str(), at));
        for (uint32_t t : p->texture[0])
            if (t)
                textures.push_back(GrTextureCreateFromFile(MdlTestArchivePath(t).c_str(), 64));
    }
    CpsTestSettleTextures();
    for (HModel m : models)
        HandleClose(HandleToRec(m));
    for (HGrTexture t : textures)
        HandleClose(HandleToRec(t));
}

// Arg 0: the dressed composite; arg 1: its part files as plain models and textures.
void BM_CompositeBuildDressed(benchmark::State &state) {
    const bool plain = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, false);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("kscpsbench");
        GrTextureLimitModifications(false);
        ModelSetKeepUnusedFiles(0);
        const CpsTestWorld world = CpsTestPutWorld();
        CompositeDataLoad(world.dataFileId);
        for (auto _ : state) {
            if (plain)
                LoadPlain(world);
            else if (!BuildComposite(world)) {
                state.SkipWithError("no composite made");
                break;
            }
        }
        CompositeTextureCacheClear();
        CompositeDataFree();
        ModelShutdown();
        CpsTestSettleTextures();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_CompositeBuildDressed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
