// Stand-ins, recorded with NbRecord, of the model calls the completion
// overlay makes until the model library offers them: a model from an
// archive file playing one sequence, whose sequences' lengths the tests set.
#pragma once
#include <cstdint>

// Records "Model create(<file>)"; returns a handle (never 0).
uint32_t GmNbModelCreate(uint32_t fileId);
// Records "Model sequence(<handle>, 0x<id>)".
void GmNbModelSetSequence(uint32_t model, uint32_t sequenceId);
// The number of sequences with the id and the first one's length.
uint32_t GmNbModelFindSequences(uint32_t model, uint32_t sequenceId, float *firstSeconds);
// Records "Model draw(<handle>)".
void GmNbModelDraw(uint32_t model, float elapsed);
// Records "Model close(<handle>)".
void GmNbModelClose(uint32_t model);

// Test control: the length of every sequence with the id (none unless set).
void GmNbModelSetSequenceLength(uint32_t sequenceId, float seconds);
void GmNbModelClearSequences();
