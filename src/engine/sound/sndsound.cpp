/*
 * Runs the playing sound instances from creation through start and upkeep to destruction.
 * SndSoundCreate ties an instance to its cache entry and handle and enters it in the heap of
 * competitors for voices; SndSoundStart, or SndSoundStartScript for a scripted one, then files it
 * in the lists whose passes look after it. One-shots end in SndSoundsCheckStep, looping 3-D sounds
 * gain and lose voices in SndSoundsAllocate, and scripts run in SndSoundsSchedulePass.
 * SndSoundDestroy unlinks an instance from all these lists, so code that may destroy while walking
 * one starts again from its front.
 */
#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndenvelope.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"

// Instance lists. Sizes stay small (at most 256 compete for voices), so
// plain arrays serve; the heap top is found by a scan.
static std::vector<CSoundImp *> s_heap;
// Started sounds that do not loop, waiting for their end; the front one is examined next.
static std::vector<CSoundImp *> s_checkSnd;
// Looping 3-D sounds, with or without a voice. A virtual one is here but not in the heap.
static std::vector<CSoundImp *> s_loop3d;
static std::vector<CSoundImp *> s_envelope;
// Scripted instances in no particular order; the pass searches for the earliest.
static std::vector<CSoundImp *> s_schedule;
// Scripted instances that chose a room environment, latest choice last.
static std::vector<CSoundImp *> s_environment;
static uint32_t s_streaming;

// Does nothing when the sound is absent, so SndSoundDestroy can call it for lists the sound was
// never in.
static void Unlink(std::vector<CSoundImp *> *list, CSoundImp *s) {
    auto it = std::find(list->begin(), list->end(), s);
    if (it != list->end())
        list->erase(it);
}

// Both links are cut before the destroy, so SndSoundDetach finds no handle left to write to. A
// plain one-shot plays on without a handle until SndSoundsCheckStep finds it finished.
CSoundHandle::~CSoundHandle() {
    if (CSoundImp *s = m_sound) {
        s->handle = nullptr;
        m_sound = nullptr;
        if ((s->info.flags & SND_FLAG_LOOPING) || s->context)
            SndSoundDestroy(s);
    }
}

uint32_t SndPriorityClass(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
    case SND_TYPE_DIALOG:
        return 5;
    case SND_TYPE_MUSIC:
        return 4;
    case SND_TYPE_UI:
        return 3;
    default:
        break;
    }
    if (flags & SND_FLAG_PRIORITY)
        return 2;
    if ((flags & SND_FLAG_TYPE_MASK) == SND_TYPE_EFFECT)
        return 1;
    return 0;
}

// Turns the class round so that the lowest class has the greatest key: class 0 gives 0xFFFFFFFF,
// class 6 gives 0xFFFFFFF9.
static uint32_t KeyOf(uint32_t flags) {
    return uint32_t(-int32_t(SndPriorityClass(flags) + 1));
}

static void HeapInsert(CSoundImp *s) {
    if (!s->inHeap) {
        s_heap.push_back(s);
        s->inHeap = true;
    }
}

static void HeapRemove(CSoundImp *s) {
    if (s->inHeap) {
        Unlink(&s_heap, s);
        s->inHeap = false;
    }
}

// Finds the sound to give up first, the one with the greatest key. On equal keys the one inserted
// earlier wins, as the comparison is strict.
static CSoundImp *HeapTop() {
    CSoundImp *top = nullptr;
    for (CSoundImp *s : s_heap)
        if (!top || s->key > top->key)
            top = s;
    return top;
}

// Attenuations add up, with 0 as full volume: type, own volume, envelope offset and category are
// summed, then clamped so that no sum rises above 0 or falls below silence.
int32_t SndInfoAttenuation(const SndPlayInfo *info) {
    if (!SndGetActive() && !SndGetGlobalFocus())
        return SND_ATTEN_SILENT;
    int32_t a = SndGetTypeAttenuation(info->flags & SND_FLAG_TYPE_MASK) + info->volume + info->volumeOffset;
    if (info->flags & SND_FLAG_CATEGORY)
        a += SndCategoryFind(info->category)->volume;
    return std::clamp(a, SND_ATTEN_SILENT, 0);
}

