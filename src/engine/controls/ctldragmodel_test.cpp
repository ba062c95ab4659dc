/*
 * Checks that the drag model control shows a model through a handle of its own and puts it into
 * the image layer alone. Each test creates the control on the fixture's quad, lets Update run the
 * paint, and then compares the model objects behind the layer's handles, since the shown content
 * changes only with a paint.
 */
#include "engine/controls/ctldragmodel.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

namespace {

class CtlDragModelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        const uint32_t argb = 0xff00ff00;
        HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
        model = FrameModelQuad({0, 0, 10, 10}, {0, 0}, {1, 1}, material);
        GrMaterialClose(material);
    }
    // The fixture still owns its handle here, whatever the control did with its duplicate.
    void TearDown() override {
        if (model)
            HandleClose(HandleToRec(model));
        CtlTest::TearDown();
    }
    // The graphics models a layer shows (handles differ from the caller's).
    static std::vector<CIGrModel *> Shown(FrameId f, uint32_t layer) {
        const HGrModel *models = nullptr;
        const uint32_t count = FrameContentGetModels(f, layer, &models);
        std::vector<CIGrModel *> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(IGrModelFromHandle(models[i]));
        return out;
    }
    // Equal to Shown only when the layer holds exactly this one model; a second addition would
    // give two entries and fail.
    std::vector<CIGrModel *> Mine() const { return {IGrModelFromHandle(model)}; }
    HGrModel model = nullptr;
};

TEST_F(CtlDragModelTest, ShowsItsOwnDuplicateAndLetsTheCallerKeepTheModel) {
    const FrameId f = Make(CtlDragModelProc, 0, {0, 0, 50, 50}, reinterpret_cast<uintptr_t>(model));
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);
    Update();
    EXPECT_EQ(Shown(f, CTL_LAYER_IMAGE), Mine());
    FrameSendMsg(f, CTL_DRAG_MODEL_MSG_SET_MODEL, nullptr, nullptr);
    EXPECT_EQ(Shown(f, CTL_LAYER_IMAGE).size(), 1u);  // until the next paint
    Update();
    EXPECT_TRUE(Shown(f, CTL_LAYER_IMAGE).empty());
    // The caller's handle outlives the control's duplicate.
    FrameSendMsg(f, CTL_DRAG_MODEL_MSG_SET_MODEL, model, nullptr);
    FrameDestroy(f);
    EXPECT_EQ(FrameTestModelBounds(model).x1, 10);
}

TEST_F(CtlDragModelTest, RebuildOfAnotherLayerAloneLeavesTheModelWhereItIs) {
    const FrameId f = Make(CtlDragModelProc, 0, {0, 0, 50, 50}, reinterpret_cast<uintptr_t>(model));
    Update();
    // The image layer is rebuilt first and must end with one entry, not two. The box and text
    // passes rebuild layers the control adds nothing to, so the image content has to stay.
    for (uint32_t layer : {CTL_LAYER_IMAGE, CTL_LAYER_BOX, CTL_LAYER_TEXT, 0u}) {
        FrameInvalidateLayers(f, 1u << layer);
        Update();
        EXPECT_EQ(Shown(f, CTL_LAYER_IMAGE), Mine()) << layer;
        EXPECT_TRUE(Shown(f, CTL_LAYER_BOX).empty()) << layer;
    }
}

}  // namespace
