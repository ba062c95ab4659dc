/*
 * Keeps a tree of channel groups and pushes each change of volume, pitch, pause or mute down to
 * the channels below. Setters store the group's own value, then walk the subtree: volume and pitch
 * are multiplied from parent to child, while pause and mute are looked up the parent links by the
 * channels themselves. Channels are reached through member records whose function pointers
 * re-apply the channel's own setting. The first group made for a system becomes its master and has
 * to exist before others can hang their units below it; releasing another group hands its channels
 * and child groups to that master.
 */
#include "Sono/src/sono_channelgroup.h"

#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_string.h"

namespace {

ChannelGroupMember *MemberOf(SonoLink *link) {
    return static_cast<ChannelGroupMember *>(link->owner);
}

ChannelGroup *GroupOf(SonoLink *link) {
    return static_cast<ChannelGroup *>(link->owner);
}

// Readies both real groups and the bare head record of a children list. The factors have to start
// at 1, since the zero left by memset would silence every product they enter. The links come after
// the memset, which would wipe them.
void InitRecord(ChannelGroup *g, ChannelGroupSystem *system) {
    std::memset(static_cast<void *>(g), 0, sizeof(*g));
    SonoLinkInit(&g->link, g);
    SonoLinkInit(&g->channels);
    g->system = system;
    g->volume = g->accumulatedVolume = 1.0f;
    g->directGain = g->reverbGain = 1.0f;
    g->pitch = g->accumulatedPitch = 1.0f;
}

// Re-runs every channel's own pause (or mute) setter below group.
SonoResult ReapplyFlag(ChannelGroup *group, bool pause) {
    if (group->children)
        for (SonoLink *l = group->children->link.next; l != &group->children->link; l = l->next) {
            const SonoResult r = ReapplyFlag(GroupOf(l), pause);
            if (r != SONO_RESULT_OK)
                return r;
        }
    for (SonoLink *l = group->channels.next; l != &group->channels; l = l->next) {
        ChannelGroupMember *m = MemberOf(l);
        // Only the kind of flag is passed, not its new value: the channel's setter looks up the
        // group chain again. The group's stored flag must therefore be written before this walk
        // starts.
        auto fn = pause ? m->reapplyPaused : m->reapplyMute;
        if (fn) {
            const SonoResult r = fn(m->channel);
            if (r != SONO_RESULT_OK)
                return r;
        }
    }
    return SONO_RESULT_OK;
}

}  // namespace