static void UpdateAttenuation(CSoundImp *s) {
    int32_t a = SndInfoAttenuation(&s->info);
    s->info.attenuation = a;
    if (a != s->attenuation) {
        s->attenuation = a;
        if (s->buffer)
            SndDevice()->SetVolume(s->buffer, a);
    }
}

// Compares squared distances, which saves the root. For a 2-D sound it returns true without
// writing d2out, so callers must set that beforehand.
bool SndSoundAudible(const SndPlayInfo *info, float *d2out) {
    if (!(info->flags & SND_FLAG_3D))
        return true;
    SndVec3 l = SndGetListenerPosition();
    float dx = info->position.x - l.x, dy = info->position.y - l.y, dz = info->position.z - l.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    float limit = SndGetMaxDistanceSq();
    // The limit is a squared distance, so the scale is squared too: a scale of 2 makes the limit
    // four times as large.
    if ((info->flags & SND_FLAG_DISTANCE_SCALE) && info->distanceScale != 0.0f)
        limit *= info->distanceScale * info->distanceScale;
    if (d2out)
        *d2out = d2;
    return d2 < limit;
}

// The new instance enters the heap at once, before it has a voice, so the size test in
// SndSoundStart already counts it.
CSoundImp *SndSoundCreate(CSndCacheImp *entry, CSoundHandle *handle, const SndPlayInfo *info, uint32_t flags) {
    auto *s = new CSoundImp{};
    s->entry = entry;
    s->info = *info;
    s->info.flags = flags;
    s->handle = handle;
    if (handle)
        handle->m_sound = s;
    SndCacheAttach(entry, s);
    if (!(s->info.flags & SND_FLAG_CATEGORY)) {
        s->info.category = SND_CATEGORY_DEFAULT;
        s->info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(s->info.flags & SND_FLAG_VOLUME))
        s->info.volumeOffset = 0;
    // An envelope flag without keys has nothing to follow.
    if (s->info.volumeEnv.keys.empty())
        s->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    if (s->info.frequencyEnv.keys.empty())
        s->info.flags &= ~SND_FLAG_FREQUENCY_ENVELOPE;
    if (s->info.panEnv.keys.empty())
        s->info.flags &= ~SND_FLAG_PAN_ENVELOPE;
    // The caller's info is copied with its envelope state, so each envelope is put back to its
    // beginning.
    s->info.volumeEnv.elapsedMs = s->info.volumeEnv.index = 0;
    s->info.frequencyEnv.elapsedMs = s->info.frequencyEnv.index = 0;
    s->info.panEnv.elapsedMs = s->info.panEnv.index = 0;
    if (s->info.flags & (SND_FLAG_ENVELOPES | SND_FLAG_FILTER)) {
        s_envelope.push_back(s);
        s->inEnvelope = true;
        // The values at time 0 are taken here, so that the first Play already starts with them and
        // not with the caller's defaults.
        if (s->info.flags & SND_FLAG_FREQUENCY_ENVELOPE)
            s->info.frequencyScale = SndEnvelopeEvaluate(&s->info.frequencyEnv, 0);
        if (s->info.flags & SND_FLAG_PAN_ENVELOPE)
            s->info.pan = SndEnvelopeEvaluate(&s->info.panEnv, 0);
        if (s->info.flags & SND_FLAG_VOLUME_ENVELOPE)
            s->info.volumeOffset = SndEnvelopeEvaluate(&s->info.volumeEnv, 0);
    }
    s->category = SndCategoryFind(s->info.category);
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == 0)
        s->info.flags |= s->category->soundType;
    s->attenuation = 1;  // forces the first computation through
    UpdateAttenuation(s);
    s->key = KeyOf(s->info.flags);
    HeapInsert(s);
    return s;
}

