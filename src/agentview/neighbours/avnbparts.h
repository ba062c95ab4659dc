// Stand-ins for the agent view's own passes that are not built yet
// (character views,
// projectiles, footprints, mannequins, composites). Each records its call,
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

// Start-up passes.
void AvFootprintInit();

// Shutdown passes.
void ProjectileShutdown();
void AvFlagShutdown();
void ItemViewFreeDropList();
void MannequinShutdown();
void GadgetViewFreeLaunchList();
void AvFootprintShutdown();

// Render passes.
void AvFootprintCollect();
void ProjectileUpdateAll();
void MannequinAddRenderModels(const MathVec3 &eye, TArray<HGrModel> *models);

// Item views re-evaluate their passive-tag flag when the focus changes;
// does nothing until item views exist.
void ItemRefreshPassiveTag(CAgentView *view);

std::vector<std::string> AvNbPartsRecords();
void AvNbPartsReset();
