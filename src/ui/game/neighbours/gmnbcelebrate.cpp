/*
 * Model handles are numbers counted up from 1 and are not checked by the calls that take them.
 * Sequence lengths are stored by sequence id alone, so all models share them. Clearing the lengths
 * does not restart the handles.
 */
#include "ui/game/neighbours/gmnbcelebrate.h"

#include <map>

#include "main/neighbours/nbrecord.h"

namespace {

std::map<uint32_t, float> s_lengths;
uint32_t s_next = 1;

}  // namespace

uint32_t GmNbModelCreate(uint32_t fileId) {
    NbRecord("Model create(%u)", fileId);
    return s_next++;
}

void GmNbModelSetSequence(uint32_t model, uint32_t sequenceId) {
    NbRecord("Model sequence(%u, 0x%X)", model, sequenceId);
}

uint32_t GmNbModelFindSequences(uint32_t, uint32_t sequenceId, float *firstSeconds) {
    const auto found = s_lengths.find(sequenceId);
    // An unknown id leaves firstSeconds unwritten, so callers must check the count first.
    if (found == s_lengths.end())
        return 0;
    *firstSeconds = found->second;
    return 1;
}

void GmNbModelDraw(uint32_t model, float) {
    NbRecord("Model draw(%u)", model);
}

void GmNbModelClose(uint32_t model) {
    NbRecord("Model close(%u)", model);
}

void GmNbModelSetSequenceLength(uint32_t sequenceId, float seconds) {
    s_lengths[sequenceId] = seconds;
}

void GmNbModelClearSequences() {
    s_lengths.clear();
}
