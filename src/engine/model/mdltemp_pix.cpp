// Link stand-ins for the composite entry points until the composite module
// lands: an instance on the skeleton alone that keeps the placeholder.
#include "engine/model/mdlint.h"

HModel ModelCreateFromSkeleton(const char16_t *skelFileName, const float position[3], uint32_t flags,
                               const HGrTexture *blitTexs) {
    return ModelCreateEx(skelFileName, position, flags | MODEL_CREATE_NO_IMPOSTOR, blitTexs);
}

void ModelSetCompositeParts(HModel, uint32_t count, const char16_t *const *, uint32_t *partResults) {
    if (partResults)
        for (uint32_t i = 0; i < count; ++i)
            partResults[i] = 0;
}
