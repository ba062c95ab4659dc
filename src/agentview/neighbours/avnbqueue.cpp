/*
 * Turns footprint and projectile calls into text lines in one file-wide list, written through
 * AvNbRecordf, and hands tests a copy of it. Reset empties the list and also lets projectiles be
 * created again.
 */
#include "agentview/neighbours/avnbqueue.h"

#include <cstdio>

#include "agentview/neighbours/avnbparts.h"
#include "base/rtl/rtlfile.h"

namespace {
std::vector<std::string> s_records;
bool s_projectileRefused = false;
// A distinct non-null value; never dereferenced.
char s_projectile;
}  // namespace

void AvFootprintAdd(const MapPoint &point, const float foot[3], const float facing[2], float scale, uint32_t kind) {
    AvNbRecordf(&s_records, "AvFootprintAdd(%.1f,%.1f,%u,%.1f,%.1f,%.1f,%.2f,%.2f,%.2f,%u)", double(point.x),
                double(point.y), point.plane, double(foot[0]), double(foot[1]), double(foot[2]), double(facing[0]),
                double(facing[1]), double(scale), kind);
}

AvProjectile *ProjectileCreate(const char16_t *path, const float start[3], const float end[3], float seconds,
                               uint32_t flags) {
    // Recorded before the refusal is considered, so a refused projectile still leaves its line. A
    // null path is logged as file 0x0.
    AvNbRecordf(&s_records, "ProjectileCreate(0x%x,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,0x%x)",
                path ? ExtractArchiveFileId(path, nullptr) : 0, double(start[0]), double(start[1]), double(start[2]),
                double(end[0]), double(end[1]), double(end[2]), double(seconds), flags);
    // Every accepted call returns the same address, so callers can test it for null but cannot
    // tell two projectiles apart.
    return s_projectileRefused ? nullptr : reinterpret_cast<AvProjectile *>(&s_projectile);
}
void ProjectileSetStreak(AvProjectile *, uint32_t streakClass) {
    AvNbRecordf(&s_records, "ProjectileSetStreak(%u)", streakClass);
}

std::vector<std::string> AvNbQueueRecords() { return s_records; }
void AvNbQueueReset() {
    s_records.clear();
    s_projectileRefused = false;
}
void AvNbQueueSetProjectileRefused(bool refused) { s_projectileRefused = refused; }
