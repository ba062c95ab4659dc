// Temporary definitions of the shared services the boxes use until their
// owner's file lands.
#include "base/services/url.h"
#include "engine/frame/frapi.h"
#include "ui/uidefs.h"

void UiLaunchUrlId(uint32_t urlId) {
    char url[256];
    UrlGet(urlId, sizeof(url), url);
    FrameBroadcastMsg(UI_MSG_LAUNCH_URL, url, nullptr);
}

uint32_t UiTerritoryGetTextId(int32_t territory) {
    static const uint32_t s_ids[7] = {2576, 2580, 2578, 2581, 2579, 2577, 2577};
    if (territory == -2)
        return 2575;
    return territory >= 0 && territory < 7 ? s_ids[territory] : 100298;
}