SonoResult ChannelGroupCreate(ChannelGroupSystem *system, const char *name, ChannelGroup **out) {
    if (!system || !out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    auto *g = static_cast<ChannelGroup *>(SONO_CALLOC(sizeof(ChannelGroup)));
    if (!g)
        return SONO_RESULT_OUT_OF_MEMORY;
    InitRecord(g, system);
    if (name) {
        g->name = SonoStrDup(name);
        if (!g->name) {
            SONO_FREE(g);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
    }
    if (system->graph) {
        DspDescription d{};
        std::strncpy(d.name, "ChannelGroup", sizeof(d.name) - 1);
        d.version = DSP_VERSION;
        d.category = DSP_CATEGORY_EFFECT;
        SonoResult r = DspUnitCreate(system->graph, &d, &g->unit);
        if (r == SONO_RESULT_OK) {
            g->unit->flags |= DSP_FLAG_ACTIVE;
            g->unit->defaultFrequency = float(system->graph->outputRate);
            g->targetUnit = g->unit;
            if (system->master && system->master->targetUnit)
                r = DspUnitAddInput(system->master->targetUnit, g->unit, nullptr);
        }
        // Undo in full: nothing has been linked into the system yet, so the unit, the name and the
        // record are all there is to give back, and system->master and system->music are
        // unchanged.
        if (r != SONO_RESULT_OK) {
            if (g->unit)
                g->unit->release(true);
            SONO_FREE(g->name);
            SONO_FREE(g);
            return r;
        }
    }
    if (system->master) {
        // A new group sits in the system's list with a null parent, although its unit feeds the
        // master's. Its accumulated values therefore start from 1 until ChannelGroupAddGroup gives
        // it a parent.
        g->parent = nullptr;
        SonoLinkAddBefore(&system->groups, &g->link);
        if (name && SonoStrCmp(name, "music") == 0)
            system->music = g;
    } else {
        // With no master yet this group takes the role and joins no list. A first group named
        // "music" becomes the master and leaves system->music unset.
        system->master = g;
    }
    *out = g;
    return SONO_RESULT_OK;
}

SonoResult ChannelGroupAddGroup(ChannelGroup *group, ChannelGroup *child) {
    if (!group || !child || child == group)
        return SONO_RESULT_BAD_ARGUMENT;
    // A group may not go below itself.
    for (ChannelGroup *a = group; a; a = a->parent)
        if (a == child)
            return SONO_RESULT_BAD_ARGUMENT;
    // The head record is made on the first child. Its link anchors the list, and it has no unit or
    // name of its own.
    if (!group->children) {
        group->children = static_cast<ChannelGroup *>(SONO_CALLOC(sizeof(ChannelGroup)));
        if (!group->children)
            return SONO_RESULT_OUT_OF_MEMORY;
        InitRecord(group->children, group->system);
    }
    // The child has to leave its old list before it is linked into this one, and its unit drops
    // its old connections first so that it is not heard through two parents.
    SonoUnlink(&child->link);
    if (child->unit)
        DspUnitDisconnectAllQueued(child->unit, false, true);
    SonoLinkAddBefore(&group->children->link, &child->link);
    child->parent = group;
    if (group->targetUnit && child->unit) {
        const SonoResult r = DspUnitAddInput(group->targetUnit, child->unit, nullptr);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // With store false the child's own flag stays as it is; the call only makes the channels below
    // look at the new chain. The parent pointer must be set by now, because that look-up and the
    // two updates below all read it.
    SonoResult r = ChannelGroupSetPaused(child, group->paused != 0, false);
    if (r == SONO_RESULT_OK)
        r = ChannelGroupSetMute(child, group->mute != 0, false);
    if (r == SONO_RESULT_OK)
        r = ChannelGroupUpdateVolume(child);
    if (r == SONO_RESULT_OK)
        r = ChannelGroupUpdatePitch(child);
    return r;
}

// Works from the top down, since a child reads its parent's accumulatedVolume. With a parent at
// 0.5 and an own volume of 0.5 the group gets 0.25, and a child with volume 0.8 then gets 0.2. The
// first error ends the walk, leaving later groups and channels with their earlier values.
SonoResult ChannelGroupUpdateVolume(ChannelGroup *group) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    const float p = group->parent ? group->parent->accumulatedVolume : 1.0f;
    // Compared before the new product is stored, so that members can be told whether this group's
    // factor really moved.
    const bool changed = p * group->volume != group->accumulatedVolume;
    group->accumulatedVolume = p * group->volume;
    if (group->children)
        for (SonoLink *l = group->children->link.next; l != &group->children->link; l = l->next) {
            const SonoResult r = ChannelGroupUpdateVolume(GroupOf(l));
            if (r != SONO_RESULT_OK)
                return r;
        }
    for (SonoLink *l = group->channels.next; l != &group->channels; l = l->next) {
        ChannelGroupMember *m = MemberOf(l);
        if (m->reapplyVolume) {
            const SonoResult r = m->reapplyVolume(m->channel, changed);
            if (r != SONO_RESULT_OK)
                return r;
        }
    }
    return SONO_RESULT_OK;
}

// The same top-down walk for pitch, without a changed flag: members are called even when the
// product is the same as before.
SonoResult ChannelGroupUpdatePitch(ChannelGroup *group) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    group->accumulatedPitch = (group->parent ? group->parent->accumulatedPitch : 1.0f) * group->pitch;
    if (group->children)
        for (SonoLink *l = group->children->link.next; l != &group->children->link; l = l->next) {
            const SonoResult r = ChannelGroupUpdatePitch(GroupOf(l));
            if (r != SONO_RESULT_OK)
                return r;
        }
    for (SonoLink *l = group->channels.next; l != &group->channels; l = l->next) {
        ChannelGroupMember *m = MemberOf(l);
        if (m->reapplyPitch) {
            const SonoResult r = m->reapplyPitch(m->channel);
            if (r != SONO_RESULT_OK)
                return r;
        }
    }
    return SONO_RESULT_OK;
}

SonoResult ChannelGroupSetVolume(ChannelGroup *group, float volume) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    group->volume = volume;
    return ChannelGroupUpdateVolume(group);
}

