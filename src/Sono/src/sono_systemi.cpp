/*
 * Carries a sound system through its life: it picks and opens an output back-end, builds the
 * mixing graph with its voices, channels, locks and stream thread, drives them from Update and
 * takes them down again. Settings such as output type, driver and buffer size are stored in
 * members and refused once the system is initialised, because Init reads them when it opens the
 * device. Driver queries also work before Init, by having SetOutput create an output on demand,
 * which Init then keeps. Init starts with Close, so both share one teardown, and Close stops the
 * device before it dismantles the graph. Some state belongs to the process and not to one system:
 * the list of systems, the count of initialised ones and the library lock.
 */
#include "Sono/src/sono_systemi.h"

#include <cstring>
#include <new>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_async.h"
#include "Sono/src/sono_profile.h"
#include "Sono/src/sono_output_emulated.h"
#include "Sono/src/sono_soundgroupi.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_output_software.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_streamchannel.h"
#include "Sono/src/sono_string.h"

namespace {

// An output freed before it was opened may still hold what its driver
// queries made (names, endpoint lists, the system's library): its Close
// returns it to the unloaded state first.
void FreeUnopenedOutput(SonoOutput *output) {
    if (output->driversRead && output->description.Close)
        output->description.Close(&output->state);
    output->Release();
}

// One lock shared by the systems of the process. The first Init to need it creates it, later ones
// find it set and keep it, and the Close of the last initialised system deletes it.
HSonoLock s_libraryLock = nullptr;

// Made to be called in a row with one shared result: once an error is recorded the remaining calls
// do nothing, so the first error survives. A lock that already exists is kept, which lets a second
// system pass s_libraryLock through here.
void CreateLock(HSonoLock *lock, SonoResult *result) {
    if (*result == SONO_RESULT_OK && !*lock)
        *result = SonoLockCreate(lock, false);
}

// Clearing the handle makes a second call harmless and lets CreateLock make a fresh lock at the
// next Init.
void DeleteLock(HSonoLock *lock) {
    if (*lock) {
        SonoLockDelete(*lock);
        *lock = nullptr;
    }
}

// The thread passes back the pointer that Init gave to streamThread.Create, which is the system
// itself.
SonoResult StreamThreadRoutine(void *user) {
    return static_cast<SonoSystem *>(user)->StreamWork();
}

// A description for the units the system makes for itself.
DspDescription UnitDescription(const char *name, int32_t category, int32_t channels) {
    // Zeroing the whole description first leaves the callbacks unset and keeps the last byte of
    // the name zero, since the copy below is given one byte less than the array.
    DspDescription d{};
    SonoStrCopyN(d.name, name, sizeof(d.name) - 1);
    d.version = SONO_PLUGIN_VERSION;
    d.channels = channels;
    d.factoryWord = 5;
    d.category = category;
    return d;
}

}  // namespace

HSonoLock SonoGetLibraryLock() {
    return s_libraryLock;
}

// The argument is only compared with the owners in the list and never dereferenced, so a pointer
// to a released system gives null here. The list is circular with its head in the globals, and the
// walk ends on coming back to that head.
SonoSystem *SonoFindSystem(const void *system) {
    if (!system)
        return nullptr;
    SonoLink *head = &SonoGetGlobals()->systems;
    for (SonoLink *l = head->next; l != head; l = l->next) {
        if (l->owner == system)
            return static_cast<SonoSystem *>(l->owner);
    }
    return nullptr;
}

// Indices are not checked for duplicates; the first match in list order wins.
SonoSystem *SonoFindSystemByIndex(int32_t index) {
    SonoLink *head = &SonoGetGlobals()->systems;
    for (SonoLink *l = head->next; l != head; l = l->next) {
        SonoSystem *system = static_cast<SonoSystem *>(l->owner);
        if (system->index == index)
            return system;
    }
    return nullptr;
}

