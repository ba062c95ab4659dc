// Stand-ins for the agent view's own passes that are not built yet
// (character views, composites). Each records its call,
// so tests can check the order the module drives them in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HMapOverlay);
template <class T>
class TArray;
class CAgentView;

// Appends one printf-formatted line to a stand-in's records.
void AvNbRecordf(std::vector<std::string> *records, const char *format, ...) __attribute__((format(printf, 2, 3)));

std::vector<std::string> AvNbPartsRecords();
void AvNbPartsReset();
