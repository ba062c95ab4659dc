/*
 * Runs the system's mix without any device. Open allocates one block in the software format, each
 * Update mixes into that block through SonoOutputMix, and Close frees it. The record that links
 * the three is kept in the state's pluginData; without it Update and Close do nothing.
 */
#include "Sono/src/sono_output_nosound.h"

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_string.h"
#include "Sono/src/sono_systemi.h"

namespace {

struct NoSoundNrt {
    uint32_t blockLength;
    void *block;
};

SonoResult CountDrivers(SonoOutputState *, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = 1;
    return SONO_RESULT_OK;
}

SonoResult DriverName(SonoOutputState *, int32_t, char *name, int32_t nameLength) {
    if (name && nameLength > 0) {
        // One byte is held back for the terminator, which the next line writes even when the name
        // is cut.
        SonoStrCopyN(name, "NoSound Driver", nameLength - 1);
        name[nameLength - 1] = 0;
    }
    return SONO_RESULT_OK;
}

SonoResult DriverCaps(SonoOutputState *, int32_t, uint32_t *outCaps) {
    // Added to the bits the caller already holds, not written over them.
    if (outCaps)
        *outCaps |= 0xFC;
    return SONO_RESULT_OK;
}

SonoResult Open(SonoOutputState *state, int32_t, uint32_t, int32_t *, int32_t, int32_t *, uint32_t blockLength,
                int32_t, void *) {
    SonoSystem *system = state->instance->system;
    // Stereo 16-bit applies when there is no system to ask; 1024 frames then need 4096 bytes.
    int32_t channels = 2;
    int32_t format = SONO_FORMAT_PCM16;
    if (system)
        SonoSystemGetSoftwareFormat(system, nullptr, &format, &channels, nullptr, nullptr, nullptr);
    uint32_t bytes = 0;
    SonoResult result = SonoBytesFromSamples(blockLength, &bytes, channels, format);
    if (result != SONO_RESULT_OK)
        return result;
    NoSoundNrt *record = static_cast<NoSoundNrt *>(SONO_CALLOC(sizeof(NoSoundNrt)));
    if (!record)
        return SONO_RESULT_OUT_OF_MEMORY;
    record->blockLength = blockLength;
    record->block = SONO_CALLOC(bytes);
    if (!record->block) {
        SONO_FREE(record);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // Stored only after both allocations succeeded, so Update and Close do not meet a record
    // without its block.
    state->pluginData = record;
    return SONO_RESULT_OK;
}

SonoResult Close(SonoOutputState *state) {
    NoSoundNrt *record = static_cast<NoSoundNrt *>(state->pluginData);
    if (record) {
        SONO_FREE(record->block);
        SONO_FREE(record);
        // Makes a second Close find nothing to free.
        state->pluginData = nullptr;
    }
    return SONO_RESULT_OK;
}

SonoResult Update(SonoOutputState *state) {
    NoSoundNrt *record = static_cast<NoSoundNrt *>(state->pluginData);
    if (record)
        SonoOutputMix(state->instance, record->block, record->blockLength);  // nobody listens
    return SONO_RESULT_OK;
}

SonoOutputDescription Build() {
    SonoOutputDescription d{};
    d.name = "Sono NoSound Output - Non real-time";
    d.version = SONO_PLUGIN_VERSION;
    d.mixerPulls = 0;
    d.CountDrivers = CountDrivers;
    d.DriverName = DriverName;
    d.DriverCaps = DriverCaps;
    d.OpenBasic = Open;
    d.Close = Close;
    d.Update = Update;
    d.outputType = SONO_OUTPUT_NOSOUND_NRT;
    // The base object is enough here, as the plug-in's own data is allocated separately in Open.
    d.stateSize = sizeof(SonoOutput);
    return d;
}

const SonoOutputDescription s_description = Build();

}  // namespace

const SonoOutputDescription *SonoOutputNoSoundNrtGetDescription() {
    return &s_description;
}