// The defaults describe a 48000 Hz stereo PCM16 output with 1024-sample blocks. A buffer length of
// 4096 makes that 4 blocks, the figure Init derives by division.
SonoSystem::SonoSystem()
    : link{}, initThreadId(0), initFlags(0), initialised(false), pluginsSetUp(false), channelFreeList{},
      channels(nullptr), channelCount(0), audibilityList{}, output(nullptr), outputType(SONO_OUTPUT_AUTO),
      outputPluginIndex(-1), driver(0), sampleRate(48000), sampleFormat(SONO_FORMAT_PCM16), outputChannels(2),
      maxInputChannels(6), resampleMethod(1), dspBlockLength(1024), dspBufferLength(4096), mixBuffer{}, graph{},
      sampleLock(nullptr), soundReleaseLock(nullptr), streamListLock(nullptr),
      streamUpdateLock(nullptr), streamChannelLock(nullptr), soundCardUnit(nullptr), channelGroupTarget(nullptr),
      softwareOutput(nullptr), emulatedOutput(nullptr), emulatedPool(nullptr),
      mixing(false), outputOpened(false), pluginFactory(nullptr), pluginPath{}, pluginPositions{-1, -1, -1},
      dopplerScale(1.0f), distanceFactor(1.0f), rolloffScale(1.0f), numListeners(1), listeners{}, speakers{},
      speakerOrder{}, speakerMode(SONO_SPEAKERMODE_STEREO), softwareChannels(64), min2dVoices(0),
      max2dVoices(1000), min3dVoices(0), max3dVoices(1000), streamFileBuffer(16384), streamFileBufferUnit(8),
      streamDecodeBufferMs(400), rearLowpassMinAngle(180.0f), rearLowpassMaxAngle(360.0f),
      rearLowpassCutoff(4000.0f), audibilityThreshold(0.0f), channelGroups{}, masterChannelGroup(nullptr),
      soundGroups{}, masterSoundGroup(nullptr), streams{}, streamCurrent(nullptr), streamNext(nullptr),
      streamSounds{}, streamThread(), streamThreadStarted(false), scratch{}, cpuDsp{}, cpuStream{}, cpuUpdate{},
      mixerClock(0), elapsedMs(0), lastUpdateTime(0), lastDeviceCheck(0), updateUnits{}, index(0) {
    // List walks stop when they meet the head again, so an empty list has to point at itself. The
    // zeroed links from the initialiser list do not, hence these calls before anything else uses
    // the lists.
    SonoLinkInit(&link, this);
    SonoLinkInit(&channelFreeList);
    SonoLinkInit(&audibilityList);
    SonoLinkInit(&channelGroups.groups);
    SonoLinkInit(&soundGroups);
    SonoLinkInit(&idleSoundGroups);
    SonoLinkInit(&streams);
    SonoLinkInit(&streamSounds);
    SonoLinkInit(&updateUnits);
    // Right is the cross product of up and forward: (0,1,0) x (0,0,1) = (1,0,0). The last-seen
    // vectors start equal to the current ones, so a new listener does not appear to have turned.
    for (SonoListener &l : listeners) {
        l.up = l.lastUp = {0.0f, 1.0f, 0.0f};
        l.forward = l.lastForward = {0.0f, 0.0f, 1.0f};
        l.right = {1.0f, 0.0f, 0.0f};
    }
    // Each row is an x, y pair for the speaker whose number is the row index: speaker 0 sits at
    // (-1, 1) and speaker 3 at the origin. The rows must follow the order of the speaker
    // constants, and a speaker added without a row would land at (0, 0).
    const float defaults[SONO_SPEAKER_COUNT][2] = {{-1, 1}, {1, 1}, {0, 1}, {0, 0}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}};
    for (int32_t i = 0; i < SONO_SPEAKER_COUNT; ++i)
        SetSpeakerPosition(i, defaults[i][0], defaults[i][1], true);
    SetSpeakerMode(SONO_SPEAKERMODE_STEREO);
}

// Frees nothing held through raw pointers. Release closes the system and gives back the output and
// the factory before it runs this.
SonoSystem::~SonoSystem() = default;

// Runs its work once: the flag is set only after every plug-in has registered, and later calls
// return at once. SetOutput calls it, so the factory comes into being with the first output
// selection or driver query, not with Init.
SonoResult SonoSystem::SetUpPlugins() {
    if (pluginsSetUp)
        return SONO_RESULT_OK;
    if (!pluginFactory) {
        pluginFactory = SonoPluginFactoryCreate();
        if (!pluginFactory)
            return SONO_RESULT_OUT_OF_MEMORY;
        pluginFactory->SetSystem(this);
        pluginFactory->SetPluginPath(pluginPath);
    }
    // The platform's outputs first, then the plug-ins every platform has.
    const int32_t total = g_sonoPlatformOutputCount + g_sonoBuiltinPluginCount;
    for (int32_t i = 0; i < total; ++i) {
        // One index runs over both tables. With 3 platform outputs, i = 2 reads the last of them
        // and i = 3 reads entry 0 of the built-in plug-ins.
        const SonoBuiltinPlugin &p = i < g_sonoPlatformOutputCount ? g_sonoPlatformOutputs[i]
                                                                   : g_sonoBuiltinPlugins[i - g_sonoPlatformOutputCount];
        if (!p.build)
            continue;
        // The builder returns an untyped pointer, so the kind of the table entry alone decides the
        // cast. A kind that is neither output nor codec is registered as a DSP, so a new kind
        // needs its own branch.
        const void *description = p.build();
        SonoResult result = SONO_RESULT_OK;
        int32_t position = -1;
        if (p.kind == SONO_PLUGIN_OUTPUT)
            result = pluginFactory->RegisterOutput(static_cast<const SonoOutputDescription *>(description), nullptr,
                                                   &position);
        else if (p.kind == SONO_PLUGIN_CODEC)
            result = pluginFactory->RegisterCodec(static_cast<const SonoCodecDescription *>(description), nullptr,
                                                  &position);
        else
            result = pluginFactory->RegisterDsp(static_cast<const SonoDspDescription *>(description), nullptr,
                                                &position);
        if (result != SONO_RESULT_OK)
            return result;
        // Remembers the position the factory gave to the codec of type 20; the other two slots
        // stay at -1 here.
        if (p.kind == SONO_PLUGIN_CODEC && p.type == 20)
            pluginPositions[0] = position;
    }
    pluginsSetUp = true;
    return SONO_RESULT_OK;
}

