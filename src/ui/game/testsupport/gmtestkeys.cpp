/*
 * Holds or releases action 148 by remapping the last key slot to it and faking that key's event.
 */
#include "ui/game/testsupport/gmtestkeys.h"

#include <cstdint>

#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frkey.h"

namespace {
constexpr uint32_t KEY_REPORT = 148;
constexpr uint32_t OS_KEY = FRAME_KEYS - 1;
}  // namespace

void GmTestSetReportKey(bool down) {
    uint32_t table[FRAME_KEYS];
    // Read first so the other keys keep their mappings.
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    table[OS_KEY] = KEY_REPORT;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    const uint32_t record[3] = {OS_KEY, 0, 0};
    EvtFakeApply(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, sizeof(record), record);
}
