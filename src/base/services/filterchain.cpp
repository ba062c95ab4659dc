/*
 * Runs data through a row of conversion stages, switching between the caller's array and a scratch
 * array so that a stage reads the previous output while writing its own.
 */
#include "base/services/filterchain.h"

#include <cstring>

uint32_t FilterChainRun(uint32_t bytes, const void *data, uint32_t fromStage, uint32_t toStage,
                        const FilterStageProc *stages, void *context, TArray<uint8_t> *outArray) {
    TArray<uint8_t> scratch;
    TArray<uint8_t> *outputs[2] = {outArray, &scratch};
    uint32_t inBytes = bytes;
    const void *inData = data;
    const TArray<uint8_t> *inArray = nullptr;
    uint32_t stage = fromStage;
    uint32_t turn = 0;
    for (; stage < toStage; ++stage) {
        if (!stages[stage])
            break;
        TArray<uint8_t> *out = outputs[turn];
        // Never write into the array that holds this stage's input.
        if (out == inArray) {
            turn ^= 1;
            out = outputs[turn];
        }
        out->Clear();
        // On failure inData and inBytes still describe the last good output.
        if (!stages[stage](inBytes, inData, context, out))
            break;
        inArray = out;
        inBytes = out->Count();
        inData = out->Ptr();
        turn ^= 1;
    }
    // After two stages the result lies in scratch, after three in outArray; with none run, the
    // input is copied.
    if (inArray != outArray) {
        outArray->SetCount(inBytes);
        if (inBytes)
            memmove(outArray->Ptr(), inData, inBytes);
    }
    scratch.Free();
    return stage;
}
