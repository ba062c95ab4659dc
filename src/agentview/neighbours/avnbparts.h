// Stand-ins for the agent view's own passes that are not built yet
// (character views, selection,
// mannequins, composites). Each records its call,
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

// Appends one printf-formatted line to a stand-in's records.
void AvNbRecordf(std::vector<std::string> *records, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Start-up passes.
void SelectInitialize();

// Shutdown passes.
void SelectShutdown();

// Per-frame passes.
void SelectUpdate(float seconds);

// Selection services the views call.
void SelectOnViewLeaving(uint32_t agentId, bool isChar);
void SelectSaveAndClearTargets();
void SelectRestoreTargets();
void SelectRefreshAgent(uint32_t agentId);
// No overlay is made: the ring stays none.
HMapOverlay SelectCreateRing(float radius, uint32_t ringArt);
// Hover and target marks: recorded, and moved between the views as the real
// selection does (the shown target is the manual one when set, else the
// automatic one).
void SelectSetHover(uint32_t agentId);
void SelectSetTargets(uint32_t manualAgentId, uint32_t autoAgentId);

std::vector<std::string> AvNbPartsRecords();
void AvNbPartsReset();
