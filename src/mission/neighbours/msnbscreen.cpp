/*
 * Registers a frame for the map load message, so that ScreenProc receives it, records it and
 * writes 1 or 0 to the sender's result. The answer comes from a flag shared by all instances,
 * which the destructor sets back to success.
 */
#include "mission/neighbours/msnbscreen.h"

#include "base/rtl/rtlfile.h"
#include "engine/frame/frint.h"
#include "mission/cli/mscligame.h"
#include "mission/neighbours/msnbrecord.h"

namespace {

bool s_mapLoads = true;

int32_t ScreenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD) {
        const auto *load = static_cast<const MissionCliMapLoad *>(msg);
        MsnNbRecord(MsnNbFormat("MapLoad %u %u %u", ExtractArchiveFileId(load->path, nullptr), load->missionId,
                                load->map));
        *load->result = s_mapLoads ? 1 : 0;
    }
    // A map load is passed on as well, after its result is written.
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

MsnNbScreen::MsnNbScreen() {
    // An existing root is left alone; m_ownsRoot tells the destructor whether to take it down.
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, ScreenProc, 0, nullptr);
    FrameRegisterMsg(m_frame, UI_MSG_MISSION_MAP_LOAD);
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
