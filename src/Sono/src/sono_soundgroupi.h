#pragma once
// Sound groups: how many of a group's sounds may play at once, and what
// happens past that (the play fails, the extra channels fade to silence, or
// the group's least important channel is replaced). Every sound belongs to
// one group; init makes the master group.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

class SonoSystem;
class SonoSound;

enum : int32_t {
    SONO_SOUNDGROUP_BEHAVIOR_FAIL = 0,
    SONO_SOUNDGROUP_BEHAVIOR_MUTE = 1,
    SONO_SOUNDGROUP_BEHAVIOR_STEAL_LOWEST = 2,
};

class SonoSoundGroup {
public:
    // The group's sounds move to the master group first; 37 for the master
    // group itself (the system releases it at close).
    SonoResult Release();
    // Channels playing the group's sounds now. 37 for a null out.
    SonoResult GetPlayingCount(int32_t *out) const;
    // -1: no limit.
    SonoResult SetMaxAudible(int32_t maximum);
    SonoResult SetMaxAudibleBehavior(int32_t behavior);  // 0..2, else 37
    SonoResult SetMuteFadeSpeed(float seconds);          // not below 0, else 37
    SonoResult SetVolume(float volume);                  // clamped to 0..1

    SonoLink link;  // in the system's active or idle list
    SonoSystem *system;
    SonoLink sounds;
    char *name;
    int32_t maxAudible;
    int32_t behavior;
    int32_t playingCount;  // counted by the update
    float muteFadeSeconds;
    float volume;
};

// 37 for a null out, 42 when memory runs out. New groups are idle until one
// of their sounds plays.
SonoResult SonoSystemCreateSoundGroup(SonoSystem *system, const char *name, SonoSoundGroup **outGroup);
// Moves a sound into a group (null: the master group).
SonoResult SonoSoundSetSoundGroup(SonoSound *sound, SonoSoundGroup *group);
// A released sound leaves its group.
void SonoSoundLeaveGroup(SonoSound *sound);
// A group with one of its sounds starting moves to the front of the active list.
void SonoSoundGroupActivate(SonoSoundGroup *group);
// Counts each muting group's channels in audibility order and fades the
// ones past the limit out, the others back in.
SonoResult SonoSystemUpdateSoundGroups(SonoSystem *system, uint32_t elapsedMs);
// At close: every group's sounds leave it and every group is freed.
void SonoSystemReleaseSoundGroups(SonoSystem *system);
