#include "ui/game/neighbours/gmnbhud.h"

#include <map>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "main/neighbours/nbrecord.h"

namespace {

std::map<int32_t, uint32_t> s_colours;
uint32_t s_available = (1u << GM_START_MENU_ITEMS) - 1;

// Hot keys of the start-menu items 0..16 (298: none).
constexpr uint32_t START_MENU_KEYS[GM_START_MENU_ITEMS] = {184, 138, 143, 298, 185, 186, 228, 139, 140,
                                                          182, 194, 298, 298, 191, 191, 142, 189};
constexpr uint32_t AUTO_TOURN_ORDER[] = {0, 1, 1, 0};

}  // namespace

int32_t GmNbHudProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NbRecord("Hud create(%d)", FrameGetChildCode(hdr->frameId));
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const auto found = s_colours.find(FrameGetChildCode(hdr->frameId));
        if (found == s_colours.end() || !(paint->layers & 1))
            break;
        HGrMaterial material = GrMaterialCreateSolidColor(&found->second);
        FrameContentAddMaterial(hdr->frameId, &paint->frame, material, {1, 1}, {0, 0}, 0, nullptr);
        GrMaterialClose(material);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmNbHudSetColour(int32_t code, uint32_t argb) {
    s_colours[code] = argb;
}

void GmNbHudClearColours() {
    s_colours.clear();
}

void GmNbAutoTournContextCreate() {
    NbRecord("AutoTournContextCreate");
}
void GmNbAutoTournContextReset() {
    NbRecord("AutoTournContextReset");
}
void GmNbAutoTournContextDestroy() {
    NbRecord("AutoTournContextDestroy");
}
void GmNbGuildContextCreate() {
    NbRecord("GuildContextCreate");
}
void GmNbGuildContextReset() {
    NbRecord("GuildContextReset");
}
void GmNbGuildContextDestroy() {
    NbRecord("GuildContextDestroy");
}
void GmNbObserverContextCreate() {
    NbRecord("ObserverContextCreate");
}
void GmNbObserverContextReset() {
    NbRecord("ObserverContextReset");
}
void GmNbObserverContextDestroy() {
    NbRecord("ObserverContextDestroy");
}

void GmNbAutoTournGetOrderTable(const uint32_t **outPairs, uint32_t *outCount) {
    *outPairs = AUTO_TOURN_ORDER;
    *outCount = 2;
}

bool GmStartMenuItemIsAvailable(uint32_t item) {
    return item < GM_START_MENU_ITEMS && (s_available & (1u << item));
}

uint32_t GmNbStartMenuItemsOfKey(uint32_t key) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < GM_START_MENU_ITEMS; ++i)
        if (START_MENU_KEYS[i] == key)
            mask |= 1u << i;
    return mask;
}

void GmNbStartMenuSetAvailable(uint32_t mask) {
    s_available = mask;
}

void GmNbAvApplyPrefs() {
    NbRecord("AvApplyPrefs");
}
void GmNbAvSetNameMasks(uint32_t names, uint32_t bars) {
    NbRecord("AvSetNameMasks(0x%x, 0x%x)", names, bars);
}
void GmNbPartyFloaterLayerCreate(FrameId) {
    NbRecord("PartyFloaterLayerCreate");
}
void GmNbPartyFloatersCreate(FrameId, uint32_t filter) {
    NbRecord("PartyFloatersCreate(0x%x)", filter);
}
void GmNbLevelProgressSetup() {
    NbRecord("LevelProgressSetup");
}
void GmNbAreaLabelsShow() {
    NbRecord("AreaLabelsShow");
}
void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
void GmNbFloatersShutdown() {
    NbRecord("FloatersShutdown");
}
void GmNbSndPlay(uint32_t fileId, uint32_t flags) {
    NbRecord("SndPlay(%u, 0x%x)", fileId, flags);
}
