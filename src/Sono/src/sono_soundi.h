#pragma once
// The object behind a sound handle: its format, length, play defaults, 3-D
// and loop settings, codec and tags, and the sample kind whose whole data
// lives in the software mixer's memory. The system makes sounds from a name
// or a memory block and plays them on its channels.

#include <cstdint>

#include "Sono/src/sono.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_sample.h"

class SonoCodec;
class SonoSoundGroup;
struct SonoAsyncRecord;
class SonoSystem;
struct SonoTagRecord;
struct SonoVector;

constexpr uint32_t SONO_SOUND_UNKNOWN_LENGTH = 0xFFFFFFFFu;
constexpr uint32_t SONO_SOUND_RELEASING = 0x20;
constexpr uint32_t SONO_SOUND_READING = 0x1;

// A named place in a sound, in samples; points are kept in offset order
// between two sentinels (offsets 0 and 0xFFFFFFFF).
struct SonoSyncPoint {
    SonoSyncPoint *next;
    SonoSyncPoint *prev;
    uint32_t offset;
    char *name;  // null for an unnamed point
    int32_t subSound;
};

// One place of a sentence: which sub-sound plays there and for how long.
struct SonoSentenceEntry {
    int32_t subSound;
    uint32_t length;  // samples; 0 for an empty entry
};

class SonoSound {
public:
    SonoSound();
    virtual ~SonoSound();

    virtual bool IsStream() const { return false; }
    // 36 when a release is already under way.
    virtual SonoResult Release(bool freeMemory);
    void ForgetLoad();
    // 2: this kind of sound cannot be locked.
    virtual SonoResult Lock(uint32_t offset, uint32_t length, void **ptr1, void **ptr2, uint32_t *len1,
                            uint32_t *len2);
    virtual SonoResult Unlock(void *ptr1, void *ptr2, uint32_t len1, uint32_t len2);
    // Volume to 0..1, pan to -1..1, priority to 0..256; frequency as given.
    virtual SonoResult SetDefaults(float frequency, float volume, float pan, int32_t priority);
    SonoResult GetDefaults(float *frequency, float *volume, float *pan, int32_t *priority) const;
    // 37 unless 0 <= minimum <= maximum.
    virtual SonoResult Set3dMinMaxDistance(float minimum, float maximum);
    SonoResult Get3dMinMaxDistance(float *minimum, float *maximum) const;
    // Points (x distance, y volume 0..1, z unused) of rising distance that
    // 3-D channels of this sound follow with the custom rolloff mode; the
    // caller keeps them alive. Null clears them; 37 for a negative count,
    // a distance not above the one before, or a volume outside 0..1.
    SonoResult Set3dCustomRolloff(const SonoVector *points, int32_t count);
    SonoResult Get3dCustomRolloff(const SonoVector **outPoints, int32_t *outCount) const;
    // Loop bits, 2-D/3-D (not for hardware sounds), head/world relative, the
    // rolloff models and the two top bits change; nothing else.
    virtual SonoResult SetMode(uint32_t newMode);
    SonoResult GetMode(uint32_t *outMode) const;
    // Loop on for a non-zero count, off for 0.
    virtual SonoResult SetLoopCount(int32_t count);
    // Units 1, 2 and 4 (else 25). End 0 or past the length: the last sample.
    virtual SonoResult SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
    SonoResult GetLoopPoints(uint32_t *start, uint32_t startUnit, uint32_t *end, uint32_t endUnit) const;
    // Units 1 (ms), 2 (samples), 4 (bytes); others ask the codec (37 without).
    SonoResult GetLength(uint32_t *outLength, uint32_t unit) const;
    SonoResult GetFormat(int32_t *outType, int32_t *outFormat, int32_t *outChannels, int32_t *outBits) const;
    // "(null)" for a sound without name; at most min(size, 256) bytes.
    SonoResult GetName(char *buffer, int32_t size) const;
    SonoResult GetNumTags(int32_t *outTotal, int32_t *outUpdated) const;
    SonoResult GetTag(const char *name, int32_t index, SonoTagRecord *out) const;
    SonoResult GetOpenState(int32_t *outState, uint32_t *outPercent, bool *outStarving) const;
    // Reads decoded data through the codec, block by block. 66 without codec.
    SonoResult ReadData(void *buffer, uint32_t bytes, uint32_t *outRead);

