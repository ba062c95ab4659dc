#include "mission/neighbours/msnbscreen.h"

#include <cstring>

#include "base/rtl/rtlfile.h"
#include "cinematic/cli/cinecliapi.h"
#include "engine/frame/frint.h"
#include "mission/cli/mscligame.h"
#include "mission/neighbours/msnbrecord.h"

namespace {

bool s_mapLoads = true;
float s_position[3] = {100, 0, 0};
float s_target[3] = {0, 0, 0};
float s_fov = 1.0f;

int32_t ScreenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD) {
        const auto *load = static_cast<const MissionCliMapLoad *>(msg);
        MsnNbRecord(MsnNbFormat("MapLoad %u %u %u", ExtractArchiveFileId(load->path, nullptr), load->missionId,
                                load->map));
        *load->result = s_mapLoads ? 1 : 0;
    } else if (hdr->msgId == UI_MSG_CAMERA_GET_VIEW) {
        const auto *view = static_cast<const CinematicCameraView *>(msg);
        memcpy(view->position, s_position, sizeof(s_position));
        memcpy(view->target, s_target, sizeof(s_target));
        *view->fov = s_fov;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

MsnNbScreen::MsnNbScreen() {
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, ScreenProc, 0, nullptr);
    FrameRegisterMsg(m_frame, UI_MSG_MISSION_MAP_LOAD);
    FrameRegisterMsg(m_frame, UI_MSG_CAMERA_GET_VIEW);
}

MsnNbScreen::~MsnNbScreen() {
    FrameDestroy(m_frame);
    if (m_ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    s_mapLoads = true;
}

void MsnNbScreen::SetMapLoads(bool succeed) {
    s_mapLoads = succeed;
}

void MsnNbScreen::SetCamera(const float position[3], float fov, const float target[3]) {
    memcpy(s_position, position, sizeof(s_position));
    memcpy(s_target, target, sizeof(s_target));
    s_fov = fov;
}
