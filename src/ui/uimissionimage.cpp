/*
 * Builds a control from a picture child, with an optional panel and caption, and fills it from a
 * mission id. The id arrives as the create parameter or in message 70, and both ways lead to
 * UiMissionImageSet, which finds the file, requests its download and sends a material to the
 * picture child. UiMapThumbProc adapts the create parameter and otherwise forwards to the same
 * procedure.
 */
#include "ui/uimissionimage.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "download/dlapi.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t IMAGE_STYLES = 0x80;
constexpr int32_t IMAGE_LAYER = 1;
constexpr uint32_t CAPTION_STYLES = 0xA4080;
constexpr int32_t CAPTION_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t PANEL_PARAM = 1;
constexpr uint32_t DOWNLOAD_FLAGS = 16;
constexpr uint32_t PICTURE_OP = 7, PICTURE_ARG = 402;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr float PICTURE_SIZE = 256;

class CUiMissionImage : public CUiCtlInstance {
public:
    // The picture child has to be created before the mission is set, because UiMissionImageSet
    // looks it up by its child id.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const FrameId image = FrameCreate(id, IMAGE_STYLES, UI_MISSION_IMAGE_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        FrameSetLayer(image, IMAGE_LAYER);
        if (!FrameTestStyles(id, UI_MISSION_IMAGE_STYLE_NO_PANEL))
            FramePushClass(image, UiCtlPanelProc, PANEL_PARAM);
        if (!FrameTestStyles(id, UI_MISSION_IMAGE_STYLE_NO_CAPTION)) {
            const FrameId caption =
                FrameCreate(id, CAPTION_STYLES, UI_MISSION_IMAGE_CHILD_CAPTION, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
            FrameSendMsg(caption, CTLTEXT_MSG_SET_COLOR, &CAPTION_COLOR, nullptr);
            CtlTextSetCodedText(caption, TextEncodeId(UI_MISSION_IMAGE_TEXT_CAPTION));
        }
        // Two steps of indirection: msg points to the create parameter, which is itself a pointer
        // to the id. A null pointer leaves the picture unset, just like UI_MISSION_IMAGE_NONE.
        const auto *mission = reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg));
        if (mission && *mission != UI_MISSION_IMAGE_NONE)
            UiMissionImageSet(id, *mission);
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    }
    // Square: the smaller side of the room offered.
    void OnMeasure(const FrameMsgMeasure *m) override {
        // Offered 200 by 120, the control asks for 120 by 120.
        const float s = m->maxWidth < m->maxHeight ? m->maxWidth : m->maxHeight;
        m->size[0] = s;
        m->size[1] = s;
    }
};

}  // namespace

// Does no range check of its own; UiMissionImageSet bounds the id before calling.
uint32_t UiMissionImageGetFile(uint32_t mission) {
    return mission ? ConstMissionGetClientData(mission).previewFileId : UI_MISSION_IMAGE_DEFAULT_FILE;
}

void UiMissionImageSet(FrameId control, uint32_t mission) {
    // The id may come from the server: one out of range shows nothing.
    if (mission >= MISSIONS) {
        LogMsgA(2, "Mission image: mission %u out of range", mission);
        return;
    }
    const uint32_t file = UiMissionImageGetFile(mission);
    HGrMaterial material = nullptr;
    if (file) {
        DownloadRequestFiles(1, &file, DOWNLOAD_FLAGS);
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        material = GrMaterialCreate(1, &texture, &PICTURE_OP, &PICTURE_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // Handles opened here are closed here: the texture once the material is built, the
        // material once the message has been sent.
        if (texture)
            GrTextureClose(texture);
    } else {
        // Without a file a solid magenta square is drawn, so a missing picture stands out.
        material = GrMaterialCreateSolid(&UI_MISSION_IMAGE_MISSING_COLOR, MATERIAL_FLAGS, 0);
    }
    const CtlImgRecord image{material, {1, 1}, {0, 0}, {PICTURE_SIZE, PICTURE_SIZE}};
    FrameSendMsg(FrameGetChild(control, UI_MISSION_IMAGE_CHILD_IMAGE), CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    if (material)
        GrMaterialClose(material);
}

int32_t UiMissionImageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MISSION_IMAGE_MSG_SET) {
        UiMissionImageSet(hdr->frameId, uint32_t(FrameMsgValue(msg)));
        return 0;
    }
    return UiCtlInstanceProc<CUiMissionImage>(hdr, msg, out);
}

int32_t UiMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE && msg) {
        // The create parameter is the id by value: hand the control a pointer to it.
        const uint32_t mission = uint32_t(*static_cast<const uintptr_t *>(msg));
        // OnCreate expects a pointer to the id, so the parameter holds the address of a local.
        // That local lives only for this call, which is enough because OnCreate reads the id at
        // once and keeps no pointer.
        const uintptr_t param = reinterpret_cast<uintptr_t>(&mission);
        return UiMissionImageProc(hdr, &param, out);
    }
    return UiMissionImageProc(hdr, msg, out);
}
