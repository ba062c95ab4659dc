/*
 * Builds the appearance word of a character of the composite test world and dresses a stage model
 * in it, settling the composites before the model is updated.
 */
#include "ui/char/testsupport/uicharstagetest.h"

#include "base/os/exe/exefileq.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/testsupport/cpstestparts.h"

uint32_t CharStageTestAppearance(uint32_t sex, int32_t size) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, CPS_TEST_PROFESSION) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, uint32_t(size));
}

void CharStageTestSettle() {
    // Four passes at most, so a composite that never goes idle cannot hang the test.
    for (uint32_t pass = 0; pass < 4 && !CompositeIsIdle(); ++pass)
        CompositeUpdateAll();
    ExeFileTaskDrain();
}

void CharStageTestDress(CharStageModel *model, uint32_t appearance) {
    CharStageModelSetAppearance(model, appearance);
    CharStageTestSettle();
    CharStageModelUpdate(model, 0.0f, nullptr);
}
