/*
 * Replays logged dynaset draws through the callback table and collects what each set writes. The
 * fixture below builds on this: it wraps a geometry in a material and a model, renders it into an
 * emptied log and replays that log. Handles made on the way are kept until teardown.
 */
#include "engine/gr/testsupport/grtestdyn.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cstring>

std::vector<GrTestDynasetDraw> GrTestDrawLoggedDynasets(uint32_t device, uint32_t passOverride) {
    const DdiCallbackTable *cb = DdiRecGetCallbacks(device);
    std::vector<GrTestDynasetDraw> out;
    for (const DdiRecRequest &req : DdiRecGetLog()) {
        if (req.type != DDI_CMD_DRAW_DYNASET)
            continue;
        DdiCmdDraw draw{};
        // Copies no more than the record holds; fields past the end of a short one stay zero.
        std::memcpy(&draw, req.bytes.data(), std::min(req.bytes.size(), sizeof(draw)));
        GrTestDynasetDraw d{};
        d.modelId = draw.modelId;
        d.setId = draw.setId;
        d.fvf = cb->dynasetGetVertexFvf(draw.setId);
        d.vertexCount = cb->dynasetGetVertexCount(draw.setId);
        // The buffers and the transformed word start as 0xCD bytes, so whatever the set leaves
        // unwritten shows up in the result instead of passing for zero.
        d.vertices.assign(size_t(d.vertexCount) * GrFvfGetVertexSize(d.fvf), 0xCD);
        uint32_t indexCount = cb->dynasetGetIndexCount(draw.setId);
        d.indices.assign(indexCount, 0xCDCD);
        uint32_t transformCount = 0;
        const GrMatrix *transforms = nullptr;
        cb->submodelTransforms(draw.modelId, draw.submodel, &transformCount, &transforms);
        d.transformed = 0xCDCDCDCD;
        // A driver that gets no vertex buffer skips the output.
        if (d.vertexCount)
            cb->dynasetOutput(d.vertexCount, d.vertices.data(), d.fvf, indexCount, d.indices.data(), draw.setId,
                              draw.frustumId, transforms, &d.transformed,
                              passOverride == ~0u ? draw.materialFlags : passOverride);
        out.push_back(std::move(d));
    }
    return out;
}

#include "base/rtl/rtlrand.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestmat.h"

void GrFxTest::SetUp() {
    GrDeviceTest::SetUp();
    // Seeded here and again in teardown, so random effects repeat from test to test and a test's
    // draws from the generator do not carry over.
    RandSeed(1);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1024, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
}

void GrFxTest::TearDown() {
    // The handles are closed while the device still exists; the base teardown destroys it.
    for (HandleRec *h : m_owned)
        HandleClose(h);
    m_owned.clear();
    GrDeviceTest::TearDown();
    RandSeed(1);
}

std::vector<GrTestDynasetDraw> GrFxTest::Draw(HandleRec *geometry, uint32_t materialFlags) {
    HGrMaterial material = GrTestMaterialCreate({1, 0, 1, materialFlags, 12}, 1, 1);
    // Recorded at once, as is the model below, so teardown closes both even if the test fails
    // later. The geometry is not added, because the caller closes it.
    m_owned.push_back(HandleToRec(material));
    const uint32_t visible = 1, color = 0xFFFFFFFF;
    HGrModel model = GrModelCreate(1, &geometry, &material, &visible, &color);
    m_owned.push_back(HandleToRec(model));
    GrModelSetFrustum(model);
    // The model takes its transform from an identity pushed for the moment; the pop gives the
    // caller's world matrix back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Emptied just before rendering, so the replay finds only this model's draws and none from an
    // earlier call.
    DdiRecClearLog();
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    GrDeviceFlush(nullptr);
    return GrTestDrawLoggedDynasets(GrDeviceGetId(m_device));
}
