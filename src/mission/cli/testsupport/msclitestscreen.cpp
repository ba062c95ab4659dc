/*
 * Answers the map-load message from a frame procedure, which records each load as a line and
 * writes success or failure through the message's result pointer. The wanted result and the lines
 * are file-wide, so all screens share them and a test should hold one screen at a time.
 */
#include "mission/cli/testsupport/msclitestscreen.h"

#include <cstdarg>
#include <cstdio>

#include "base/rtl/rtlfile.h"
#include "engine/frame/frint.h"
#include "mission/cli/mscligame.h"

namespace {

bool s_mapLoads = true;
std::vector<std::string> s_loads;

int32_t ScreenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD) {
        const auto *load = static_cast<const MissionCliMapLoad *>(msg);
        s_loads.push_back(MissionTestFormat("MapLoad %u %u %u", ExtractArchiveFileId(load->path, nullptr),
                                            load->missionId, load->map));
        *load->result = s_mapLoads ? 1 : 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

MissionTestScreen::MissionTestScreen() {
    s_loads.clear();
    // A root made elsewhere is left alone; only one made here is destroyed with the screen.
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, ScreenProc, 0, nullptr);
    FrameRegisterMsg(m_frame, UI_MSG_MISSION_MAP_LOAD);
}

MissionTestScreen::~MissionTestScreen() {
    FrameDestroy(m_frame);
    if (m_ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    // File-wide state outlives the object, so a forced failure would otherwise reach the next
    // test.
    s_mapLoads = true;
    s_loads.clear();
}

void MissionTestScreen::SetMapLoads(bool succeed) {
    s_mapLoads = succeed;
}

std::vector<std::string> MissionTestScreen::Loads() {
    return s_loads;
}

std::string MissionTestFormat(const char *format, ...) {
    // Longer lines are cut to 255 characters.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}
