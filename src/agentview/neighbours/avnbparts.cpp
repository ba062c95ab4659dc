#include "agentview/neighbours/avnbparts.h"

#include <cstdarg>
#include <cstdio>

#include "agentview/avmanager.h"
#include "agentview/avview.h"

namespace {
std::vector<std::string> s_records;
void s_Record(const char *name) {
    s_records.emplace_back(name);
}
}  // namespace

void AvNbRecordf(std::vector<std::string> *records, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    records->emplace_back(line);
}

void AvFootprintInit() { s_Record("AvFootprintInit"); }

void ProjectileShutdown() { s_Record("ProjectileShutdown"); }
void AvFlagShutdown() { s_Record("AvFlagShutdown"); }
void ItemViewFreeDropList() { s_Record("ItemViewFreeDropList"); }
void MannequinShutdown() { s_Record("MannequinShutdown"); }
void GadgetViewFreeLaunchList() { s_Record("GadgetViewFreeLaunchList"); }
void AvFootprintShutdown() { s_Record("AvFootprintShutdown"); }

void AvFootprintCollect() { s_Record("AvFootprintCollect"); }
void ProjectileUpdateAll() { s_Record("ProjectileUpdateAll"); }
void MannequinAddRenderModels(const MathVec3 &, TArray<HGrModel> *) { s_Record("MannequinAddRenderModels"); }

void ItemRefreshPassiveTag(CAgentView *) {}

std::vector<std::string> AvNbPartsRecords() { return s_records; }
void AvNbPartsReset() {
    s_records.clear();
}