SonoResult ChannelGroupSetPitch(ChannelGroup *group, float pitch) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    group->pitch = pitch;
    return ChannelGroupUpdatePitch(group);
}

SonoResult ChannelGroupSetPaused(ChannelGroup *group, bool paused, bool store) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    if (store)
        group->paused = paused;
    // True picks the pause setters here; it is not the pause value, so resuming takes the same
    // path.
    return ReapplyFlag(group, true);
}

SonoResult ChannelGroupSetMute(ChannelGroup *group, bool mute, bool store) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    if (store)
        group->mute = mute;
    // False picks the mute setters, for muting and unmuting alike.
    return ReapplyFlag(group, false);
}

// One paused group on the chain is enough. The walk follows parent links, so a group whose parent
// is null answers from its own flag alone.
bool ChannelGroupIsPaused(const ChannelGroup *group) {
    for (; group; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

bool ChannelGroupIsMuted(const ChannelGroup *group) {
    for (; group; group = group->parent)
        if (group->mute)
            return true;
    return false;
}

// The record must not be in another group's list: its link is set up afresh here, which would
// leave the old neighbours pointing at it.
void ChannelGroupAddMember(ChannelGroup *group, ChannelGroupMember *member) {
    SonoLinkInit(&member->link, member);
    SonoLinkAddBefore(&group->channels, &member->link);
    member->group = group;
    ++group->channelCount;
}

// Does nothing for a record without a group, so callers may use it before any join.
void ChannelGroupRemoveMember(ChannelGroupMember *member) {
    if (member->group) {
        SonoUnlink(&member->link);
        --member->group->channelCount;
        member->group = nullptr;
    }
}

// Channels and child groups leave first, while the group and its units still exist, because moveTo
// is given the old group to move from.
SonoResult ChannelGroupReleaseInternal(ChannelGroup *group) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    ChannelGroupSystem *system = group->system;
    ChannelGroup *master = system->master;
    const bool isMaster = group == master;
    if (!isMaster) {
        // Each round takes the first member out of this list, so the loop ends when the list is
        // empty. The record joins the master before moveTo shifts the voices.
        while (!SonoLinkIsEmpty(&group->channels)) {
            ChannelGroupMember *m = MemberOf(group->channels.next);
            ChannelGroupRemoveMember(m);
            ChannelGroupAddMember(master, m);
            if (m->moveTo) {
                const SonoResult r = m->moveTo(m->channel, group, master);
                if (r != SONO_RESULT_OK)
                    return r;
            }
        }
    } else {
        while (!SonoLinkIsEmpty(&group->channels))
            ChannelGroupRemoveMember(MemberOf(group->channels.next));
    }
    if (group->children) {
        while (!SonoLinkIsEmpty(&group->children->link)) {
            ChannelGroup *child = GroupOf(group->children->link.next);
            if (isMaster) {
                SonoUnlink(&child->link);
                child->parent = nullptr;
                SonoLinkAddBefore(&system->groups, &child->link);
            } else {
                // ChannelGroupAddGroup unlinks the child from this list, which is what moves the
                // loop on, and also brings its volume, pitch and flags in line with the master.
                const SonoResult r = ChannelGroupAddGroup(master, child);
                if (r != SONO_RESULT_OK)
                    return r;
            }
        }
        // The head owns no unit or name, so freeing the record itself is enough.
        SONO_FREE(group->children);
        group->children = nullptr;
    }
    // Both pointers usually name one unit, as set at creation; the test keeps it from being
    // released twice.
    if (group->targetUnit && group->targetUnit != group->unit)
        group->targetUnit->release(true);
    if (group->unit)
        group->unit->release(true);
    group->unit = group->targetUnit = nullptr;
    SONO_FREE(group->name);
    group->name = nullptr;
    if (system->music == group)
        system->music = nullptr;
    if (isMaster)
        system->master = nullptr;
    SonoUnlink(&group->link);
    SONO_FREE(group);
    return SONO_RESULT_OK;
}

// Guards the master, whose release is left to callers of the internal function.
SonoResult ChannelGroupRelease(ChannelGroup *group) {
    if (!group)
        return SONO_RESULT_BAD_ARGUMENT;
    if (group == group->system->master)
        return SONO_RESULT_BAD_HANDLE;
    return ChannelGroupReleaseInternal(group);
}
