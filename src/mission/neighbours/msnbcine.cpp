#include "mission/neighbours/msnbcine.h"

#include <map>

#include "base/rtl/rtlfile.h"
#include "mission/neighbours/msnbrecord.h"

namespace {

struct View {
    float position[3];
    float height;
};
std::map<uint32_t, View> s_views;
std::map<uint32_t, MsnNb::SndCallbackProc> s_callbacks;
uintptr_t s_nextSound = 1;

}  // namespace

bool AvHasView(uint32_t agent) {
    return s_views.count(agent) != 0;
}

void AvGetPosition(float out[3], uint32_t agent) {
    const View &v = s_views.at(agent);
    for (int i = 0; i < 3; ++i)
        out[i] = v.position[i];
}

float AvGetHeight(uint32_t agent) {
    return s_views.at(agent).height;
}

void AvCinematicBegin() {
    MsnNbRecord("AvCinematicBegin");
}
void AvCinematicEnd() {
    MsnNbRecord("AvCinematicEnd");
}
void AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
    MsnNbRecord(MsnNbFormat("AvCharAnimate %u %u %u %u", agent, animation, loop, offset));
}
void AvCharAnimateLoopEnd(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvCharAnimateLoopEnd %u", agent));
}
void AvCharDeformerStart(uint32_t agent, uint32_t sequence, uint32_t mode) {
    MsnNbRecord(MsnNbFormat("AvCharDeformerStart %u %u %u", agent, sequence, mode));
}
void AvCharDeformerStop(uint32_t agent, uint32_t sequence) {
    MsnNbRecord(MsnNbFormat("AvCharDeformerStop %u %u", agent, sequence));
}
void AvCharDeformerSetPosition(uint32_t agent, uint32_t sequence, float fraction) {
    MsnNbRecord(MsnNbFormat("AvCharDeformerSetPosition %u %u %g", agent, sequence, fraction));
}
void AvCharAttachSound(uint32_t agent, uintptr_t sound) {
    MsnNbRecord(MsnNbFormat("AvCharAttachSound %u %u", agent, unsigned(sound)));
}
void AvCharDetachSounds(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvCharDetachSounds %u", agent));
}
void AvCharSetAlpha(uint32_t agent, float opacity, uint32_t ms) {
    MsnNbRecord(MsnNbFormat("AvCharSetAlpha %u %g %u", agent, opacity, ms));
}
void AvCharHideHeldItems(uint32_t agent, uint32_t hide) {
    MsnNbRecord(MsnNbFormat("AvCharHideHeldItems %u %u", agent, hide));
}

namespace MsnNb {

uintptr_t SndPlay(const char16_t *path, uint32_t flags) {
    uintptr_t h = s_nextSound++;
    MsnNbRecord(MsnNbFormat("SndPlay %u %X -> %u", ExtractArchiveFileId(path, nullptr), flags, unsigned(h)));
    return h;
}
uintptr_t SndPlay3d(const char16_t *path, uint32_t flags, const float p[3]) {
    uintptr_t h = s_nextSound++;
    MsnNbRecord(MsnNbFormat("SndPlay3d %u %X %g %g %g -> %u", ExtractArchiveFileId(path, nullptr), flags, p[0], p[1],
                            p[2], unsigned(h)));
    return h;
}
void SndSetVolume(uintptr_t sound, float volume) {
    MsnNbRecord(MsnNbFormat("SndSetVolume %u %g", unsigned(sound), volume));
}
void SndStop(uintptr_t sound, uint32_t fadeMs) {
    MsnNbRecord(MsnNbFormat("SndStop %u %u", unsigned(sound), fadeMs));
}
float SndGetTypeVolume(uint32_t type) {
    return 0.5f + 0.1f * float(type);
}
void SndSetTypeVolume(uint32_t type, float volume) {
    MsnNbRecord(MsnNbFormat("SndSetTypeVolume %u %g", type, volume));
}
void SndSetTypeScale(uint32_t type, float scale, uint32_t ms) {
    MsnNbRecord(MsnNbFormat("SndSetTypeScale %u %g %u", type, scale, ms));
}
void SndSetVariable(uint32_t variable, uint32_t value) {
    MsnNbRecord(MsnNbFormat("SndSetVariable %u %u", variable, value));
}
void SndRegisterCallback(uint32_t nameHash, SndCallbackProc proc) {
    s_callbacks[nameHash] = proc;
}
void SndUnregisterCallback(uint32_t nameHash, SndCallbackProc) {
    s_callbacks.erase(nameHash);
}
void SndFireCallback(uint32_t nameHash) {
    auto it = s_callbacks.find(nameHash);
    if (it != s_callbacks.end())
        it->second();
}

}  // namespace MsnNb

void MsnNbAddView(uint32_t agent, const float position[3], float height) {
    View v;
    for (int i = 0; i < 3; ++i)
        v.position[i] = position[i];
    v.height = height;
    s_views[agent] = v;
}

void MsnNbCineReset() {
    s_views.clear();
    s_callbacks.clear();
    s_nextSound = 1;
}
