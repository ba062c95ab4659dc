/*
 * Puts ALSA behind a table of plain functions and lists the sound devices. Callers fetch the table
 * with SonoPcmGetOps, open a stream through it and pass the resulting pointer back to the other
 * functions, which return frames or a negative errno value. Both halves can be replaced at run
 * time: SonoPcmSetOps swaps the table, and SonoPcmSetDeviceList puts a fixed list in place of the
 * ALSA scan. The list is guarded by a mutex, the table pointer by being atomic.
 */
#include "Sono/win32/src/sono_pcm.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Sono/src/sono_format.h"

namespace {

// Keeps the list pointer and its count a matching pair. It is also held during a whole ALSA scan,
// so a caller may wait for one.
std::mutex s_listLock;
// While null, ALSA is asked. The array is used in place, not copied, so it must stay valid as long
// as it is set.
const SonoPcmDevice *s_fixedList = nullptr;
int32_t s_fixedCount = 0;

// 24-bit samples are packed in 3 bytes, not padded to 4, and 8-bit ones are signed. AlsaOpen turns
// the unknown format away before it touches a device.
snd_pcm_format_t AlsaFormat(int32_t format) {
    switch (format) {
    case SONO_FORMAT_PCM8:
        return SND_PCM_FORMAT_S8;
    case SONO_FORMAT_PCM16:
        return SND_PCM_FORMAT_S16_LE;
    case SONO_FORMAT_PCM24:
        return SND_PCM_FORMAT_S24_3LE;
    case SONO_FORMAT_PCM32:
        return SND_PCM_FORMAT_S32_LE;
    case SONO_FORMAT_FLOAT:
        return SND_PCM_FORMAT_FLOAT_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

void Copy(char *dst, size_t size, const char *src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Entries are compared by name, not by id, and the first one stays. A full list drops further
// devices silently.
void AddDevice(SonoPcmDevice *out, int32_t max, int32_t *count, const SonoPcmDevice &d) {
    if (*count >= max)
        return;
    for (int32_t i = 0; i < *count; ++i) {
        if (std::strcmp(out[i].name, d.name) == 0)
            return;  // the default device is not listed twice
    }
    out[(*count)++] = d;
}

int32_t ListSystem(bool capture, SonoPcmDevice *out, int32_t max) {
    int32_t count = 0;
    int card = -1;
    bool first = true;
    while (snd_card_next(&card) == 0 && card >= 0) {
        char ctlName[32];
        std::snprintf(ctlName, sizeof(ctlName), "hw:%d", card);
        snd_ctl_t *ctl = nullptr;
        if (snd_ctl_open(&ctl, ctlName, 0) < 0)
            continue;
        snd_ctl_card_info_t *info = nullptr;
        snd_ctl_card_info_alloca(&info);
        const char *cardName = snd_ctl_card_info(ctl, info) == 0 ? snd_ctl_card_info_get_name(info) : ctlName;
        // Entered at the first card that opens, so "default" takes index 0, the one WinmmOpen and
        // WinmmRecordStart fall back to.
        if (first) {
            SonoPcmDevice d{};
            Copy(d.id, sizeof(d.id), "default");
            std::snprintf(d.name, sizeof(d.name), "Default (%s)", cardName);
            d.playback = d.capture = true;
            AddDevice(out, max, &count, d);
            first = false;
        }
        int dev = -1;
        while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
            snd_pcm_info_t *pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(dev));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
            // Fails for a device that has no stream in the wanted direction, which keeps
            // playback-only devices out of the capture list.
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                continue;
            SonoPcmDevice d{};
            // Card 1, device 0 becomes "plughw:1,0". The plughw layer converts formats and rates
            // that the hardware itself lacks.
            std::snprintf(d.id, sizeof(d.id), "plughw:%d,%d", card, dev);
            std::snprintf(d.name, sizeof(d.name), "%s (%s)", snd_pcm_info_get_name(pcmInfo), cardName);
            d.playback = !capture;
            d.capture = capture;
            AddDevice(out, max, &count, d);
        }
        snd_ctl_close(ctl);
    }
    return count;
}

// Opens without blocking, so reads and writes return -EAGAIN instead of waiting. Each setup step
// runs only if those before it succeeded, and each failure after the open closes the stream again.
int32_t AlsaOpen(void **outPcm, const char *id, bool capture, SonoPcmConfig *config) {
    *outPcm = nullptr;
    const snd_pcm_format_t format = AlsaFormat(config->format);
    if (format == SND_PCM_FORMAT_UNKNOWN || config->channels <= 0)
        return -EINVAL;
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, id, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0)
        return err;
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = config->rate;
    snd_pcm_uframes_t period = config->periodFrames;
    snd_pcm_uframes_t buffer = config->bufferFrames;
    err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, format);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(config->channels));
    // The exact form fails if the device cannot run at this rate; the other picks the nearest and
    // writes it back to rate.
    if (err >= 0)
        err = config->exactRate ? snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)
                                : snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
    if (err >= 0 && period > 0)
        err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    if (err >= 0 && buffer > 0)
        err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    // Failures other than busy become -EINVAL, which the WinMM output reports as a refused format.
    if (err < 0) {
        snd_pcm_close(pcm);
        return err == -EBUSY ? err : -EINVAL;  // the device refuses the format
    }
    // The stream starts when asked, not when data arrives.
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    err = snd_pcm_sw_params_current(pcm, sw);
    if (err >= 0)
        err = snd_pcm_sw_params_get_boundary(sw, &boundary);
    // The buffer can never hold as many frames as the boundary, so writing alone does not start
    // the stream and AlsaStart has to.
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary);
    if (err >= 0)
        err = snd_pcm_sw_params(pcm, sw);
    if (err >= 0)
        err = snd_pcm_prepare(pcm);
    if (err < 0) {
        snd_pcm_close(pcm);
        return err;
    }
    // The caller's config changes only on success, and then holds the granted rate and buffer
    // size, which can differ from those asked for.
    config->rate = rate;
    config->bufferFrames = uint32_t(buffer);
    *outPcm = pcm;
    return 0;
}

