/*
 * Recovers played file ids from the manager's log: the constructor starts it on the mute device,
 * and Take parses the lines queued since.
 */
#include "engine/sound/testsupport/sndtestplays.h"

#include <cstdio>

#include "base/rtl/testsupport/rtltestlog.h"
#include "engine/sound/sndmain.h"

CSndTestPlays::CSndTestPlays() {
    SndResetAll();
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    m_log = LogQueueCreate(0);
}

CSndTestPlays::~CSndTestPlays() {
    SndResetAll();
    LogQueueDestroy(m_log);
}

std::vector<uint32_t> CSndTestPlays::Take() {
    std::vector<uint32_t> ids;
    for (const std::string &line : RtlTestLogTake(m_log)) {
        unsigned id = 0;
        // %x accepts the 0x prefix, so a line with Sound '0x1F' not found gives 31.
        const size_t at = line.find("Sound '0x");
        if (at != std::string::npos && line.find("' not found", at) != std::string::npos &&
            std::sscanf(line.c_str() + at, "Sound '%x'", &id) == 1)
            ids.push_back(id);
    }
    return ids;
}
