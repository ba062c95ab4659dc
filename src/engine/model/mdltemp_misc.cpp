// Link stand-in until the overlay module is merged: stores the kind only.
#include "engine/model/mdlint.h"

bool ModelSetOverlay(CModel *m, uint32_t kind) {
    if (kind > MODEL_OVERLAY_KIND_COUNT)
        return false;
    m->m_overlayKind = kind;
    return true;
}
