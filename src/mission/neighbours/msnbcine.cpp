/*
 * Answers position and height from a table that MsnNbAddView fills, and turns the animation,
 * deformer, sound and cut-scene calls into record lines. The recording calls do not consult that
 * table, so an agent without a view is logged like any other. Attached sounds are also kept per
 * agent, so that MsnNbAttachedSound can hand the handle back. Both maps last until MsnNbCineReset.
 */
#include "mission/neighbours/msnbcine.h"

#include <map>

#include "mission/neighbours/msnbrecord.h"

namespace {

struct View {
    float position[3];
    float height;
};
std::map<uint32_t, View> s_views;
std::map<uint32_t, HSound> s_attached;

}  // namespace

bool AvHasView(uint32_t agent) {
    return s_views.count(agent) != 0;
}

void AvGetPosition(float out[3], uint32_t agent) {
    // at() throws std::out_of_range for an agent without a view, so AvHasView has to be true
    // before this call.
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
void AvCharAttachSound(uint32_t agent, HSound sound) {
    MsnNbRecord(MsnNbFormat("AvCharAttachSound %u", agent));
    // A second attach replaces the first handle. The record line names just the agent, so the
    // handle itself is visible through MsnNbAttachedSound.
    s_attached[agent] = sound;
}
void AvCharDetachSounds(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvCharDetachSounds %u", agent));
    s_attached.erase(agent);
}
void AvCharSetAlpha(uint32_t agent, float opacity, uint32_t ms) {
    MsnNbRecord(MsnNbFormat("AvCharSetAlpha %u %g %u", agent, opacity, ms));
}
void AvCharHideHeldItems(uint32_t agent, uint32_t hide) {
    MsnNbRecord(MsnNbFormat("AvCharHideHeldItems %u %u", agent, hide));
}

void MsnNbAddView(uint32_t agent, const float position[3], float height) {
    View v;
    for (int i = 0; i < 3; ++i)
        v.position[i] = position[i];
    v.height = height;
    // Adding an agent again overwrites its earlier position and height.
    s_views[agent] = v;
}

HSound MsnNbAttachedSound(uint32_t agent) {
    auto it = s_attached.find(agent);
    return it == s_attached.end() ? nullptr : it->second;
}

// Leaves the record lines alone; MsnNbReset clears those.
void MsnNbCineReset() {
    s_views.clear();
    s_attached.clear();
}
