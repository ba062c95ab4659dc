#pragma once
// Channel groups: a tree of groups under the system's master group. A
// channel's effective volume and pitch are products along its group chain;
// its pause and mute are set when its own flag or any ancestor's is.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

struct DspUnit;
struct DspGraph;
struct ChannelGroup;

// What a group asks of each channel it holds: re-apply the channel's own
// setting so that the voices take the group's new factors in.
struct ChannelGroupMember {
    SonoLink link;  // in the group's channels list
    ChannelGroup *group;
    void *channel;
    SonoResult (*reapplyVolume)(void *channel, bool force);
    SonoResult (*reapplyPitch)(void *channel);
    SonoResult (*reapplyPaused)(void *channel);
    SonoResult (*reapplyMute)(void *channel);
    // Moves the channel's voices' connections to another group's unit.
    SonoResult (*moveTo)(void *channel, ChannelGroup *from, ChannelGroup *to);
};

// The groups of one system.
struct ChannelGroupSystem {
    DspGraph *graph;
    SonoLink groups;  // every group not under a parent
    ChannelGroup *master;
    ChannelGroup *music;  // the group created as "music", if any
};

struct ChannelGroup {
    SonoLink link;  // in the system's list or in the parent's children
    ChannelGroupSystem *system;
    DspUnit *unit;
    DspUnit *targetUnit;
    ChannelGroup *parent;
    ChannelGroup *children;  // head record of the children list
    SonoLink channels;
    int32_t channelCount;
    char *name;
    float volume;
    float accumulatedVolume;
    float directGain;
    float reverbGain;
    float pitch;
    float accumulatedPitch;
    uint8_t mute;
    uint8_t paused;
};

// Makes a group with a unit named "ChannelGroup" (none when the system has no
// graph). The master group is made with parent null; any other group is
// connected below the master's unit.
SonoResult ChannelGroupCreate(ChannelGroupSystem *system, const char *name, ChannelGroup **out);
// The public release: 36 for the master group.
SonoResult ChannelGroupRelease(ChannelGroup *group);
SonoResult ChannelGroupReleaseInternal(ChannelGroup *group);
SonoResult ChannelGroupAddGroup(ChannelGroup *group, ChannelGroup *child);
SonoResult ChannelGroupUpdateVolume(ChannelGroup *group);
SonoResult ChannelGroupUpdatePitch(ChannelGroup *group);
SonoResult ChannelGroupSetVolume(ChannelGroup *group, float volume);
SonoResult ChannelGroupSetPitch(ChannelGroup *group, float pitch);
SonoResult ChannelGroupSetPaused(ChannelGroup *group, bool paused, bool store);
SonoResult ChannelGroupSetMute(ChannelGroup *group, bool mute, bool store);
// Effective flags along the chain to the master.
bool ChannelGroupIsPaused(const ChannelGroup *group);
bool ChannelGroupIsMuted(const ChannelGroup *group);
// Adds or removes a channel's member record (the channel layer's part).
void ChannelGroupAddMember(ChannelGroup *group, ChannelGroupMember *member);
void ChannelGroupRemoveMember(ChannelGroupMember *member);
