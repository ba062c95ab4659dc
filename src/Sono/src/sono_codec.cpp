/*
 * Wraps a codec, described by a table of function pointers, in an object that adds buffered
 * reading, seek unit conversion and tag collection. SonoCodecCreate builds the object and copies
 * the table into it; the table's functions then receive the embedded state, whose instance pointer
 * leads back to the object. Each codec function is reached through the SonoCodec methods, which
 * supply a fallback or an error where an entry is null. Release closes the codec and frees the
 * object with all it owns, including the file. The raw codec at the end is one such table, for
 * headerless data whose format the caller supplies.
 */
#include "Sono/src/sono_codec.h"

#include <cstring>
#include <new>

#include "Sono/src/sono.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"

namespace {

SonoResult FileRead(void *handle, void *buffer, uint32_t bytes, uint32_t *outRead, void *) {
    // An element size of 1 makes the returned count a count of bytes.
    return static_cast<SonoFile *>(handle)->Read(buffer, 1, bytes, outRead);
}

SonoResult FileSeek(void *handle, uint32_t position, void *) {
    return static_cast<SonoFile *>(handle)->Seek(int32_t(position), 0);
}

SonoResult Metadata(SonoCodecState *state, int32_t tagType, const char *name, const void *data, uint32_t length,
                    int32_t dataType, int32_t unique) {
    return state->instance->AddTag(tagType, name, data, length, dataType, unique != 0);
}

}  // namespace

SonoCodec::SonoCodec()
    : state{}, description{}, system(nullptr), ownedBuffer(nullptr), dataStart(0), subSound(0), flags(0),
      decodeBlockBytes(0), readAhead(nullptr), readAheadSize(0), readAheadPosition(0), readAheadFill(0),
      tags(nullptr), file(nullptr) {
    // The callbacks receive the state alone, so this pointer is how Metadata and the raw codec's
    // functions find the object again.
    state.instance = this;
    state.fileRead = FileRead;
    state.fileSeek = FileSeek;
    state.metadata = Metadata;
}

SonoCodec::~SonoCodec() = default;

// With a read-ahead buffer the codec is always asked for whole buffers and the caller is served
// from them. With a buffer of 4096 and a request for 6000, the first fill gives 4096 bytes and the
// second 1904; the remaining 2192 wait for the next call. Without a buffer the codec writes
// straight to the caller.
SonoResult SonoCodec::Read(void *buffer, uint32_t size, uint32_t *outRead) {
    if (!buffer || !description.read)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t delivered = 0;
    SonoResult r = SONO_RESULT_OK;
    if (readAhead && readAheadSize) {
        auto *out = static_cast<uint8_t *>(buffer);
        while (delivered < size) {
            // Position 0 means there is nothing left to serve. It is set back to 0 below once the
            // fill has been used up.
            if (readAheadPosition == 0) {
                readAheadFill = 0;
                r = description.read(&state, readAhead, readAheadSize, &readAheadFill);
                if (r != SONO_RESULT_OK)
                    break;
            }
            const uint32_t left = readAheadFill - readAheadPosition;
            const uint32_t n = size - delivered < left ? size - delivered : left;
            // A codec that succeeds but delivers no bytes would otherwise keep this loop running
            // forever.
            if (n == 0)
                break;
            std::memcpy(out + delivered, readAhead + readAheadPosition, n);
            delivered += n;
            readAheadPosition += n;
            if (readAheadPosition >= readAheadFill)
                readAheadPosition = 0;
        }
    } else {
        r = description.read(&state, buffer, size, &delivered);
    }
    // Tags the file has gathered are merged after every read, even a failed one. Running out of
    // memory here is reported only if the read itself went well, so a read error is not hidden.
    if (file) {
        SonoTagList *fileTags = nullptr;
        if (file->GetTags(&fileTags) == SONO_RESULT_OK && fileTags) {
            if (!tags && SonoTagListCreate(&tags) != SONO_RESULT_OK)
                r = r == SONO_RESULT_OK ? SONO_RESULT_OUT_OF_MEMORY : r;
            if (tags)
                SonoTagListMerge(tags, fileTags);
        }
    }
    if (outRead)
        *outRead = delivered;
    return r;
}