void AlsaClose(void *pcm) {
    if (pcm)
        snd_pcm_close(static_cast<snd_pcm_t *>(pcm));
}

// Counts interleaved frames, not bytes. The result may be less than asked when the device has
// little room.
int64_t AlsaWrite(void *pcm, const void *data, uint32_t frames) {
    return snd_pcm_writei(static_cast<snd_pcm_t *>(pcm), data, frames);
}

int64_t AlsaRead(void *pcm, void *data, uint32_t frames) {
    return snd_pcm_readi(static_cast<snd_pcm_t *>(pcm), data, frames);
}

int64_t AlsaAvail(void *pcm) {
    return snd_pcm_avail(static_cast<snd_pcm_t *>(pcm));
}

// A negative delay is raised to 0, so that a negative result can only mean an error.
int64_t AlsaDelay(void *pcm) {
    snd_pcm_sframes_t delay = 0;
    const int err = snd_pcm_delay(static_cast<snd_pcm_t *>(pcm), &delay);
    return err < 0 ? err : (delay < 0 ? 0 : delay);
}

int32_t AlsaStart(void *pcm) {
    return snd_pcm_start(static_cast<snd_pcm_t *>(pcm));
}

int32_t AlsaDrop(void *pcm) {
    return snd_pcm_drop(static_cast<snd_pcm_t *>(pcm));
}

int32_t AlsaPrepare(void *pcm) {
    return snd_pcm_prepare(static_cast<snd_pcm_t *>(pcm));
}

const SonoPcmOps s_alsa = {AlsaOpen, AlsaClose, AlsaWrite, AlsaRead, AlsaAvail, AlsaDelay,
                           AlsaStart, AlsaDrop, AlsaPrepare};
std::atomic<const SonoPcmOps *> s_ops{&s_alsa};

}  // namespace

int32_t SonoPcmListDevices(bool capture, SonoPcmDevice *out, int32_t max) {
    if (!out || max <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(s_listLock);
    if (!s_fixedList)
        return ListSystem(capture, out, max);
    int32_t count = 0;
    for (int32_t i = 0; i < s_fixedCount; ++i) {
        if (capture ? s_fixedList[i].capture : s_fixedList[i].playback)
            AddDevice(out, max, &count, s_fixedList[i]);
    }
    return count;
}

void SonoPcmSetDeviceList(const SonoPcmDevice *devices, int32_t count) {
    std::lock_guard<std::mutex> guard(s_listLock);
    s_fixedList = devices;
    s_fixedCount = devices ? count : 0;
}

const SonoPcmOps *SonoPcmGetOps() {
    return s_ops.load(std::memory_order_acquire);
}

// Null brings the ALSA table back. Streams already open keep the table they started with if their
// owner stored it, as the WinMM output does, so a replaced table must stay valid until they close.
void SonoPcmSetOps(const SonoPcmOps *ops) {
    s_ops.store(ops ? ops : &s_alsa, std::memory_order_release);
}

// Tells errors the callers give up on from those they answer with a new prepare. -EPIPE, ALSA's
// code for an underrun or overrun, is left out for that reason, while a suspended stream
// (-ESTRPIPE) counts as lost.
bool SonoPcmIsLost(int64_t err) {
    return err == -ENODEV || err == -ENXIO || err == -ESTRPIPE || err == -EIO;
}

// Playback and capture are scanned separately, each up to SONO_PCM_MAX_DEVICES entries, so an
// index is valid only in its own list.
void SonoPcmReadDeviceLists(SonoPcmDeviceLists *lists) {
    lists->renderCount = SonoPcmListDevices(false, lists->render, SONO_PCM_MAX_DEVICES);
    lists->captureCount = SonoPcmListDevices(true, lists->capture, SONO_PCM_MAX_DEVICES);
}

SonoResult SonoPcmCountDevices(const SonoPcmDeviceLists *lists, bool capture, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = capture ? lists->captureCount : lists->renderCount;
    return SONO_RESULT_OK;
}