    // Units 1, 2 and 4 (else 37); equal offsets keep their order. A name is
    // kept up to 256 characters. 42 when memory runs out.
    SonoResult AddSyncPoint(uint32_t offset, uint32_t unit, const char *pointName, SonoSyncPoint **outPoint,
                            int32_t subSound);
    // Whether a point belongs to the sound heard now (always, unless this is
    // the object shared by the sounds of one codec).
    bool SyncPointHeard(const SonoSyncPoint *point) const;
    SonoResult GetNumSyncPoints(int32_t *outCount) const;
    SonoResult GetSyncPoint(int32_t index, SonoSyncPoint **outPoint) const;
    // 37 for a null point or when neither a name buffer nor an offset is asked for.
    SonoResult GetSyncPointInfo(const SonoSyncPoint *point, char *nameBuffer, int32_t nameLength,
                                uint32_t *outOffset, uint32_t unit) const;
    SonoResult DeleteSyncPoint(SonoSyncPoint *point);

    // Room for count sub-sounds, all empty. 37 for a count below 1 or a
    // sound that has them already, 42 when memory runs out.
    SonoResult AllocateSubSounds(int32_t count);
    // Puts a sound (or null: empties the place) at index; the sound becomes
    // this one's and is released with it. 37 outside the array, 70 for a sound
    // that has a parent, 72 for another kind in a sentence, 25 for another
    // format, 49 for a sound that does not mix in software.
    SonoResult SetSubSound(int32_t index, SonoSound *sound);
    // A sound whose sub-sounds share one object switches that object to the
    // index asked for; a non-blocking one has the loader position it (open
    // state 5 meanwhile: asking again answers 54).
    virtual SonoResult GetSubSound(int32_t index, SonoSound **outSound);
    SonoResult GetNumSubSounds(int32_t *outCount) const;
    // The order sub-sounds play in (null list: each in turn); the length
    // becomes their sum and the loop the whole. Checks as set sub-sound.
    SonoResult SetSentence(const int32_t *list, int32_t count);

    SonoLink link;  // in the system's list of sounds
    int32_t type;
    int32_t format;
    uint32_t mode;
    char *name;
    uint32_t readPosition;
    uint32_t length;  // samples
    uint32_t loopStart;
    uint32_t loopLength;
    int32_t loopCount;
    uint32_t stateBits;
    SonoCodec *codec;
    int32_t channels;
    float defaultVolume;
    float defaultFrequency;
    float defaultPan;
    int32_t defaultPriority;
    uint32_t channelMask;
    float minDistance;
    float maxDistance;
    const SonoVector *rolloffPoints = nullptr;
    int32_t rolloffCount = 0;
    void *userData;
    SonoSystem *system;
    int32_t openState;
    SonoAsyncRecord *asyncRecord;  // the non-blocking open's, or null
    SonoSoundGroup *soundGroup;
    SonoLink groupLink;  // in its group's list of sounds
    int32_t playCount;   // channels playing it
    SonoSyncPoint *syncHead;  // sentinels, made with the first point
    SonoSyncPoint *syncTail;
    int32_t syncCount;
    SonoSound **subSounds;  // owned entries, or null
    int32_t subSoundCount;
    int32_t subSoundsUsed;
    SonoSound *parent;      // the sound this one is a sub-sound of
    int32_t subSoundIndex;  // its place there
    SonoSentenceEntry *sentence;
    int32_t sentenceCount;
    // One object serving every sub-sound of a codec that holds several
    // (streams); owned, or null.
    SonoSound *sharedSubSound = nullptr;
    // The caller's callbacks of a user-mode sound: read fills each block read.
    SonoPcmReadCallback pcmRead = nullptr;
    SonoPcmSetPositionCallback pcmSetPosition = nullptr;
};

struct SonoOutputSampleOps;
struct SonoWaveFormat;

// A sound held whole in memory: the software mixer's, or that of the output
// back-end that made it (a hardware sample).
constexpr int32_t SONO_SAMPLE_MAX_PARTS = 16;
constexpr uint32_t SONO_SAMPLE_SCRATCH_BYTES = 16384;

