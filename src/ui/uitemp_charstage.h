// TEMPORARY stand-in for the character stage model, deleted when the real
// one lands: only the calls the pre-game stage makes of it, plus a maker
// for tests. The stage includes nothing else of it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/model/mdlapi.h"

class CharStageModel;

// heights: the two variant heights; height (may be null): the current one.
void CharStageModelMeasure(CharStageModel *model, float heights[2], float *height);
void CharStageModelGetActionPoints(CharStageModel *model, uint32_t key, TArray<MathVec3> *positions,
                                   TArray<MathVec3> *directions);
float CharStageModelGetScale(const CharStageModel *model);
void CharStageModelClearHighlight(CharStageModel *model);
void CharStageModelUpdate(CharStageModel *model, float elapsedSeconds, TArray<HGrModel> *renderList);
void CharStageModelCollect(const CharStageModel *model, TArray<HGrModel> *renderList);

// Tests only: a stage model around a model instance (taken over) with fixed
// heights.
CharStageModel *CharStageModelTempCreate(HModel model, float height, float variant0, float variant1);
void CharStageModelTempSetHeights(CharStageModel *model, float height, float variant0, float variant1);
HModel CharStageModelTempGetModel(CharStageModel *model);
void CharStageModelTempDestroy(CharStageModel *model);
