// DSP units: every signal-processing node of the library (effects, the
// sound-card unit at the root of the mix, channel heads, wave tables,
// resamplers). Units form a directed acyclic graph; each edge is one
// connection that sits in the output unit's inputs and the input unit's
// outputs at once. A unit's behaviour comes from its description's callbacks.
#pragma once
#include <cstdint>

#include "Sono/src/dspconnection.h"

struct DspGraph;
struct DspUnit;

// First argument of every description callback; the unit writes itself into
// instance right before each call.
struct DspState {
    DspUnit *instance;
    void *pluginData;
    uint16_t speakerMask;
};

using DspCreateCallback = SonoResult (*)(DspState *state);
using DspReleaseCallback = SonoResult (*)(DspState *state);
using DspResetCallback = SonoResult (*)(DspState *state);
using DspReadCallback = SonoResult (*)(DspState *state, float *in, float *out, uint32_t length, int inChannels,
                                       int outChannels);
using DspSetPositionCallback = SonoResult (*)(DspState *state, uint32_t position);
using DspSetParamCallback = SonoResult (*)(DspState *state, int index, float value);
using DspGetParamCallback = SonoResult (*)(DspState *state, int index, float *value, char *valueText);
using DspDialogCallback = SonoResult (*)(DspState *state, void *window, int show);

struct DspParameterDesc {
    float min;
    float max;
    float defaultValue;
    char name[16];
    char label[16];
    const char *description;
};

inline constexpr int DSP_CATEGORY_EFFECT = 0;
inline constexpr int DSP_CATEGORY_CODEC = 4;
inline constexpr int DSP_CATEGORY_SOUNDCARD = 5;
inline constexpr int DSP_CATEGORY_WAVETABLE = 6;
inline constexpr int DSP_CATEGORY_STREAM = 7;
inline constexpr int DSP_TYPE_EXTERNAL = 14;
inline constexpr uint32_t DSP_VERSION = 0x10100;

struct DspDescription {
    char name[32];
    uint32_t version;
    int32_t channels;  // fixed output channels of the read callback; 0 = as the input
    DspCreateCallback create;
    DspReleaseCallback release;
    DspResetCallback reset;
    DspReadCallback read;
    DspSetPositionCallback setPosition;
    int32_t numParameters;
    const DspParameterDesc *paramDesc;
    DspSetParamCallback setParameter;
    DspGetParamCallback getParameter;
    DspDialogCallback configDialog;
    int32_t dialogWidth;
    int32_t dialogHeight;
    void *owner;
    DspListNode registryNode;
    int32_t sampleFormat;  // resampler-type units: the format their read callback produces
    int32_t type;
    int32_t recordSize;
    int32_t category;
    int32_t factoryWord;
    void *externalModule;
    int32_t blockLength;  // resampler-type units: frames per refill, 0 = the mixer block
    int32_t factoryWord2;
};

inline constexpr uint32_t DSP_FLAG_EXECUTED = 0x1;
inline constexpr uint32_t DSP_FLAG_ACTIVE = 0x2;
inline constexpr uint32_t DSP_FLAG_BYPASS = 0x4;
inline constexpr uint32_t DSP_FLAG_FINISHED = 0x8;
inline constexpr uint32_t DSP_FLAG_SILENT = 0x10;
inline constexpr uint32_t DSP_FLAG_INSERTED = 0x20;
inline constexpr uint32_t DSP_FLAG_DISCONNECT_PENDING = 0x100;

struct DspUnit {
    DspUnit();
    virtual ~DspUnit();
    // Reads the unit's result for this pass: *out receives the result buffer
    // (in, the unit's own mix buffer or an input's buffer), *length is
    // clamped to the block length.
    virtual SonoResult read(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                            int speakerMode);
    virtual SonoResult execute(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                               int speakerMode);
    virtual SonoResult setDescription(const DspDescription *description);
    virtual SonoResult setPosition(uint32_t position, bool recurse);
    virtual SonoResult release(bool freeMemory);
    // Only the stream resampler takes a single input this way.
    virtual SonoResult setInput(DspUnit *unit);

    // The rest of the operation table; each is the DspUnit function of the
    // same name below.
    SonoResult getSystem(DspGraph **out);
    SonoResult addInput(DspUnit *input, DspConnection **out);
    SonoResult remove();
    SonoResult reset();
    SonoResult setParameter(int index, float value);
    SonoResult getParameter(int index, float *value, char *valueText, int textLength);
    SonoResult getNumParameters(int *count);
    SonoResult getParameterInfo(int index, char *name, char *label, char *text, int textLength, float *min,
                                float *max);
    SonoResult showConfigDialog(void *window, bool show);
    SonoResult getInfo(char *name, uint32_t *version, int *channels, int *dialogWidth, int *dialogHeight);
    SonoResult getType(int *type);
    SonoResult setDefaults(float frequency, float volume, float pan, int priority);
    SonoResult getDefaults(float *frequency, float *volume, float *pan, int *priority);
    SonoResult setUserData(void *data);
    SonoResult getUserData(void **data);