class SonoSample : public SonoSound {
public:
    SonoSample();
    SonoResult Release(bool freeMemory) override;
    // 37 for a null first pointer or length.
    SonoResult Lock(uint32_t offset, uint32_t length, void **ptr1, void **ptr2, uint32_t *len1,
                    uint32_t *len2) override;
    SonoResult Unlock(void *ptr1, void *ptr2, uint32_t len1, uint32_t len2) override;
    // The setters below also reach every part of a split sample once the
    // sample itself takes the value.
    SonoResult SetMode(uint32_t newMode) override;
    SonoResult SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) override;
    SonoResult SetDefaults(float frequency, float volume, float pan, int32_t priority) override;
    SonoResult Set3dMinMaxDistance(float minimum, float maximum) override;
    SonoResult SetLoopCount(int32_t count) override;
    // Reads the codec's data into the sample: offset and length in samples.
    SonoResult Load(uint32_t offset, uint32_t samples, uint32_t *outRead);
    // The data software voices read: data, or the output's record when the
    // output's voices read it as software voices do; null for other
    // hardware samples.
    SoftwareSample *MixData();

    SoftwareSample data;  // a software sample's
    void *outputSample = nullptr;  // a hardware sample's record, made by the output back-end
    const SonoOutputSampleOps *outputOps = nullptr;

    // A sample with more channels than the back-end takes per sample is held
    // as mono parts, one per channel in channel order; lock and unlock show
    // them interleaved through the system's shared scratch block.
    int32_t partCount = 0;
    SonoSample *parts[SONO_SAMPLE_MAX_PARTS] = {};
    SonoSample *whole = nullptr;  // a part's sample
    void *interleave = nullptr;
    uint32_t lockedOffset = 0;
    uint32_t lockedLength = 0;
};

// Makes the memory of a sample for a wave format and sets the sample's mode:
// a mode with neither hardware (0x20) nor software (0x40) takes the wave
// format's; hardware goes to the output back-end when it makes samples and
// has voices in the pool the sound needs, else the sample is software.
// 37 without sample, 42 for an unknown length (0xFFFFFFFF samples), 49
// without the software mixer, 75 for more channels than a sample can hold;
// the back-end's failure otherwise. A software sample gets room for the
// wave format's length (at least one frame).
SonoResult SonoSystemCreateSample(SonoSystem *system, uint32_t mode, const SonoWaveFormat *wave,
                                  SonoSample *sample);

// Sound creation: from a file name, or from memory (SONO_MODE_OPEN_MEMORY)
// through the codec that accepts it (SONO_MODE_OPEN_RAW: the raw codec with
// the caller's format). 77 before init, 37 for bad arguments or an extended
// information of another size than 108, 25 when no codec accepts the data.
SonoResult SonoSystemCreateSoundInternal(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                         const SonoCreateSoundInfo *info, SonoSound **outSound);
// The creation call: a non-blocking request (SONO_MODE_NONBLOCKING) returns
// the sound at once in the loading state and the loader thread finishes it;
// anything else is created here.
SonoResult SonoSystemCreateSoundObject(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                       const SonoCreateSoundInfo *info, SonoSound **outSound);
// The creation work into a sample made beforehand (null: a new one); the
// loader's part. On failure a given sample stays, empty.
SonoResult SonoSystemCreateSoundInto(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                     const SonoCreateSoundInfo *info, SonoSound *prebuilt, SonoSound **outSound);
// Plays a sound on a channel: index -1 the first free channel, else the least
// important playing one is stopped and taken (10 when none plays either).
// 37 without sound, 54 for a sound not ready.
SonoResult SonoSystemPlaySoundInternal(SonoSystem *system, int32_t channelIndex, SonoSound *sound, bool paused,
                                       HSonoChannel *inOutChannel);
// Stops every channel playing the sound.
SonoResult SonoSystemStopSound(SonoSystem *system, SonoSound *sound);
// After sub-sound index of a sample sentence changed length (it had
// oldLength), the channels playing the sentence loop over its new whole and
// go on from the same place in the entry they were in. The caller holds the
// mixer out.
void SonoSystemFollowSentence(SonoSystem *system, const SonoSound *sound, int32_t index, uint32_t oldLength);
// The per-update channel work: channels that have finished give their voices
// back; 3-D channels are placed against the listener.
SonoResult SonoSystemUpdateChannels(SonoSystem *system, uint32_t elapsedMs);

// The sound layer the entry points use unless a test puts its own in place.
const SonoSoundLayer *SonoLibrarySoundLayer();