// Must be paired with UnlockDsp on every path, as nothing releases the lock automatically.
SonoResult SonoSystem::LockDsp() {
    graph.graphLock.lock();
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::UnlockDsp() {
    graph.graphLock.unlock();
    return SONO_RESULT_OK;
}

// Also called when nothing is recording, since StartRecording and Close run it unconditionally.
// Before Init it returns an error that Close ignores.
SonoResult SonoSystem::StopRecording() {
    if (!initialised)
        return SONO_RESULT_NOT_INITIALISED;
    if (!output)
        return SONO_RESULT_OK;
    // The flag is cleared and the buffer freed within one hold of the graph lock, so code holding
    // that lock finds either a live recording with its buffer or neither.
    LockDsp();
    output->recording = false;
    SonoResult result = SONO_RESULT_OK;
    if (output->description.recordStop)
        result = output->description.recordStop(&output->state);
    SONO_FREE(output->recordBuffer);
    output->recordBuffer = nullptr;
    UnlockDsp();
    return result;
}

// An output that cannot record counts as zero drivers with an OK result, not as an error. Before
// Init the query selects an output first, which may turn an automatic outputType into a concrete
// one.
SonoResult SonoSystem::GetRecordNumDrivers(int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = 0;
    if (!initialised) {
        const SonoResult result = SetOutput(outputType);
        if (result != SONO_RESULT_OK)
            return result;
    }
    if (!output || !output->description.recordGetNumDrivers)
        return SONO_RESULT_OK;
    return output->description.recordGetNumDrivers(&output->state, outCount);
}

SonoResult SonoSystem::GetRecordDriverInfo(int32_t id, char *name, int32_t nameLength, uint32_t *outDriverId) {
    int32_t count = 0;
    const SonoResult result = GetRecordNumDrivers(&count);
    if (result != SONO_RESULT_OK)
        return result;
    // A count of zero rejects every id, so past this check there must be an output that reported
    // at least one driver, and it can be used without a null test.
    if (id < 0 || id >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!output->description.recordGetDriverInfo)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    return output->description.recordGetDriverInfo(&output->state, id, name, nameLength, outDriverId);
}

SonoResult SonoSystem::StartRecording(int32_t driver, SonoSound *sound, bool loop) {
    if (!initialised)
        return SONO_RESULT_NOT_INITIALISED;
    if (!sound)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!output || !output->description.recordStart)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    // Ends a recording already in progress. StopRecording takes the graph lock itself, so it is
    // called before LockDsp and not inside it.
    StopRecording();
    LockDsp();
    // The sound, loop flag and positions are in place before recordStart, so the driver starts
    // from a clean state even if it begins capturing at once.
    output->recordSound = sound;
    output->recordLoop = loop;
    output->recordPosition = 0;
    output->recordRingRead = 0;
    const SonoResult result = output->description.recordStart(&output->state, driver, sound, loop ? 1 : 0);
    // A failed start leaves nothing recording; what the output made is
    // given back by its stop.
    output->recording = result == SONO_RESULT_OK;
    if (result != SONO_RESULT_OK && output->description.recordStop)
        output->description.recordStop(&output->state);
    UnlockDsp();
    return result;
}

// Called either by the stream thread or by Update, depending on SONO_INIT_STREAM_FROM_UPDATE; Init
// starts no thread when that flag is set. The time spent is metered apart from the update's.
SonoResult SonoSystem::StreamWork() {
    SonoCpuMeterStart(&cpuStream);
    SonoSystemUpdateStreams(this);
    SonoCpuMeterStop(&cpuStream, 95);
    return SONO_RESULT_OK;
}