// Leaves the sound existing without a voice. A streaming one keeps its buffer; any other gives it
// back and needs a new one from the cache when it returns.
static void MakeVirtual(CSoundImp *s) {
    s->isVirtual = true;
    HeapRemove(s);
    if (s->buffer && !(s->info.flags & SND_FLAG_STREAMING)) {
        SndDevice()->ReleaseSound(s->buffer);
        s->buffer = nullptr;
    }
}

// Order matters: the checks that can refuse come before the category count goes up, so a refused
// sound has nothing to undo there. On false the instance still exists and keeps its place in the
// heap.
bool SndSoundStart(CSoundImp *s) {
    ASSERT(s->category);
    uint32_t now = SndGetTimeMs();
    s->startMs = s->envelopeMs = s->updateMs = now;
    // Only single-channel data is positioned; a file with more channels plays as 2-D and ignores
    // later moves.
    if ((s->info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && s->entry->format.channels > 1)
        s->info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);
    bool looping = (s->info.flags & SND_FLAG_LOOPING) != 0;
    bool streaming = (s->info.flags & SND_FLAG_STREAMING) != 0;
    // A looping 3-D sound is not played here. It begins virtual and SndSoundsAllocate gives it a
    // voice when it is near enough, under that function's own count per category.
    if ((s->info.flags & SND_FLAG_3D) && looping) {
        if (!s->inLoop3d)
            s_loop3d.push_back(s);
        s->inLoop3d = true;
        if (!s->context)
            MakeVirtual(s);
        SndRequestListenerUpdate();
        return true;
    }
    if ((s->info.flags & SND_FLAG_3D) && !streaming && !SndSoundAudible(&s->info, nullptr))
        return false;
    // The heap includes this sound, so 256 means 255 others. The top may be this sound itself; its
    // class then equals its own and it is refused.
    if (s_heap.size() > 255) {
        CSoundImp *top = HeapTop();
        if (SndPriorityClass(top->info.flags) >= SndPriorityClass(s->info.flags))
            return false;
        // Comes before the category test, since the destroyed sound may belong to the same
        // category and lower its count.
        SndSoundDestroy(top);
    }
    if (s->category->playing >= s->category->limit)
        return false;
    if (!streaming) {
        ASSERT(!s->buffer);
        s->buffer = SndCachePlayableBuffer(s->entry);
        if (!s->buffer)
            return false;
    }
    // Marks that this instance was added to the category's count, so that SndSoundDestroy takes
    // off only what was added.
    s->info.flags |= SND_FLAG_COUNTED;
    ++s->category->playing;
    if (!looping) {
        s_checkSnd.push_back(s);
        s->inCheck = true;
    }
    // Creation already worked out the attenuation but had no buffer to set it on. The value 1 lies
    // outside the clamped range, so the buffer surely gets its volume before Play.
    s->attenuation = 1;
    UpdateAttenuation(s);
    if (s->info.flags & SND_FLAG_3D)
        SndRequestListenerUpdate();
    SndDevice()->Play(&s->info, &s->entry->format, s->buffer);
    return true;
}

int SndSoundStartStreaming(CSoundImp *) {
    // Streams come with the decode thread; every entry decodes whole for now.
    return 1;
}

void SndSoundStartScript(CSoundImp *s) {
    ASSERT(!s->buffer);
    ASSERT(!s->context);
    s->context = SndScriptCreate(s->entry->code, &s->info.position, s->info.distanceScale, s->info.flags);
    // A scripted instance has no buffer of its own, so it leaves the heap and does not compete for
    // a voice.
    HeapRemove(s);
    s->nextRunMs = SndGetTimeMs();
    s_schedule.push_back(s);
    s->scheduled = true;
}

void SndSoundDetach(CSoundImp *s) {
    if (s->handle) {
        s->handle->m_sound = nullptr;
        s->handle = nullptr;
    }
}

