// TEMPORARY: see uitemp_charstage.h.
#include "ui/uitemp_charstage.h"

#include "base/rtl/rtlhandle.h"

// Owns its model handle, which may be null; the functions that call the model library check for
// that first.
class CharStageModel {
public:
    HModel model = nullptr;
    float height = 0;
    float variants[2] = {};
    // The models gathered by the last update, kept so that Collect can hand them out again without
    // advancing the model.
    TArray<HGrModel> list{64};
};

void CharStageModelMeasure(CharStageModel *model, float heights[2], float *height) {
    heights[0] = model->variants[0];
    heights[1] = model->variants[1];
    if (height)
        *height = model->height;
}

void CharStageModelGetActionPoints(CharStageModel *model, uint32_t key, TArray<MathVec3> *positions,
                                   TArray<MathVec3> *directions) {
    // With no model, or one without geometry, both arrays are left as they were.
    if (model->model && ModelHasGeometry(model->model))
        ModelGetActionPoints(model->model, key, positions, directions);
}

float CharStageModelGetScale(const CharStageModel *model) {
    // Without a model the scale is the neutral 1.
    return model->model ? ModelGetScale(model->model) : 1.0f;
}

void CharStageModelClearHighlight(CharStageModel *model) {
    if (model->model)
        ModelEffectRemove(model->model, 4);
}

void CharStageModelUpdate(CharStageModel *model, float elapsedSeconds, TArray<HGrModel> *renderList) {
    // Cleared first, so the list holds this update's models only; with no model it ends up empty.
    model->list.Clear();
    if (model->model)
        ModelUpdate(model->model, elapsedSeconds, &model->list, 0);
    // Appends to the caller's list, which may be null here but not in Collect.
    if (renderList)
        renderList->AddArray(model->list);
}

void CharStageModelCollect(const CharStageModel *model, TArray<HGrModel> *renderList) {
    renderList->AddArray(model->list);
}

CharStageModel *CharStageModelTempCreate(HModel model, float height, float variant0, float variant1) {
    auto *m = new CharStageModel;
    m->model = model;
    // Goes through the setter, so tests can change the same three heights later.
    CharStageModelTempSetHeights(m, height, variant0, variant1);
    return m;
}

void CharStageModelTempSetHeights(CharStageModel *model, float height, float variant0, float variant1) {
    model->height = height;
    model->variants[0] = variant0;
    model->variants[1] = variant1;
}

HModel CharStageModelTempGetModel(CharStageModel *model) {
    return model->model;
}

void CharStageModelTempDestroy(CharStageModel *model) {
    // The handle is closed first, while the object that holds it still exists.
    if (model->model)
        HandleClose(HandleToRec(model->model));
    delete model;
}
