/*
 * Keeps sound groups, the sounds in them and the fades of channels past a group's limit. A group
 * sits on the system's active or idle list, and each sound is linked into its group's own list.
 * Assigning a sound to a group or activating the group puts it on the active list; the update
 * sends it back to idle unless it mutes and has sounds playing. That update then walks the
 * channels in audibility order and moves their fades. List changes here are made under the library
 * lock.
 */
#include "Sono/src/sono_soundgroupi.h"

#include <cstring>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

namespace {

// Holds the lock for a scope. A null lock is skipped on both sides, and keeping the handle makes
// the leave match the enter.
struct LibraryLock {
    LibraryLock() : lock(SonoGetLibraryLock()) {
        if (lock)
            SonoLockEnter(lock);
    }
    ~LibraryLock() {
        if (lock)
            SonoLockLeave(lock);
    }
    HSonoLock lock;
};

// Callers hold the library lock. The sound is unlinked first, so it is in one group's list at a
// time; a null group leaves it in none.
void Join(SonoSoundGroup *group, SonoSound *sound) {
    SonoUnlink(&sound->groupLink);
    sound->soundGroup = group;
    if (group)
        SonoLinkAddBefore(&group->sounds, &sound->groupLink);
}

}  // namespace

SonoResult SonoSystemCreateSoundGroup(SonoSystem *system, const char *name, SonoSoundGroup **outGroup) {
    if (!outGroup)
        return SONO_RESULT_BAD_ARGUMENT;
    *outGroup = nullptr;
    if (!system)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *group = static_cast<SonoSoundGroup *>(SONO_CALLOC(sizeof(SonoSoundGroup)));
    if (!group)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The owner stored in the link is how the list walks get from a link back to its group.
    SonoLinkInit(&group->link, group);
    SonoLinkInit(&group->sounds);
    group->system = system;
    // The zeroed memory already means the failing behaviour and a zero fade time, but a limit of 0
    // would silence every channel of a muting group, so no limit has to be set as -1.
    group->maxAudible = -1;
    group->volume = 1.0f;
    if (name) {
        const size_t n = std::strlen(name) + 1;
        group->name = static_cast<char *>(SONO_ALLOC(uint32_t(n)));
        if (!group->name) {
            // The group is not on a list yet, so freeing it is enough. It is linked only once it
            // is complete.
            SONO_FREE(group);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        std::memcpy(group->name, name, n);
    }
    {
        LibraryLock lock;
        SonoLinkAddAfter(&system->idleSoundGroups, &group->link);
    }
    *outGroup = group;
    return SONO_RESULT_OK;
}

// Frees the object it is called on, so the caller's pointer is dead after success. The lists are
// changed under the lock and the memory is freed after it is left.
SonoResult SonoSoundGroup::Release() {
    SonoSoundGroup *master = system ? system->masterSoundGroup : nullptr;
    if (this == master)
        return SONO_RESULT_BAD_ARGUMENT;
    {
        // Sounds never point at a freed group: they go back to the master.
        LibraryLock lock;
        while (!SonoLinkIsEmpty(&sounds))
            Join(master, static_cast<SonoSound *>(sounds.next->owner));
        SonoUnlink(&link);
    }
    SONO_FREE(name);
    SONO_FREE(this);
    return SONO_RESULT_OK;
}

// Adds up playCount over the group's sounds, so one sound playing on two channels counts twice. It
// takes no lock itself; the update calls it with the lock held.
SonoResult SonoSoundGroup::GetPlayingCount(int32_t *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t total = 0;
    for (const SonoLink *at = sounds.next; at != &sounds; at = at->next)
        total += static_cast<const SonoSound *>(at->owner)->playCount;
    *out = total;
    return SONO_RESULT_OK;
}

SonoResult SonoSoundGroup::SetMaxAudible(int32_t maximum) {
    // Values below -1 also mean no limit. 0 is a real limit that lets no channel be heard.
    maxAudible = maximum < -1 ? -1 : maximum;
    return SONO_RESULT_OK;
}

SonoResult SonoSoundGroup::SetMaxAudibleBehavior(int32_t newBehavior) {
    if (newBehavior < SONO_SOUNDGROUP_BEHAVIOR_FAIL || newBehavior > SONO_SOUNDGROUP_BEHAVIOR_STEAL_LOWEST)
        return SONO_RESULT_BAD_ARGUMENT;
    behavior = newBehavior;
    return SONO_RESULT_OK;
}

SonoResult SonoSoundGroup::SetMuteFadeSpeed(float seconds) {
    // Written as a negated test so that NaN is refused along with negative times.
    if (!(seconds >= 0.0f))
        return SONO_RESULT_BAD_ARGUMENT;
    muteFadeSeconds = seconds;
    return SONO_RESULT_OK;
}

SonoResult SonoSoundGroup::SetVolume(float newVolume) {
    volume = newVolume < 0.0f ? 0.0f : newVolume > 1.0f ? 1.0f : newVolume;
    return SONO_RESULT_OK;
}

SonoResult SonoSoundSetSoundGroup(SonoSound *sound, SonoSoundGroup *group) {
    if (!sound)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!group)
        group = sound->system ? sound->system->masterSoundGroup : nullptr;
    LibraryLock lock;
    Join(group, sound);
    // Joining moves the group to the active list even before the sound plays, so the next update
    // looks at it.
    if (group && group->system) {
        SonoUnlink(&group->link);
        SonoLinkAddAfter(&group->system->soundGroups, &group->link);
    }
    return SONO_RESULT_OK;
}

