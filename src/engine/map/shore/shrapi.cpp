/*
 * Entry points of the shore element, which mostly check their pointers and forward to the ShoreMap
 * held in CShore. An update first gives the map the camera and the chains, then animates it;
 * rendering passes the caller's model list on to the map.
 */
#include "engine/map/shore/shrapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/shore/shrchain.h"

CShore *ShoreCreateDefault(const MapRect &mapRect) {
    auto *shore = new CShore;
    ShoreMapInit(&shore->map, mapRect);
    return shore;
}

void ShoreDestroy(CShore *shore) {
    if (!shore)
        return;
    ShoreMapFree(&shore->map);
    // The array holds plain pointers, so each chain is destroyed before the array's own storage
    // goes.
    for (uint32_t i = 0; i < shore->chains.Count(); ++i)
        ShoreChainDestroy(shore->chains[i]);
    shore->chains.Free();
    delete shore;
}

void ShoreUpdate(CShore *shore, float elapsed, float waterLevel, const MathVec3 &camera) {
    ASSERTMSG(shore, "shore");
    ShoreMapSetCamera(&shore->map, shore->chains, camera);
    ShoreMapAnimate(&shore->map, elapsed, waterLevel);
}

void ShoreSetLight(CShore *shore, const MathVec3 &direction, const uint8_t diffuse[3], float diffuseScale,
                   const uint8_t ambient[3], float ambientScale) {
    ASSERTMSG(shore, "shore");
    ShoreMapSetLight(&shore->map, direction, diffuse, diffuseScale, ambient, ambientScale);
}

void ShoreRender(CShore *shore, TArray<HGrModel> *models) {
    ASSERTMSG(shore, "shore");
    ASSERTMSG(models, "models");
    ShoreMapRender(&shore->map, models);
}
