#include "engine/gr/grtrans.h"
void GrFrustumShutdown() {}
void GrFrustumRelease() {}
void GrTransformResetAll() {}
void GrDdiGetFrustumMatrices(uint32_t, float *, float *, float *) {}
