// Stand-in for the model instances the 3-D model control loads, animates
// and draws, until the models module lands: each instance is one quad
// graphics model, and every call is recorded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grmodel.h"

HANDLE_DECLARE(HModel);

// A file name starting with "empty" gives an instance without graphics
// models.
HModel CtlNbModelCreateEx(const char16_t *fileName, const float position[3], uint32_t flags,
                          const void *blitTextures);
void CtlNbModelUpdate(HModel model, float seconds, TArray<HGrModel> *models, uint32_t flags);
void CtlNbModelSetSequence(HModel model, uint32_t sequence, uint32_t value);

std::vector<std::string> CtlNbModelRecords();
void CtlNbModelReset();
// Instances alive now.
uint32_t CtlNbModelLiveCount();