void SonoSoundLeaveGroup(SonoSound *sound) {
    LibraryLock lock;
    Join(nullptr, sound);
}

void SonoSoundGroupActivate(SonoSoundGroup *group) {
    if (!group || !group->system)
        return;
    LibraryLock lock;
    SonoUnlink(&group->link);
    SonoLinkAddAfter(&group->system->soundGroups, &group->link);
}

SonoResult SonoSystemUpdateSoundGroups(SonoSystem *system, uint32_t elapsedMs) {
    bool anyMuting = false;
    {
        LibraryLock lock;
        SonoLink *head = &system->soundGroups;
        // The next link is read before the body runs, because moving a group to the idle list
        // changes the link being walked.
        for (SonoLink *at = head->next, *next = at->next; at != head; at = next, next = at->next) {
            auto *g = static_cast<SonoSoundGroup *>(at->owner);
            // Reset here because the channel walk below counts up from it on each update.
            g->playingCount = 0;
            int32_t playing = 0;
            g->GetPlayingCount(&playing);
            if (g->behavior == SONO_SOUNDGROUP_BEHAVIOR_MUTE && playing > 0) {
                anyMuting = true;
                continue;
            }
            SonoUnlink(at);
            SonoLinkAddAfter(&system->idleSoundGroups, at);
        }
    }
    // Without a muting group that has sounds playing, no fade can be due, so the channel walk is
    // skipped.
    if (!anyMuting)
        return SONO_RESULT_OK;
    SonoLink *head = &system->audibilityList;
    for (SonoLink *at = head->next; at != head; at = at->next) {
        auto *c = static_cast<SonoChannel *>(at->owner);
        SonoSoundGroup *g = c->sound ? c->sound->soundGroup : nullptr;
        if (!g || !c->voices[0])
            continue;
        // The channel is counted before the test, so with a limit of 2 the first two in audibility
        // order aim for 1 and the third and later for 0. Without a limit the target is left alone.
        if (g->behavior == SONO_SOUNDGROUP_BEHAVIOR_MUTE && g->maxAudible >= 0) {
            ++g->playingCount;
            c->groupFadeTarget = g->playingCount > g->maxAudible ? 0.0f : 1.0f;
        }
        if (c->groupFade == c->groupFadeTarget)
            continue;
        if (g->muteFadeSeconds >= 0.001f) {
            // The share of a full fade that fits in the elapsed time: 10 ms of a 0.1 s fade gives
            // 10 / 100 = 0.1. The step is cut off at the target, so the equality test above ends
            // the fade exactly there.
            const float step = float(elapsedMs) / (g->muteFadeSeconds * 1000.0f);
            if (c->groupFade < c->groupFadeTarget)
                c->groupFade = c->groupFade + step < c->groupFadeTarget ? c->groupFade + step : c->groupFadeTarget;
            else
                c->groupFade = c->groupFade - step > c->groupFadeTarget ? c->groupFade - step : c->groupFadeTarget;
        } else {
            // Fade times under a millisecond jump straight to the target, which also keeps zero
            // out of the division.
            c->groupFade = c->groupFadeTarget;
        }
        // The group's share goes into its own factor, and the channel is then given its own volume
        // again, so the volume set by the user is not lost to the fade.
        c->factors.soundGroupVolume = c->groupFade * g->volume;
        c->SetVolume(c->volume);
    }
    return SONO_RESULT_OK;
}

// Sounds are detached to no group rather than to the master, because the master is going away too.
// Each pass reads the list head afresh, since the step before removed the first entry.
void SonoSystemReleaseSoundGroups(SonoSystem *system) {
    LibraryLock lock;
    SonoLink *lists[2] = {&system->soundGroups, &system->idleSoundGroups};
    for (SonoLink *list : lists) {
        while (!SonoLinkIsEmpty(list)) {
            auto *g = static_cast<SonoSoundGroup *>(list->next->owner);
            while (!SonoLinkIsEmpty(&g->sounds))
                Join(nullptr, static_cast<SonoSound *>(g->sounds.next->owner));
            SonoUnlink(&g->link);
            SONO_FREE(g->name);
            SONO_FREE(g);
        }
    }
    system->masterSoundGroup = nullptr;
}
