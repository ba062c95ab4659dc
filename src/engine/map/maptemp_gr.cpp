// Temporary, until the graphics core offers it (deleted at merge): binds
// models to the current light zone; the default zone is bound as none.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"

void GrModelArrayUseLightZone(uint32_t count, const HGrModel *models) {
    CGrLightZone *zone = GrLightZoneGetCurrent();
    if (zone == GrLightZoneGetDefault())
        zone = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel *m = IGrModelFromHandle(models[i]);
        ASSERT(m->m_renderRefCount == 0);
        if (zone)
            zone->m_refCount.fetch_add(1);
        if (CHandleObject *old = m->m_lightZone) {
            const int32_t previous = old->m_refCount.fetch_sub(1);
            ASSERT(previous);
            if (previous == 1)
                delete old;
        }
        m->m_lightZone = zone;
    }
}