void SndSoundDestroy(CSoundImp *s) {
    SndSoundDetach(s);
    if ((s->info.flags & SND_FLAG_STREAMING) && s->buffer && s_streaming)
        --s_streaming;
    // Out of every list first: closing the context below may destroy others.
    HeapRemove(s);
    Unlink(&s_checkSnd, s);
    Unlink(&s_loop3d, s);
    Unlink(&s_envelope, s);
    Unlink(&s_schedule, s);
    Unlink(&s_environment, s);
    SndCacheDetach(s->entry, s);
    if (s->buffer)
        SndDevice()->ReleaseSound(s->buffer);
    s->buffer = nullptr;
    if (s->info.flags & SND_FLAG_COUNTED) {
        ASSERTMSG(s->category->GetNumPlaying(), "m_category->GetNumPlaying()");
        --s->category->playing;
    }
    // The context is kept aside and closed last, when the instance is gone and nothing can reach
    // it through the lists.
    HSndScriptContext ctx = s->context;
    s->context = nullptr;
    delete s;
    SndScriptClose(ctx);
}

void SndSoundSetVolume(CSoundImp *s, float volume) {
    s->info.volume = SndVolumeToAttenuation(volume);
    UpdateAttenuation(s);
    if (s->context)
        SndScriptSetVolume(s->context, volume);
}

void SndSoundSetPosition(CSoundImp *s, const SndVec3 *pos) {
    if (!(s->info.flags & SND_FLAG_MOVABLE))
        return;
    float dx = pos->x - s->info.position.x, dy = pos->y - s->info.position.y, dz = pos->z - s->info.position.z;
    // The threshold is compared with a squared distance. The stored position stays put after a
    // small move, so slow drift adds up: with a threshold of 4, a move of 1 is ignored, but at 2
    // from the stored place the position is taken.
    if (dx * dx + dy * dy + dz * dz < SndGetMoveThreshold())
        return;
    s->info.position = *pos;
    SndRequestListenerUpdate();
    if (s->buffer)
        SndDevice()->SetPosition(s->buffer, pos);
    if (s->context)
        SndScriptSetPosition(s->context, pos);
}

float SndSoundGetLevel(CSoundImp *s) {
    if (s->context)
        return SndScriptGetLevel(s->context);
    if (s->entry->meter)
        return s->entry->level;
    return 0.0f;
}

void SndSoundReapplyType(CSoundImp *s, uint32_t type) {
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == type)
        UpdateAttenuation(s);
}

void SndSoundsRecomputeAll() {
    for (CSoundImp *s : std::vector<CSoundImp *>(s_heap))
        UpdateAttenuation(s);
    for (CSoundImp *s : std::vector<CSoundImp *>(s_loop3d))
        UpdateAttenuation(s);
}

// Virtual and scripted sounds count as alive although they have no playing buffer.
static bool Alive(CSoundImp *s) {
    return s->isVirtual || s->context || (s->buffer && SndDevice()->IsPlaying(s->buffer));
}

// Destroys finished sounds from the front until it meets a live one, which goes to the back. With
// ten live sounds it takes ten calls to look at them all.
void SndSoundsCheckStep() {
    uint32_t now = SndGetTimeMs();
    while (!s_checkSnd.empty()) {
        CSoundImp *s = s_checkSnd.front();
        // A timed sound lives by the clock alone, whether its samples have run out or not.
        bool alive = (s->info.flags & SND_FLAG_TIMED) ? now - s->startMs < s->info.durationMs : Alive(s);
        if (!alive) {
            SndSoundDestroy(s);
            continue;
        }
        s_checkSnd.erase(s_checkSnd.begin());
        s_checkSnd.push_back(s);
        break;
    }
}