SonoResult SonoCodec::GetWaveFormat(int32_t index, SonoWaveFormat *out) {
    return description.getWaveFormat ? description.getWaveFormat(&state, index, out)
                                     : SonoDefaultGetWaveFormat(&state, index, out);
}

// A negative index means the current sub sound. The position is converted only when the codec does
// not take the given unit itself.
SonoResult SonoCodec::SetPosition(int32_t index, uint32_t position, uint32_t unit) {
    if (state.subSoundCount > 0 && index >= state.subSoundCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!description.setPosition)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    if (index < 0)
        index = subSound;
    // Without sub sounds there is a single format, at index 0.
    if (state.subSoundCount == 0)
        index = 0;
    SonoWaveFormat format{};
    SonoResult r = GetWaveFormat(index, &format);
    if (r != SONO_RESULT_OK)
        return r;
    const uint32_t units = description.timeUnits;
    if (!(units & unit)) {
        // Through PCM samples to the unit the codec has, preferring samples,
        // then sample bytes, then milliseconds.
        uint32_t pcm = position;
        // 500 ms at 44100 Hz becomes 500 * 44100 * 0.001 = 22050 samples; a fraction of a sample
        // is cut off.
        if (unit == SONO_CODEC_UNIT_MS)
            pcm = uint32_t(double(position) * double(format.frequency) * 0.001);
        else if (unit == SONO_CODEC_UNIT_PCMBYTES)
            SonoBytesToSamples(position, &pcm, format.channels, format.format);
        else if (unit != SONO_CODEC_UNIT_PCM)
            return SONO_RESULT_UNSUPPORTED_FORMAT;
        if (units & SONO_CODEC_UNIT_PCM) {
            position = pcm;
            unit = SONO_CODEC_UNIT_PCM;
        } else if (units & SONO_CODEC_UNIT_PCMBYTES) {
            SonoSamplesToBytes(pcm, &position, format.channels, format.format);
            // The frequency check guards the division: 22050 samples at 44100 Hz come back as 500
            // ms.
            unit = SONO_CODEC_UNIT_PCMBYTES;
        } else if ((units & SONO_CODEC_UNIT_MS) && format.frequency > 0) {
            position = uint32_t(double(pcm) / double(format.frequency) * 1000.0);
            unit = SONO_CODEC_UNIT_MS;
        } else {
            return SONO_RESULT_UNSUPPORTED_FORMAT;
        }
    }
    // Buffered data belongs to the old position. Setting this to 0 makes the next Read fill the
    // buffer again.
    readAheadPosition = 0;
    r = description.setPosition(&state, index, position, unit);
    // Reaching the end of the data still counts as a move, so the sub sound is updated and the
    // result is passed on.
    if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
        return r;
    subSound = index;
    return r;
}

SonoResult SonoCodec::GetPosition(uint32_t *outPosition, uint32_t unit) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    if (unit == SONO_CODEC_UNIT_RAWBYTES) {
        uint32_t at = 0;
        if (file)
            file->Tell(&at);
        *outPosition = file ? at - dataStart : 0;
    }
    if (!description.getPosition)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    // Unlike SetPosition, this converts nothing: a unit missing from timeUnits is refused.
    if (!(description.timeUnits & unit))
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    return description.getPosition(&state, outPosition, unit);
}

SonoResult SonoCodec::GetLength(uint32_t *outLength, uint32_t unit) {
    if (!outLength)
        return SONO_RESULT_BAD_ARGUMENT;
    if (unit == SONO_CODEC_UNIT_RAWBYTES) {
        SonoWaveFormat format{};
        // The raw byte length comes from the wave format, so it is available even when the codec
        // has no getLength.
        const SonoResult r = GetWaveFormat(state.subSoundCount ? subSound : 0, &format);
        if (r == SONO_RESULT_OK)
            *outLength = format.lengthBytes;
        return r;
    }
    if (!description.getLength) {
        *outLength = 0;
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    }
    return description.getLength(&state, outLength, unit);
}

