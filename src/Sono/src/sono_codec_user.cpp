/*
 * Implements a codec that carries a format but moves no sample data. Opening copies the caller's
 * sound description into a wave format held in the codec instance, and the read and seek callbacks
 * then report success without touching the file or the buffer. The static description at the end
 * ties the callbacks together for the codec layer.
 */
#include "Sono/src/sono_codec_user.h"

#include <new>

#include "Sono/src/sono.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"

namespace {

SonoUserReaderCodec *User(SonoCodecState *state) {
    return static_cast<SonoUserReaderCodec *>(state->instance);
}

SonoResult UserOpen(SonoCodecState *state, uint32_t, void *info) {
    SonoUserReaderCodec *codec = User(state);
    state->subSoundCount = 0;
    state->waveFormats = nullptr;
    if (!codec->file)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = codec->file->Seek(0, 0);
    if (r != SONO_RESULT_OK)
        return r;
    SonoWaveFormat &f = codec->waveFormat;
    f = SonoWaveFormat{};
    // Published before the format check, so a refused open leaves the state pointing at a blank
    // record.
    state->waveFormats = &f;
    const auto *extended = static_cast<const SonoCreateSoundInfo *>(info);
    if (!extended || extended->format < SONO_FORMAT_PCM8 || extended->format > SONO_FORMAT_FLOAT)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    f.lengthBytes = codec->file->length;
    codec->dataStart = 0;
    f.format = extended->format;
    f.channels = extended->channels;
    f.frequency = extended->defaultFrequency;
    // The sample count comes from the caller's byte length, while lengthBytes above is the file's:
    // 4000 bytes of 16-bit stereo give 1000 samples.
    r = SonoBytesToSamples(extended->length, &f.lengthPcm, f.channels, f.format);
    if (r != SONO_RESULT_OK)
        return r;
    // Two bytes a channel whatever the format.
    f.blockAlign = 2 * f.channels;
    return SONO_RESULT_OK;
}

SonoResult UserClose(SonoCodecState *) {
    return SONO_RESULT_OK;
}

SonoResult UserRead(SonoCodecState *, void *, uint32_t bytes, uint32_t *outRead) {
    *outRead = bytes;
    return SONO_RESULT_OK;
}

SonoResult UserSetPosition(SonoCodecState *, int32_t, uint32_t, uint32_t) {
    return SONO_RESULT_OK;
}

SonoCodec *UserConstruct(void *block) {
    // User casts the instance to this type, so the type built here and the instanceSize in the
    // description must stay the same.
    return new (block) SonoUserReaderCodec();
}

SonoCodecDescription BuildUser() {
    SonoCodecDescription d{};
    d.name = "Sono User Reader Codec";
    d.version = SONO_PLUGIN_VERSION;
    d.timeUnits = SONO_CODEC_UNIT_PCM;
    d.open = UserOpen;
    d.close = UserClose;
    d.read = UserRead;
    d.setPosition = UserSetPosition;
    d.type = SONO_CODEC_TYPE_USER;
    d.instanceSize = sizeof(SonoUserReaderCodec);
    d.operations[0] = reinterpret_cast<void *>(UserConstruct);
    return d;
}

const SonoCodecDescription s_user = BuildUser();

}  // namespace

const SonoCodecDescription *SonoUserReaderCodecGetDescription() {
    return &s_user;
}
