#include "ui/neighbours/uinbgame.h"

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/text/textapi.h"
#include "main/neighbours/nbrecord.h"

void GmPrefGetSkillListValues(uint32_t pref, uint32_t *a, uint32_t *b) {
    NbRecord("GmPrefGetSkillListValues(%u)", pref);
    *a = 0;
    *b = 0;
}

void AvClearControlledComposite() {
    NbRecord("AvClearControlledComposite");
}

void GcApiGetLatency(uint32_t *current, uint32_t *average) {
    *current = 0;
    *average = 0;
}

namespace {
float s_serverCpu = 0;
}  // namespace

void GcApiGetServerCpu(float *fraction) {
    *fraction = s_serverCpu;
}

void GcApiSetServerCpu(float fraction) {
    s_serverCpu = fraction;
}

void OsSetAppName(const char *name, bool flag) {
    NbRecord("OsSetAppName(%s, %u)", name, flag);
}

void MsCliResetGame() {
    NbRecord("MsCliResetGame");
}

uint32_t MsCliGetLocationValue() {
    return 0;
}

void FontFlushCaches() {
    NbRecord("FontFlushCaches");
}

bool AcctNameItemCompare(FrameId a, FrameId b) {
    TArray<char16_t> nameA{32}, nameB{32};
    FrameSendMsg(a, 72, nullptr, &nameA);
    FrameSendMsg(b, 72, nullptr, &nameB);
    const uint32_t countA = nameA.Count() ? StrLen(nameA.Ptr()) : 0;
    const uint32_t countB = nameB.Count() ? StrLen(nameB.Ptr()) : 0;
    const uint32_t shorter = countA < countB ? countA : countB;
    if (!shorter)
        return false;
    return StrCmp(nameA.Ptr(), nameB.Ptr(), shorter) > 0;
}