// Shares out voices among looping 3-D sounds: in each category the nearest audible ones, up to its
// limit, get a voice and the others become virtual. With a limit of 1 and sounds at 300 and 100,
// the one at 100 plays.
void SndSoundsAllocate() {
    std::vector<CSoundImp *> audible;
    for (CSoundImp *s : std::vector<CSoundImp *>(s_loop3d)) {
        float d2 = 0;
        if (SndSoundAudible(&s->info, &d2)) {
            s->sortDist = d2;
            audible.push_back(s);
        } else if (!s->context && !s->isVirtual) {
            MakeVirtual(s);
        }
    }
    // Stable, so sounds at equal distance keep their list order and do not trade voices from pass
    // to pass.
    std::stable_sort(audible.begin(), audible.end(), [](const CSoundImp *a, const CSoundImp *b) {
        if (a->info.category != b->info.category)
            return a->info.category < b->info.category;
        return a->sortDist < b->sortDist;
    });
    uint32_t category = 0, count = 0;
    bool first = true;
    for (CSoundImp *s : audible) {
        if (first || s->info.category != category) {
            category = s->info.category;
            count = 0;
            first = false;
        }
        // A scripted sound uses up a place in the limit too, though its voice is not managed here.
        if (count < s->category->limit) {
            ++count;
            if (!s->context && s->isVirtual) {
                s->isVirtual = false;
                HeapInsert(s);
                if (s->buffer) {
                    SndDevice()->IsPlaying(s->buffer);
                } else {
                    s->buffer = SndCachePlayableBuffer(s->entry);
                    if (s->buffer) {
                        s->attenuation = 1;
                        UpdateAttenuation(s);
                        SndRequestListenerUpdate();
                        SndDevice()->Play(&s->info, &s->entry->format, s->buffer);
                    } else {
                        // No voice to be had (no sample data): it stays
                        // virtual, not a sound waiting to start.
                        MakeVirtual(s);
                    }
                }
            }
        } else if (!s->context && !s->isVirtual) {
            MakeVirtual(s);
        }
    }
}

