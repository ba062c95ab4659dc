// Render queue: turns the models handed to a device's render call into
// entries of the sort groups (visible, ready, inside the frustum, of this
// pass) and pins each queued model until the device has handed its frame
// to the driver.
#pragma once
#include <cstdint>
#include <vector>

class CIGrModel;
struct GrSubmodel;

void GrModelQueue(uint32_t deviceIndex, CIGrModel *model, float *categoryTriangles, uint32_t categoryMask,
                  uint32_t passFlags, std::vector<GrSubmodel *> *sortGroups);
// Drops the render references taken since the device's last release.
void GrModelQueueRelease(uint32_t deviceIndex);
// Forgets every row without touching the models (test fixtures).
void GrModelQueueReset();
