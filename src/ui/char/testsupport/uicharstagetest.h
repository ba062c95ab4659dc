// Stage models dressed from the composite test world (CpsTestPutWorld, its
// data loaded) as the stage shows them.
#pragma once
#include <cstdint>

#include "ui/char/uicharstage.h"

// The test world's character of the given sex and body size (-8 to 7).
uint32_t CharStageTestAppearance(uint32_t sex, int32_t size = 0);
// Lets the composites finish building and the file tasks deliver.
void CharStageTestSettle();
// Gives the stage model the appearance and updates it once without taking
// its render list, so that it measures as on the stage.
void CharStageTestDress(CharStageModel *model, uint32_t appearance);