// Pushes a value to the device only when it changed. A finished envelope loses its flag, which
// later lets SndSoundsEnvelopePass drop the sound from its list.
void SndSoundEnvelopeStep(CSoundImp *s, uint32_t stepMs) {
    SndPlayInfo &info = s->info;
    CSndDevice *dev = SndDevice();
    if (info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        int32_t v = SndEnvelopeEvaluate(&info.volumeEnv, stepMs);
        if (v != info.volumeOffset) {
            info.volumeOffset = v;
            UpdateAttenuation(s);
        }
        if (SndEnvelopeFinished(&info.volumeEnv))
            info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
    if (info.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
        float v = SndEnvelopeEvaluate(&info.frequencyEnv, stepMs);
        if (v != info.frequencyScale) {
            // The scale multiplies the file's own rate: 1.5 on 22050 gives 33075.
            info.frequencyScale = v;
            if (s->buffer)
                dev->SetFrequency(s->buffer, uint32_t(v * float(s->entry->format.samplesPerSec)));
        }
        if (SndEnvelopeFinished(&info.frequencyEnv))
            info.flags &= ~SND_FLAG_FREQUENCY_ENVELOPE;
    }
    if (info.flags & SND_FLAG_PAN_ENVELOPE) {
        float v = SndEnvelopeEvaluate(&info.panEnv, stepMs);
        if (v != info.pan) {
            info.pan = v;
            if (s->buffer)
                dev->SetPan(s->buffer, v);
        }
        if (SndEnvelopeFinished(&info.panEnv))
            info.flags &= ~SND_FLAG_PAN_ENVELOPE;
    }
}

void SndSoundsEnvelopePass() {
    uint32_t now = SndGetTimeMs();
    uint32_t period = SndGetEnvelopePeriod();
    for (CSoundImp *s : std::vector<CSoundImp *>(s_envelope)) {
        // A sound without a buffer is skipped and its envelopeMs stays as it was, so its first
        // step with a voice covers the whole waiting time.
        if ((s->info.flags & SND_FLAG_ENVELOPES) && s->buffer && now - s->envelopeMs >= period) {
            SndSoundEnvelopeStep(s, now - s->envelopeMs);
            s->envelopeMs = now;
        }
        if ((s->info.flags & SND_FLAG_FILTER) && Alive(s)) {
            uint32_t ms = now - s->updateMs;
            // Advances by at least 1 ms, even when two passes fall on the same clock value.
            SndCacheAdvanceMeter(s->entry, ms ? ms : 1);
            s->updateMs = now;
        }
        if (!(s->info.flags & (SND_FLAG_ENVELOPES | SND_FLAG_FILTER))) {
            Unlink(&s_envelope, s);
            s->inEnvelope = false;
        }
    }
}

// Runs scripts that are due, earliest first. It searches the list anew after each run, since a
// script may have changed it.
void SndSoundsSchedulePass() {
    uint32_t now = SndGetTimeMs();
    for (;;) {
        CSoundImp *first = nullptr;
        // The signed difference keeps the order right when the clock wraps: 0xFFFFFFF0 comes
        // before 0x10.
        for (CSoundImp *s : s_schedule)
            if (!first || int32_t(s->nextRunMs - first->nextRunMs) < 0)
                first = s;
        if (!first || int32_t(first->nextRunMs - now) > 0)
            return;
        uint32_t result = SndScriptRun(first->context);
        if (SndScriptTakeEnvironmentChanged(first->context)) {
            Unlink(&s_environment, first);
            s_environment.push_back(first);
        }
        // Zero means the script has ended. Otherwise the result is the delay in milliseconds
        // counted from this pass's fixed time, so the script is not due again in this pass.
        if (result == 0)
            SndSoundDestroy(first);
        else
            first->nextRunMs = now + result;
    }
}

// Takes the first four usable choices, oldest first; a skipped one uses up no place. The update is
// made even with a count of 0.
void SndSoundsEnvironmentUpdate() {
    uint32_t presets[4];
    int32_t volumes[4];
    uint32_t count = 0;
    for (CSoundImp *s : s_environment) {
        if (count == 4)
            break;
        // A script may name a preset the init file lacks: it adds nothing.
        int32_t index = s->context ? SndScriptGetEnvironment(s->context) : -1;
        if (index < 0 || uint32_t(index) >= SndEnvPresetCount())
            continue;
        presets[count] = uint32_t(index);
        volumes[count] = s->info.volume;
        ++count;
    }
    SndEnvUpdate(presets, volumes, count, SndGetEaxEnabled(), SndDevice());
}

void SndSoundsReapplyType(uint32_t type) {
    SndCacheReapplyType(type);
}

// Scripts go first. The last loop is needed for virtual sounds, which are no longer in the heap.
void SndSoundsStopAll() {
    while (!s_schedule.empty())
        SndSoundDestroy(s_schedule.front());
    while (!s_heap.empty())
        SndSoundDestroy(s_heap.front());
    while (!s_loop3d.empty())
        SndSoundDestroy(s_loop3d.front());
    s_streaming = 0;
}

// Queues fades only and destroys nothing. The fade task takes its own reference to the buffer and
// lowers the volume from the sound's present attenuation.
void SndSoundsFadeOutAll(uint32_t fadeMs) {
    if (!fadeMs)
        return;
    for (const std::vector<CSoundImp *> *list : {&s_heap, &s_loop3d})
        for (CSoundImp *s : *list)
            if (s->buffer)
                SndDecodeFadeOut(s->buffer, fadeMs, s->attenuation);
}

// Scripts are reset, not destroyed: they left the heap when they started, so the heap loop does
// not reach them.
void SndSoundsReinit() {
    for (CSoundImp *s : std::vector<CSoundImp *>(s_schedule))
        SndScriptReset(s->context);
    while (!s_heap.empty())
        SndSoundDestroy(s_heap.front());
    while (!s_loop3d.empty())
        SndSoundDestroy(s_loop3d.front());
}

uint32_t SndSoundsHeapCount() {
    uint32_t n = 0;
    for (CSoundImp *s : s_heap)
        n += !(s->info.flags & SND_FLAG_STREAMING);
    return n;
}

uint32_t SndSoundsStreamingCount() {
    return s_streaming;
}

uint32_t SndSoundsScheduledCount() {
    return uint32_t(s_schedule.size());
}

bool SndSoundsCheckEmpty() {
    return s_checkSnd.empty();
}