// Zero channels is allowed and yields a system without a channel array or emulated output. The
// order is output, graph, voices, device start, channels, locks, thread; each stage uses what the
// earlier ones made. The initialised flag is set only at the very end.
SonoResult SonoSystem::Init(int32_t maxChannels, uint32_t flags, void *extraDriverData) {
    if (maxChannels < 0 || maxChannels >= SONO_MAX_CHANNELS)
        return SONO_RESULT_BAD_ARGUMENT;
    // On a system already running this is a full close; otherwise the argument is true and only
    // the parts that a failed or unfinished Init could have left are undone.
    SonoResult result = Close(!initialised);
    if (result != SONO_RESULT_OK)
        return result;
    initFlags = flags;
    SonoOsGetCurrentThreadId(&initThreadId);

    // The back-end.
    result = SetOutput(outputType);
    if (result != SONO_RESULT_OK)
        return result;
    // With the defaults this is 4096 / 1024 = 4. SetDspBufferSize refuses a zero block length, so
    // the division is always defined.
    int32_t blocks = static_cast<int32_t>(dspBufferLength / dspBlockLength);
    int32_t mode = speakerMode;
    // The rate and sample format go in by address, so the driver may replace them, and everything
    // below uses the values it left. Only the fuller Open can change the speaker mode as well. An
    // output with neither callback counts as opened.
    if (output->description.Open) {
        result = output->description.Open(&output->state, driver, flags, &sampleRate, outputChannels, &sampleFormat,
                                            &mode, dspBlockLength, blocks, extraDriverData);
    } else if (output->description.OpenBasic) {
        result = output->description.OpenBasic(&output->state, driver, flags, &sampleRate, outputChannels, &sampleFormat,
                                          dspBlockLength, blocks, extraDriverData);
    }
    if (result != SONO_RESULT_OK)
        return result;
    // Set only after a successful open, because Close uses it to tell an output that must be
    // stopped, closed and freed from one that was merely selected.
    outputOpened = true;
    // A mode changed by the driver has to be applied before the graph format below is filled in
    // from the members.
    if (mode != speakerMode)
        SetSpeakerMode(mode);

    if (!(flags & SONO_INIT_SOFTWARE_DISABLE)) {
        softwareOutput = SonoSoftwareOutputCreate(this);
        if (!softwareOutput) {
            Close(false);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        // Keeps the input width at least as large as the output: 8 output channels raise the
        // default 6 to 8, while 2 output channels leave it at 6.
        if (maxInputChannels < outputChannels)
            maxInputChannels = outputChannels;
        DspGraphFormat format = DspGraphDefaultFormat();
        format.outputRate = sampleRate;
        format.outputChannels = outputChannels;
        format.maxInputChannels = maxInputChannels;
        format.resampleMethod = resampleMethod;
        format.speakerMode = speakerMode;
        format.blockLength = dspBlockLength;
        format.blockCount = static_cast<uint32_t>(blocks);
        format.channelCount = softwareChannels;
        result = DspGraphInit(&graph, this, &format);
        if (result != SONO_RESULT_OK)
            return result;
        // These point into the graph's own scratch memory. Close therefore only clears them once
        // the graph is closed, and does not free them.
        mixBuffer[0] = graph.scratch[0];
        mixBuffer[1] = graph.scratch[1];

        // The card is the end of the signal path: the master channel group feeds the group target,
        // and the target feeds the card. It takes the sample format as it stands after the device
        // was opened.
        DspDescription card = UnitDescription("Sono SoundCard Unit", DSP_CATEGORY_SOUNDCARD, outputChannels);
        card.sampleFormat = sampleFormat;
        result = pluginFactory->CreateDsp(&card, &soundCardUnit);
        if (result != SONO_RESULT_OK)
            return result;
        soundCardUnit->flags |= DSP_FLAG_ACTIVE;
        // The channel groups mix into this plain unit, which feeds the card.
        DspDescription target = UnitDescription("Sono ChannelGroup Target Unit", DSP_CATEGORY_EFFECT, 0);
        result = pluginFactory->CreateDsp(&target, &channelGroupTarget);
        if (result != SONO_RESULT_OK)
            return result;
        DspUnitSetDefaults(channelGroupTarget, static_cast<float>(sampleRate), 1.0f, 0.0f, 128);
        channelGroupTarget->flags |= DSP_FLAG_ACTIVE;
        result = DspUnitAddInput(soundCardUnit, channelGroupTarget, nullptr);
        if (result != SONO_RESULT_OK)
            return result;
        // The graph pointer is set before the master group is created, since the groups' units
        // belong to this graph.
        channelGroups.graph = &graph;
        result = ChannelGroupCreate(&channelGroups, "ChannelGroup master", &masterChannelGroup);
        if (result == SONO_RESULT_OK && masterChannelGroup->unit)
            result = DspUnitAddInput(channelGroupTarget, masterChannelGroup->unit, nullptr);
        if (result != SONO_RESULT_OK)
            return result;
    }

    // From here a failure undoes everything.
    if (softwareOutput) {
        // The voices exist before the device is started, as a started device may ask for a mix at
        // once. Without the software mixer the output has been opened but is not started here.
        result = softwareOutput->CreateSoftwareVoices(softwareChannels);
        if (result == SONO_RESULT_OK && output->description.Start)
            result = output->description.Start(&output->state);
        if (result == SONO_RESULT_OK && SonoOutputIsPolled(&output->description))
            result = static_cast<SonoOutputPolled *>(output)->Start();
    }
    if (result == SONO_RESULT_OK && maxChannels > 0) {
        SonoOutputEmulated *emulated = SonoOutputEmulatedCreate(this);
        // Stored before Init of the emulated output is tried, so that Close can release it if that
        // fails. The pool pointer further down is borrowed from this object and goes away with it.
        emulatedOutput = emulated;
        if (!emulated)
            result = SONO_RESULT_OUT_OF_MEMORY;
        else
            result = emulated->Init(maxChannels, channelGroupTarget);
        if (emulated)
            emulatedPool = emulated->voicePool;
    }
    if (result == SONO_RESULT_OK)
        result = SonoSystemCreateSoundGroup(this, "SoundGroup master", &masterSoundGroup);
    if (result == SONO_RESULT_OK && maxChannels > 0) {
        // The block is zeroed raw memory and each element is set up by Construct, so Close frees
        // it without running destructors. channelCount changes only once the memory exists, which
        // keeps loops over the channels within bounds.
        channels = static_cast<SonoChannel *>(SONO_CALLOC(static_cast<uint32_t>(maxChannels) * sizeof(SonoChannel)));
        if (!channels) {
            result = SONO_RESULT_OUT_OF_MEMORY;
        } else {
            channelCount = maxChannels;
            for (int32_t i = 0; i < maxChannels; ++i) {
                channels[i].Construct(i, this);
                // Adding before the head appends at the tail, so the free list starts out in index
                // order with channel 0 at the front.
                SonoLinkAddBefore(&channelFreeList, &channels[i].link);
            }
        }
    }
    if (result == SONO_RESULT_OK)
        result = SonoSystemInitReverbs(this);  // their sends are per channel
    CreateLock(&s_libraryLock, &result);
    CreateLock(&soundReleaseLock, &result);
    CreateLock(&sampleLock, &result);
    // The three stream locks are made before the thread, which may need them as soon as it runs.
    // When streaming is done from Update they are not created at all.
    if (result == SONO_RESULT_OK && !(flags & SONO_INIT_STREAM_FROM_UPDATE) && !streamThreadStarted) {
        CreateLock(&streamChannelLock, &result);
        CreateLock(&streamUpdateLock, &result);
        CreateLock(&streamListLock, &result);
        if (result == SONO_RESULT_OK)
            result = streamThread.Create("Sono stream thread", StreamThreadRoutine, this,
                                         SONO_THREAD_PRIORITY_HIGHEST, 16384, false, 10);
        // Marks a thread that really started, so that Close does not try to end one that was never
        // created.
        if (result == SONO_RESULT_OK)
            streamThreadStarted = true;
    }
    if (result == SONO_RESULT_OK && (flags & SONO_INIT_ENABLE_PROFILE)) {
        result = SonoProfilerInit(SonoProfilerGetInitPort());
        if (result == SONO_RESULT_OK)
            result = SonoProfileDspInit();
        if (result == SONO_RESULT_OK)
            result = SonoProfileCpuInit();
    }
    // The initialised flag is still false here, so Close skips the channel stops and leaves the
    // count of initialised systems alone, yet ends the thread and releases the output, graph and
    // channels.
    if (result != SONO_RESULT_OK) {
        Close(false);
        return result;
    }
    SonoLinkInit(&updateUnits);
    // Takes a fresh time base. Without it the first Update would measure its elapsed time from an
    // old stamp, or from zero on a new system.
    SonoOsGetMilliseconds(&lastUpdateTime);
    lastDeviceCheck = lastUpdateTime;
    initialised = true;
    SonoGetGlobals()->initialisedSystems++;
    return SONO_RESULT_OK;
}

// Meant to be called regularly by the host. An error from the profiler or the output ends the pass
// early and is returned.
SonoResult SonoSystem::Update() {
    if (!initialised)
        return SONO_RESULT_NOT_INITIALISED;
    SonoCpuMeterStart(&cpuUpdate);
    uint32_t now = 0;
    SonoOsGetMilliseconds(&now);
    // The 32-bit millisecond counter wraps after about 49.7 days. When now is smaller than the
    // last stamp, the time since the wrap is used: last 4294967290 and now 10 give 10, not a huge
    // difference.
    uint32_t elapsed = now >= lastUpdateTime ? now - lastUpdateTime : now;
    lastUpdateTime = now;

    // Without the software mixer the clocks are advanced here from wall time: 20 ms at 48000 Hz
    // adds 960 samples. The cast to 64 bits comes before the product, which would overflow 32 bits
    // at a gap of about 90 seconds.
    if (!softwareOutput) {
        SonoGlobals *globals = SonoGetGlobals();
        globals->elapsedClock += elapsed;
        globals->lastElapsedStamp = now;
        mixerClock += static_cast<uint64_t>(sampleRate) * elapsed / 1000u;
    }
    SonoResult result = SONO_RESULT_OK;
    // The world reverbs first: channels read their presence.
    UpdateReverbs();
    SonoSystemUpdateChannels(this, elapsed);
    SonoAsyncUpdate();
    if (initFlags & SONO_INIT_ENABLE_PROFILE) {
        result = SonoProfilerUpdate(this, elapsed);
        // A profiler that is not initialised is no failure of the update, so that code is let
        // through and the result is reset.
        if (result != SONO_RESULT_OK && result != SONO_RESULT_NOT_INITIALISED)
            return result;
        result = SONO_RESULT_OK;
    }
    if (output && SonoOutputIsPolled(&output->description))
        static_cast<SonoOutputPolled *>(output)->Wake();
    if (output && output->description.Update) {
        // Some outputs do their mixing inside this call, so its time is kept out of the update
        // meter.
        SonoCpuMeterBeginExclusion(&cpuUpdate);
        result = output->description.Update(&output->state);
        SonoCpuMeterEndExclusion(&cpuUpdate);
        if (result != SONO_RESULT_OK)
            return result;
    }
    SonoGlobals *globals = SonoGetGlobals();
    // Looks for device changes at most once a second. The unsigned difference stays right when the
    // counter wraps: 5 - 4294966800 gives 501, so it waits on.
    if (now - lastDeviceCheck >= 1000u) {
        lastDeviceCheck = now;
        if (globals->notify) {
            bool changed = false;
            SonoDevicesChanged(&changed);
            if (changed) {
                if (output) {
                    // Clearing these marks makes the cached driver lists count as unread. When no
                    // callback is registered this poll does not happen, and GetNumDrivers asks
                    // about changes itself.
                    output->driversRead = false;
                    output->recordDriversRead = false;
                }
                globals->notify(this, SONO_NOTIFY_DEVICE_LIST_CHANGED, nullptr, 0);
            }
        }
    }
    // The change marks of listeners, geometry and reverbs are cleared last, after the reverb and
    // channel updates have had the chance to read them. Clearing them earlier would lose a move
    // made since the previous update.
    for (SonoListener &l : listeners) {
        l.moved = 0;
        l.turned = 0;
    }
    if (geometry)
        geometry->changed = false;
    reverbsChanged = false;
    SonoCpuMeterStop(&cpuUpdate, 95);
    // Runs after the update meter has stopped, so streaming is counted by its own meter only.
    if (initFlags & SONO_INIT_STREAM_FROM_UPDATE)
        result = StreamWork();
    return result;
}

// With beforeInit true, the channel stops, the stream thread and the process-wide parts are
// skipped, and only the common teardown runs. It can be called on a system that is partly built or
// already closed, because each step tests its pointer or flag and clears it afterwards.
SonoResult SonoSystem::Close(bool beforeInit) {
    StopRecording();
    if (!beforeInit) {
        if (initialised) {
            // The channels are stopped and one last update runs while output, voices and groups
            // are all alive, so that the stops are carried through. Update refuses to run on a
            // system that is not initialised, hence the condition.
            for (int32_t i = 0; i < channelCount; ++i)
                channels[i].Stop();
            Update();
        }
        // The thread has to end before its locks are deleted, or it could still be using them.
        if (streamThreadStarted) {
            streamThread.Close();
            streamThreadStarted = false;
        }
        DeleteLock(&streamListLock);
        DeleteLock(&streamUpdateLock);
        DeleteLock(&streamChannelLock);
        // A count of 1 means this is the last initialised system, as its own share is taken off
        // only at the end. Only then are the process-wide services shut down; other systems would
        // still need them.
        if (initialised && SonoGetGlobals()->initialisedSystems == 1) {
            SonoAsyncShutdown();
            SonoProfileCpuRelease();
            SonoProfileDspRelease();
            SonoProfilerRelease();
            DeleteLock(&s_libraryLock);
        }
    }

    // Everything init makes is undone here, whatever the flag, so that an
    // init that failed half way or an init called twice leaks nothing.
    // First the device stops asking for mixes: its thread must not mix a
    // graph that is being taken apart.
    if (output && outputOpened) {
        // The reverse of the order in Init: the polled output's own loop stops first, then the
        // driver beneath it.
        if (SonoOutputIsPolled(&output->description))
            static_cast<SonoOutputPolled *>(output)->Stop();
        if (output->description.Stop)
            output->description.Stop(&output->state);
    }
    SonoSystemReleaseReverbs(this);
    // The voices give their units back while the graph and the group target
    // they feed still live.
    if (emulatedOutput) {
        emulatedOutput->Release();
        emulatedOutput = nullptr;
    }
    // The pool belonged to the emulated output just released, so the pointer is only cleared.
    emulatedPool = nullptr;
    if (softwareOutput) {
        softwareOutput->Release();
        softwareOutput = nullptr;
    }
    // Groups go after the voices that feed them, before the unit they feed.
    // A released group's children move under the master, so the master
    // goes last, childless.
    for (;;) {
        // Both lists are read anew on each pass, because a release unlinks one group and may move
        // others under the master. The top-level list is emptied first, then the master's
        // children, so groups that moved there are caught too.
        SonoLink *next = nullptr;
        if (!SonoLinkIsEmpty(&channelGroups.groups))
            next = channelGroups.groups.next;
        else if (masterChannelGroup && masterChannelGroup->children &&
                 !SonoLinkIsEmpty(&masterChannelGroup->children->link))
            next = masterChannelGroup->children->link.next;
        if (!next)
            break;
        ChannelGroupReleaseInternal(static_cast<ChannelGroup *>(next->owner));
    }
    if (masterChannelGroup)
        ChannelGroupReleaseInternal(masterChannelGroup);
    masterChannelGroup = nullptr;
    channelGroups.master = nullptr;
    if (channelGroupTarget)
        channelGroupTarget->release(true);
    if (soundCardUnit)
        soundCardUnit->release(true);
    channelGroupTarget = nullptr;
    soundCardUnit = nullptr;
    // Closed only after the voices, groups and the two system units have been released, since they
    // all belong to this graph.
    DspGraphClose(&graph);
    mixBuffer[0] = nullptr;
    mixBuffer[1] = nullptr;
    SonoResult result = SONO_RESULT_OK;
    // Only an opened output is freed here; one that was just selected stays for the Init that
    // follows. The driver's close result is what Close returns, but the teardown runs on to the
    // end even if it failed.
    if (output && outputOpened) {
        if (output->description.Close)
            result = output->description.Close(&output->state);
        output->Release();
        output = nullptr;
        outputOpened = false;
    }
    SonoSystemReleaseSoundGroups(this);
    SONO_FREE(channels);
    channels = nullptr;
    channelCount = 0;
    // The free list ran through links inside the channel array, so the head must be reset or it
    // would point into freed memory.
    SonoLinkInit(&channelFreeList);
    DeleteLock(&sampleLock);
    DeleteLock(&soundReleaseLock);
    // Matches the increment at the end of Init, so a system that never finished Init does not
    // disturb the count.
    if (initialised) {
        SonoGetGlobals()->initialisedSystems--;
        initialised = false;
    }
    return result;
}

// Destroys the object itself, so the pointer must not be used after an OK result. On an error it
// returns before the memory is freed, and the system still exists and stays in the list.
SonoResult SonoSystem::Release() {
    SonoResult result = Close(false);
    if (result != SONO_RESULT_OK)
        return result;
    if (output) {
        FreeUnopenedOutput(output);
        output = nullptr;
    }
    if (pluginFactory) {
        result = pluginFactory->Release();
        if (result != SONO_RESULT_OK)
            return result;
        pluginFactory = nullptr;
    }
    SonoSharedBlockRelease(&scratch, __FILE__, __LINE__);
    // Off the list before the memory goes, so that SonoFindSystem and SonoFindSystemByIndex can no
    // longer reach it.
    SonoUnlink(&link);
    // The object's memory is returned through SONO_FREE and not by delete, so the destructor has
    // to be called by hand first.
    this->~SonoSystem();
    SONO_FREE(this);
    return SONO_RESULT_OK;
}

// ---- output selection, drivers and the software format ----

SonoResult SonoSystem::SetOutput(int32_t type) {
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    if (output) {
        // outputType holds the concrete type found, even after an automatic choice. Init and the
        // queries pass it back and so keep the same output, while asking for SONO_OUTPUT_AUTO
        // again drops it and searches afresh.
        if (type == outputType)
            return SONO_RESULT_OK;
        FreeUnopenedOutput(output);
        output = nullptr;
    }
    SonoResult result = SetUpPlugins();
    if (result != SONO_RESULT_OK)
        return result;
    int32_t count = 0;
    pluginFactory->GetNumOutputs(&count);
    // Automatic: the type the operating system's version picks; without a
    // sound device the no-sound output that mixes on update stands in
    // (deterministic, no thread).
    int32_t preferred = SONO_OUTPUT_WASAPI;
    // The value set before this call is the fallback if no default is written.
    SonoGetDefaultOutputType(&preferred);
    const int32_t automatic[] = {preferred, SONO_OUTPUT_NOSOUND_NRT};
    const int32_t *wanted = type == SONO_OUTPUT_AUTO ? automatic : &type;
    int32_t choices = type == SONO_OUTPUT_AUTO ? 2 : 1;
    // The wish list is the outer loop, so the preferred type wins wherever it sits among the
    // registered outputs.
    for (int32_t c = 0; c < choices; ++c) {
        for (int32_t i = 0; i < count; ++i) {
            SonoOutputDescription *d = nullptr;
            pluginFactory->GetOutput(i, &d);
            if (d->outputType != wanted[c])
                continue;
            result = pluginFactory->CreateOutput(d, &output);
            if (result != SONO_RESULT_OK)
                return result;
            // An automatic choice passes over an output without devices.
            int32_t drivers = 1;
            // Devices are counted only for the first automatic choice. A type asked for by name,
            // or the last resort, keeps the value 1 and is accepted unasked. On a machine with no
            // devices the first choice counts 0 and is freed, and the second pass takes the
            // no-sound output.
            if (type == SONO_OUTPUT_AUTO && c + 1 < choices && d->CountDrivers)
                d->CountDrivers(&output->state, &drivers);
            if (drivers <= 0) {
                FreeUnopenedOutput(output);
                output = nullptr;
                continue;
            }
            outputPluginIndex = i;
            outputType = d->outputType;
            return SONO_RESULT_OK;
        }
    }
    return SONO_RESULT_PLUGIN_MISSING;
}

SonoResult SonoSystem::GetOutput(int32_t *outType) const {
    if (!outType)
        return SONO_RESULT_BAD_ARGUMENT;
    *outType = outputType;
    return SONO_RESULT_OK;
}

// An output that cannot count its drivers reports zero with an OK result. If the devices have
// changed, the lists are marked unread first, so the count is not taken from an old list.
SonoResult SonoSystem::GetNumDrivers(int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = 0;
    if (!initialised) {
        SonoResult result = SetOutput(outputType);
        if (result != SONO_RESULT_OK)
            return result;
    }
    if (!output)
        return SONO_RESULT_OK;
    bool changed = false;
    SonoDevicesChanged(&changed);
    if (changed) {
        output->driversRead = false;
        output->recordDriversRead = false;
    }
    if (output->description.CountDrivers)
        return output->description.CountDrivers(&output->state, outCount);
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetDriverName(int32_t id, char *name, int32_t nameLength, uint32_t *outDriverId) {
    int32_t count = 0;
    SonoResult result = GetNumDrivers(&count);
    if (result != SONO_RESULT_OK)
        return result;
    if (id < 0 || id >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    // The fuller callback is preferred because it also delivers the driver id. With DriverName
    // alone, outDriverId is left untouched.
    if (output->description.getDriverInfo)
        return output->description.getDriverInfo(&output->state, id, name, nameLength, outDriverId);
    if (output->description.DriverName)
        return output->description.DriverName(&output->state, id, name, nameLength);
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetDriverCaps(int32_t id, uint32_t *outCaps, int32_t *outMinRate, int32_t *outMaxRate,
                                     int32_t *outSpeakerMode) {
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    int32_t count = 0;
    SonoResult result = GetNumDrivers(&count);
    if (result != SONO_RESULT_OK)
        return result;
    if (id < 0 || id >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t caps = 0;
    int32_t minRate = 0;
    int32_t maxRate = 0;
    int32_t mode = SONO_SPEAKERMODE_STEREO;
    int32_t hw2d = 0;
    int32_t hw3d = 0;
    int32_t hwTotal = 0;
    const SonoOutputDescription &d = output->description;
    // The richest callback available is used, and what a simpler one cannot tell keeps its
    // default. An output with only DriverCaps yields the caps, rates of 0 and stereo.
    if (d.getDriverCapsFull) {
        result = d.getDriverCapsFull(&output->state, id, &caps, &minRate, &maxRate, &mode, &hw2d, &hw3d, &hwTotal);
    } else if (d.getDriverCapsEx) {
        result = d.getDriverCapsEx(&output->state, id, &caps, &minRate, &maxRate, &mode);
    } else if (d.DriverCaps) {
        result = d.DriverCaps(&output->state, id, &caps);
    }
    if (result != SONO_RESULT_OK)
        return result;
    // Kept on the output for GetHardwareChannels, which before Init reports the figures of the
    // driver asked about last.
    output->hardware2d = hw2d;
    output->hardware3d = hw3d;
    output->hardwareTotal = hwTotal;
    if (outCaps)
        *outCaps = caps;
    if (outMinRate)
        *outMinRate = minRate;
    if (outMaxRate)
        *outMaxRate = maxRate;
    if (outSpeakerMode)
        *outSpeakerMode = mode;
    return SONO_RESULT_OK;
}

// Only negative numbers are refused here; the value is not compared with the driver count and goes
// to the output when Init opens it.
SonoResult SonoSystem::SetDriver(int32_t newDriver) {
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    if (newDriver < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    driver = newDriver;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetDriver(int32_t *outDriver) const {
    if (!outDriver)
        return SONO_RESULT_BAD_ARGUMENT;
    *outDriver = driver;
    return SONO_RESULT_OK;
}

// After Init the counts come from the output's voice pools, where a missing pool counts as 0.
// Before Init they are the figures GetDriverCaps stored. The total is the sum of the two.
SonoResult SonoSystem::GetHardwareChannels(int32_t *out2d, int32_t *out3d, int32_t *outTotal) {
    int32_t n2d = 0;
    int32_t n3d = 0;
    if (initialised) {
        if (output && output->pool2d)
            output->pool2d->GetCount(&n2d);
        if (output && output->pool3d)
            output->pool3d->GetCount(&n3d);
    } else {
        SonoResult result = SetOutput(outputType);
        if (result != SONO_RESULT_OK)
            return result;
        n2d = output->hardware2d;
        n3d = output->hardware3d;
    }
    if (out2d)
        *out2d = n2d;
    if (out3d)
        *out3d = n3d;
    if (outTotal)
        *outTotal = n2d + n3d;
    return SONO_RESULT_OK;
}

// Read by the next Init, both for the graph format and for the number of software voices it
// creates.
SonoResult SonoSystem::SetSoftwareChannels(int32_t count) {
    if (count < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    softwareChannels = count;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::SetDspBufferSize(uint32_t length, int32_t blocks) {
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    // A zero length would make the divisions in Init and GetDspBufferSize fail, and fewer than two
    // blocks leaves none to fill while another plays.
    if (length == 0 || blocks < 2)
        return SONO_RESULT_BAD_ARGUMENT;
    dspBlockLength = length;
    // Only the total is stored: 512 samples in 4 blocks is kept as 2048, and the block count is
    // recovered by dividing.
    dspBufferLength = length * static_cast<uint32_t>(blocks);
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetDspBufferSize(uint32_t *outLength, int32_t *outBlocks) const {
    if (outLength)
        *outLength = dspBlockLength;
    if (outBlocks)
        *outBlocks = static_cast<int32_t>(dspBufferLength / dspBlockLength);
    return SONO_RESULT_OK;
}

// Any out pointer may be null. After Init the rate and format are those the driver settled on,
// which can differ from what was asked for.
SonoResult SonoSystem::GetSoftwareFormat(int32_t *outRate, int32_t *outFormat, int32_t *outChannels,
                                         int32_t *outMaxInputChannels, int32_t *outResampleMethod,
                                         int32_t *outBits) const {
    if (outRate)
        *outRate = sampleRate;
    if (outFormat)
        *outFormat = sampleFormat;
    if (outChannels)
        *outChannels = outputChannels;
    if (outMaxInputChannels)
        *outMaxInputChannels = maxInputChannels;
    if (outResampleMethod)
        *outResampleMethod = resampleMethod;
    if (outBits)
        SonoFormatBits(sampleFormat, outBits);
    return SONO_RESULT_OK;
}

// The factory exists from the first output selection on, so units can be made before Init once a
// driver query has run.
SonoResult SonoSystemCreateUnit(SonoSystem *system, const DspDescription *description, DspUnit **inOutUnit,
                                bool clearFirst) {
    if (!system || !description || !inOutUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    if (system->initFlags & SONO_INIT_SOFTWARE_DISABLE)
        return SONO_RESULT_NEEDS_SOFTWARE;
    // Clearing comes after the argument and software checks, so those two errors leave the
    // caller's pointer as it was.
    if (clearFirst)
        *inOutUnit = nullptr;
    if (!system->pluginFactory)
        return SONO_RESULT_NOT_INITIALISED;
    return system->pluginFactory->CreateDsp(description, inOutUnit);
}

// Only 1, 2, 4, 6 and 8 channels map to a mode. For others, such as 3 or 5, the caller's own
// fallback is returned.
int32_t SonoSpeakerModeOfChannels(int32_t channels, int32_t otherwise) {
    switch (channels) {
    case 1:
        return SONO_SPEAKERMODE_MONO;
    case 2:
        return SONO_SPEAKERMODE_STEREO;
    case 4:
        return SONO_SPEAKERMODE_QUAD;
    case 6:
        return SONO_SPEAKERMODE_5POINT1;
    case 8:
        return SONO_SPEAKERMODE_7POINT1;
    default:
        return otherwise;
    }
}
