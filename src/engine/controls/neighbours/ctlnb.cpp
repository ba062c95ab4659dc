#include "engine/controls/neighbours/ctlnb.h"

#include <cstdarg>
#include <cstdio>

#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"

namespace {

struct KeyReg {
    FrameId frameId;
    uint32_t key;
    uint32_t flags;
};

FrameId s_focus;
std::vector<KeyReg> s_keys;
std::vector<std::string> s_records;

void Record(const char *format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_records.emplace_back(line);
}

}  // namespace

void CtlNbSetFocus(FrameId frameId) {
    const FrameId old = CtlNbGetFocus();
    if (old == frameId)
        return;
    s_focus = 0;
    if (old) {
        FrameStateChange(FrameLookup(old), 0, FRAME_STATE_FOCUS, 0);
        IFrameSend(FrameLookup(old), FRAME_MSG_FOCUS, FrameMsgFromValue(0), nullptr);
        if (s_focus)
            return;  // its handler chose another holder
    }
    if (!frameId || !FrameIsValid(frameId))
        return;
    s_focus = frameId;
    FrameStateChange(FrameLookup(frameId), FRAME_STATE_FOCUS, 0, 0);
    IFrameSend(FrameLookup(frameId), FRAME_MSG_FOCUS, FrameMsgFromValue(1), nullptr);
}

FrameId CtlNbGetFocus() {
    if (s_focus && !FrameIsValid(s_focus))
        s_focus = 0;
    return s_focus;
}

void CtlNbRegisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    s_keys.push_back({frameId, key, flags});
}

void CtlNbUnregisterKey(FrameId frameId, uint32_t key) {
    for (auto it = s_keys.begin(); it != s_keys.end();) {
        if (it->frameId == frameId && it->key == key)
            it = s_keys.erase(it);
        else
            ++it;
    }
}

void CtlNbSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    Record("MouseFlags(%u,%#x,%#x)", frameId, set, clear);
}

void CtlNbSetSysCursor(FrameId frameId, int32_t cursor) {
    Record("SysCursor(%u,%d)", frameId, cursor);
}

std::vector<std::string> CtlNbKeys() {
    std::vector<std::string> out;
    for (const KeyReg &k : s_keys)
        out.push_back(std::to_string(k.frameId) + ":" + std::to_string(k.key) + ":" + std::to_string(k.flags));
    return out;
}

std::vector<std::string> CtlNbRecords() {
    return s_records;
}

void CtlNbReset() {
    s_focus = 0;
    s_keys.clear();
    s_records.clear();
}