SonoResult SonoCodec::AddTag(int32_t tagType, const char *name, const void *data, uint32_t length,
                             int32_t dataType, bool unique) {
    // The list is made with the first tag, so a null list means that no tags have been stored yet.
    if (!tags) {
        const SonoResult r = SonoTagListCreate(&tags);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SonoTagListAdd(tags, tagType, name, data, length, dataType, unique);
}

void SonoCodec::Reset() {
    readAheadPosition = 0;
    readAheadFill = 0;
    subSound = 0;
}

SonoResult SonoCodec::Release() {
    // The codec is closed first, while its file and buffers still exist for it to use.
    if (description.close)
        description.close(&state);
    if (file) {
        file->Close();
        // The file's destructor is run by hand and its block freed separately, so the file must
        // come from the same allocator and must not be used by the caller afterwards.
        file->~SonoFile();
        SONO_FREE(file);
        file = nullptr;
    }
    if (ownedBuffer)
        SONO_FREE(ownedBuffer);
    SONO_FREE(readAhead);
    SonoTagListRelease(tags);
    tags = nullptr;
    // The object sits in a raw block, so it is destroyed by hand and then freed; no member may be
    // touched after this.
    this->~SonoCodec();
    SONO_FREE(this);
    return SONO_RESULT_OK;
}

// Builds the object without opening it. If null comes back, the file has not been taken over and
// is still the caller's.
SonoCodec *SonoCodecCreate(const SonoCodecDescription *description, SonoFile *file, SonoSystem *system) {
    if (!description)
        return nullptr;
    const bool raw = description->type == SONO_CODEC_TYPE_RAW;
    size_t size = raw ? sizeof(SonoRawCodec) : sizeof(SonoCodec);
    // A codec may ask for a larger block to hold its own data after the base object. A smaller
    // instanceSize is ignored, so the base object always fits.
    if (description->instanceSize > 0 && size_t(description->instanceSize) > size)
        size = size_t(description->instanceSize);
    void *block = SONO_CALLOC(uint32_t(size));
    if (!block)
        return nullptr;
    SonoCodec *codec = nullptr;
    // The first operation, when present, constructs the codec's own type inside the given block.
    if (description->operations[0])
        codec = reinterpret_cast<SonoCodecConstructProc>(description->operations[0])(block);
    else
        codec = raw ? new (block) SonoRawCodec() : new (block) SonoCodec();
    // These fields are filled in after construction, because the constructor clears them.
    codec->description = *description;
    codec->file = file;
    codec->system = system;
    codec->state.file = file;
    codec->state.fileSize = file ? file->length : 0;
    return codec;
}

// ---- the raw codec ----

namespace {

SonoRawCodec *Raw(SonoCodecState *state) {
    // The cast holds because SonoCodecCreate builds a SonoRawCodec for the raw type when the table
    // has no constructor of its own.
    return static_cast<SonoRawCodec *>(state->instance);
}

// There is no header to read, so format, channels and frequency come from the caller's info, which
// is therefore required. The whole file counts as sample data, starting at byte 0.
SonoResult RawOpen(SonoCodecState *state, uint32_t mode, void *info) {
    SonoRawCodec *codec = Raw(state);
    state->subSoundCount = 0;
    state->waveFormats = nullptr;
    auto *extended = static_cast<const SonoCreateSoundInfo *>(info);
    if (!codec->file || !extended)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = codec->file->Seek(0, 0);
    if (r != SONO_RESULT_OK)
        return r;
    SonoWaveFormat &f = codec->waveFormat;
    f = SonoWaveFormat{};
    // This points into the codec object itself, so the state needs no separate allocation and the
    // pointer lasts as long as the codec.
    state->waveFormats = &f;
    f.lengthBytes = codec->file->length;
    codec->dataStart = 0;
    if (mode & SONO_MODE_SOFTWARE) {
        if (mode & SONO_MODE_COMPRESSED_SAMPLE)
            return SONO_RESULT_UNSUPPORTED_FORMAT;
        if (extended->format < SONO_FORMAT_PCM8 || extended->format > SONO_FORMAT_FLOAT)
            return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    f.format = extended->format;
    f.channels = extended->channels;
    f.frequency = extended->defaultFrequency;
    // For 16-bit stereo, 4000 bytes make 1000 samples per channel.
    r = SonoBytesToSamples(f.lengthBytes, &f.lengthPcm, f.channels, f.format);
    if (r != SONO_RESULT_OK)
        return r;
    // Two bytes a channel whatever the format: positions round to that.
    f.blockAlign = 2 * f.channels;
    return SONO_RESULT_OK;
}

SonoResult RawClose(SonoCodecState *) {
    return SONO_RESULT_OK;
}

SonoResult RawRead(SonoCodecState *state, void *buffer, uint32_t bytes, uint32_t *outRead) {
    SonoRawCodec *codec = Raw(state);
    uint32_t elements = 0;
    SonoResult r;
    // 16-bit data is read in elements of two bytes and the count is doubled back to bytes. A
    // request for 5 bytes therefore reads at most 4.
    if (codec->waveFormat.format == SONO_FORMAT_PCM16) {
        r = codec->file->Read(buffer, 2, bytes / 2, &elements);
        elements *= 2;
    } else {
        r = codec->file->Read(buffer, 1, bytes, &elements);
    }
    if (outRead)
        *outRead = elements;
    return r;
}

SonoResult RawSetPosition(SonoCodecState *state, int32_t, uint32_t position, uint32_t unit) {
    SonoRawCodec *codec = Raw(state);
    const SonoWaveFormat &f = codec->waveFormat;
    uint32_t bytes = position;
    if (unit != SONO_CODEC_UNIT_RAWBYTES) {
        // The product is formed in 64 bits so that long files do not overflow it. With 200 bytes
        // for 100 samples of 8-bit stereo, sample 25 maps to byte 50, and a block of 4 rounds that
        // down to 48. An empty file always maps to 0.
        bytes = f.lengthPcm ? uint32_t(uint64_t(position) * f.lengthBytes / f.lengthPcm) : 0;
        if (f.blockAlign > 0)
            bytes -= bytes % uint32_t(f.blockAlign);
    }
    return codec->file->Seek(int32_t(codec->dataStart + bytes), 0);
}

SonoResult RawCanPoint(SonoCodecState *) {
    return SONO_RESULT_OK;  // raw data can always be used in place
}

SonoCodecDescription BuildRaw() {
    // Entries not set below stay null, so GetWaveFormat uses the default lookup, while GetPosition
    // and GetLength in units other than raw bytes report an unsupported operation.
    SonoCodecDescription d{};
    d.name = "Sono Raw Codec";
    d.version = SONO_PLUGIN_VERSION;
    d.defaultAsStream = 0;
    // Milliseconds are not listed, so SetPosition turns them into samples before calling
    // RawSetPosition.
    d.timeUnits = SONO_CODEC_UNIT_PCM | SONO_CODEC_UNIT_RAWBYTES;
    d.open = RawOpen;
    d.close = RawClose;
    d.read = RawRead;
    d.setPosition = RawSetPosition;
    d.type = SONO_CODEC_TYPE_RAW;
    d.instanceSize = sizeof(SonoRawCodec);
    d.operations[1] = reinterpret_cast<void *>(RawCanPoint);
    return d;
}

// One constant table serves every raw codec, since SonoCodecCreate copies it into each object.
const SonoCodecDescription s_raw = BuildRaw();

}  // namespace

const SonoCodecDescription *SonoRawCodecGetDescription() {
    return &s_raw;
}