    DspListNode systemNode;
    DspGraph *graph;
    DspState state;
    DspListNode inputs;
    DspListNode outputs;
    int32_t numInputs;
    int32_t numOutputs;
    void *privateBuffer;
    void *userData;
    int32_t depth;
    int32_t lastOutChannels;
    DspDescription description;
    float defaultVolume;
    float defaultFrequency;
    float defaultPan;
    int32_t defaultPriority;
    float *mixBuffer;
    uint32_t flags;
    uint8_t *finishedLatch;
    uint8_t latch;
    float *historyBuffer;
    uint32_t historyPos;
    uint32_t historyLength;
    int32_t cachedChannels;

  protected:
    // The ordinary read: mixes the inputs through their connections, then
    // runs the read callback (graph execution).
    SonoResult ReadInputs(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                          int speakerMode);
    // Release without freeing the record: subclasses free their own memory
    // in between.
    SonoResult ReleaseBase();
};

// Creates a unit of the description's category (effect, sound card,
// resampler-based stream, codec) attached to the graph, sets its description
// and calls its create callback.
SonoResult DspUnitCreate(DspGraph *graph, const DspDescription *description, DspUnit **out);
// Makes a unit in storage the caller owns (already constructed as the class
// it should be): takes the description, joins the graph's unit list and runs
// the description's create. Release it with release(false).
SonoResult DspUnitCreateInPlace(DspGraph *graph, const DspDescription *description, DspUnit *unit);
// Frees the record (destructor and memory).
void DspUnitDestroy(DspUnit *unit);

SonoResult DspUnitGetSystem(DspUnit *unit, DspGraph **out);
SonoResult DspUnitConnect(DspUnit *unit, DspUnit *input, bool checkCycles, DspConnection *connection,
                          DspConnection **out, bool lock);
SonoResult DspUnitAddInputQueued(DspUnit *unit, DspUnit *input, bool checkCycles, const DspConnection *tmpl,
                                 DspConnection **out);
// Queued, with the cycle check.
SonoResult DspUnitAddInput(DspUnit *unit, DspUnit *input, DspConnection **out);
SonoResult DspUnitDisconnectFrom(DspUnit *unit, DspUnit *target, DspConnection *connection, bool lock);
SonoResult DspUnitDisconnectFromQueued(DspUnit *unit, DspUnit *target);
SonoResult DspUnitDisconnectAll(DspUnit *unit, bool inputs, bool outputs, bool lock);
SonoResult DspUnitDisconnectAllQueued(DspUnit *unit, bool inputs, bool outputs);
SonoResult DspUnitRemove(DspUnit *unit);
SonoResult DspUnitInsert(DspUnit *unit, DspUnit *newUnit, int index, const DspConnection *tmpl, bool lock);
SonoResult DspUnitGetInput(DspUnit *unit, int index, DspUnit **input, DspConnection **connection, bool lock);
SonoResult DspUnitGetOutput(DspUnit *unit, int index, DspUnit **output, DspConnection **connection, bool lock);
SonoResult DspUnitGetNumInputs(DspUnit *unit, int *count, bool lock);
SonoResult DspUnitGetNumOutputs(DspUnit *unit, int *count, bool lock);
bool DspUnitDependsOn(DspUnit *from, DspUnit *to);
SonoResult DspUnitSetDepth(DspUnit *unit, int level);
void DspUnitClearExecuted(DspUnit *unit);
void DspUnitSetFinished(DspUnit *unit, bool finished, bool immediately);
void DspUnitSetOwner(DspUnit *unit, void *owner);
SonoResult DspUnitSetHistory(DspUnit *unit, uint32_t length);
SonoResult DspUnitGetHistory(DspUnit *unit, float **buffer, uint32_t *position, uint32_t *length);
void DspUnitFreeHistory(DspUnit *unit);

SonoResult DspUnitReset(DspUnit *unit);
SonoResult DspUnitSetParameter(DspUnit *unit, int index, float value);
SonoResult DspUnitGetParameter(DspUnit *unit, int index, float *value, char *valueText, int textLength);
SonoResult DspUnitGetNumParameters(DspUnit *unit, int *count);
SonoResult DspUnitGetParameterInfo(DspUnit *unit, int index, char *name, char *label, char *description,
                                   int descriptionLength, float *min, float *max);
SonoResult DspUnitShowConfigDialog(DspUnit *unit, void *window, bool show);
SonoResult DspUnitGetInfo(DspUnit *unit, char *name, uint32_t *version, int *channels, int *dialogWidth,
                          int *dialogHeight);
SonoResult DspUnitGetType(DspUnit *unit, int *type);
SonoResult DspUnitSetDefaults(DspUnit *unit, float frequency, float volume, float pan, int priority);
SonoResult DspUnitGetDefaults(DspUnit *unit, float *frequency, float *volume, float *pan, int *priority);
SonoResult DspUnitSetUserData(DspUnit *unit, void *data);
SonoResult DspUnitGetUserData(DspUnit *unit, void **data);
