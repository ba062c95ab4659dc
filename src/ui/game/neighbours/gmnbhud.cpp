#include "ui/game/neighbours/gmnbhud.h"

#include <map>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "main/neighbours/nbrecord.h"

namespace {

std::map<int32_t, uint32_t> s_colours;

}  // namespace

int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("MapThumb create(%u)", unsigned(*static_cast<const uintptr_t *>(msg)));
    return FrameDefProc(hdr, msg, out);
}

const void *GmNbCompositeCreateMonster(uint32_t modelFile, uint32_t partFile) {
    NbRecord("CompositeCreateMonster(%u, %u)", modelFile, partFile);
    return nullptr;
}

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

void GmNbAvApplyPrefs() {
    NbRecord("AvApplyPrefs");
}
void GmNbAvSetNameMasks(uint32_t names, uint32_t bars) {
    NbRecord("AvSetNameMasks(0x%x, 0x%x)", names, bars);
}
void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
void GmNbSndPlay(uint32_t fileId, uint32_t flags) {
    NbRecord("SndPlay(%u, 0x%x)", fileId, flags);
}
