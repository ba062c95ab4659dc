/*
 * Writes the arguments in decimal, so a negative delta keeps its minus sign, and shares one record
 * list with chnbview.cpp through CharNbRecord.
 */
#include "char/cli/neighbours/chnbgain.h"

#include <string>

#include "char/cli/neighbours/chnbview.h"

void AvShowGain0(uint32_t agent, int32_t delta) {
    CharNbRecord("AvShowGain0 " + std::to_string(agent) + " " + std::to_string(delta));
}

void AvShowFactionGain(uint32_t agent, uint32_t kind, int32_t delta) {
    CharNbRecord("AvShowFactionGain " + std::to_string(agent) + " " + std::to_string(kind) + " " +
                 std::to_string(delta));
}
