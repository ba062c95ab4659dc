/*
 * Keeps music requests in a list whose front record is the current music and the one
 * SndMusicUpdate steps; the others wait behind it. A record first gets a decode task, either from
 * the outside library or from its own file, then plays the buffer the task delivers, and finally
 * waits for the task to end. A step that returns 0 has the update destroy the record and promote
 * the latest request. Handle object and record point at each other and may go in either order, so
 * each clears the other's pointer when it dies.
 */
#include "engine/sound/sndmusic.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/services/riff.h"
#include "engine/sound/sndenvelope.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"

namespace {
// SndMusicCurrentState returns these as plain numbers, and callers compare them with 2 for playing
// and 3 for stopping, so the order matters.
enum MusicState { MUSIC_NEW, MUSIC_OPENING, MUSIC_PLAYING, MUSIC_STOPPING, MUSIC_STOPPED };

// Least time between two steps of playing music. Shorter frames add up, because the time of the
// last step moves on only when a step is made.
const uint32_t MUSIC_STEP_MS = 50;

struct CMusic;

// May outlive its record: once the music has ended `m_music` is null, and the handle then reads as
// not playing.
class CMusicHandle : public CHandleObject {
public:
    ~CMusicHandle() override;
    CMusic *m_music = nullptr;
};

// `data` is a locked view into `file` that the decode task reads, so both must stay until the task
// is closed. With an outside library source `file` and `data` stay null and only `task` is set.
struct CMusic {
    CMusicHandle *handle;
    HDecodeTask task;
    SndPlayInfo info;
    void *buffer;
    int state;
    HFile file;
    SndWaveFormat format;
    const void *data;
    uint32_t dataBytes;
    uint32_t lastUpdateMs;
    uint32_t fadeMs;
    std::u16string name;
};
}  // namespace

// Owns its records. Destroy is the one place that takes a record out and deletes it.
static std::vector<CMusic *> s_music;
// SndMusicResetState writes the same values again, so the two must be changed together.
static SndMusicState s_state = {1, 0, 0, {0, 0, 0}};

static CMusic *Current() {
    return s_music.empty() ? nullptr : s_music.front();
}

// Without a buffer the value is only stored. A volume set while the music is still waiting is not
// lost, since StepOpening computes the attenuation again right before it plays.
static void SendAttenuation(CMusic *m) {
    m->info.attenuation = SndInfoAttenuation(&m->info);
    if (m->buffer)
        SndDevice()->SetVolume(m->buffer, m->info.attenuation);
}

static void OnTaskEnded(void *param) {
    auto *m = static_cast<CMusic *>(param);
    if (m->state == MUSIC_STOPPING && m == Current())
        m->state = MUSIC_STOPPED;
}

// A second call does nothing, so the fade that is already running keeps its length. A record
// without a task is stopped at once; otherwise it waits in MUSIC_STOPPING until OnTaskEnded moves
// it on.
static void Stop(CMusic *m) {
    if (m->state == MUSIC_STOPPING || m->state == MUSIC_STOPPED)
        return;
    if (m->buffer) {
        // The fade is requested while the buffer is still held, because the next step releases it.
        // It starts from the attenuation sent last, so there is no jump in level.
        if (SndDevice()->IsPlaying(m->buffer))
            SndDecodeFadeOut(m->buffer, m->fadeMs, m->info.attenuation);
        SndDevice()->ReleaseSound(m->buffer);
        m->buffer = nullptr;
    }
    if (m->task) {
        // The completion may run at once when the task is already gone.
        m->state = MUSIC_STOPPING;
        SndDecodeSetCompletion(m->task, OnTaskEnded, m);
    } else {
        m->state = MUSIC_STOPPED;
    }
}

// The order matters: the completion is cleared first so that it cannot run on a deleted record,
// and the task is closed before the data it reads is unlocked. The record must be in `s_music`,
// since the result of the search is erased without a check. A buffer still held is released
// without a fade.
static void Destroy(CMusic *m) {
    if (m->handle)
        m->handle->m_music = nullptr;
    if (m->task) {
        SndDecodeSetCompletion(m->task, nullptr, nullptr);
        HandleCloseSafe(HandleToRec(m->task));
        m->task = nullptr;
    }
    if (m->data)
        FileUnlock(m->file, m->data);
    if (m->file)
        FileClose(m->file);
    if (m->buffer)
        SndDevice()->ReleaseSound(m->buffer);
    s_music.erase(std::find(s_music.begin(), s_music.end(), m));
    delete m;
}

// Closing the handle does not delete the record. It only stops it, and a later SndMusicUpdate
// removes it once it has ended. The record's pointer back is cleared first, so that Destroy does
// not write into this object.
CMusicHandle::~CMusicHandle() {
    if (CMusic *m = m_music) {
        m->handle = nullptr;
        m_music = nullptr;
        Stop(m);
    }
}

// A name that carries an archive id is logged as that number, so id 30 prints as 0x00001e. Other
// names are logged as text.
static void LogOpenFailure(const std::u16string &name, uint32_t error) {
    if (uint32_t id = ExtractArchiveFileId(name.c_str(), nullptr)) {
        char text[16];
        snprintf(text, sizeof(text), "%#08x", id);
        LogMsgA(2, "Music '%s' failed to open (%d)", text, int(error));
    } else {
        LogMsg(2, u"Music '%s' failed to open (%d)", name.c_str(), int(error));
    }
}

// 0 ends the record.
static int StepNew(CMusic *m) {
    // The outside library is asked first, and its volume becomes the offset of this music. On this
    // path no file is opened, and StepOpening finds a task waiting. When the library declines with
    // 0, the file is used.
    if (!(m->info.flags & SND_FLAG_NO_DYNAMIC_MUSIC)) {
        if (uint32_t source = SndDynMusicStart(&s_state)) {
            m->task = SndDecodeStartDynamic(source);
            m->info.volumeOffset = SndDynMusicGetVolume(source);
            m->state = MUSIC_OPENING;
            return 1;
        }
    }
    uint32_t error = 0;
    m->file = FileOpen(m->name.c_str(), FILE_OPEN_READ, &error);
    if (!m->file) {
        LogOpenFailure(m->name, error);
        return 0;
    }
    m->state = MUSIC_OPENING;
    return 1;
}

// Runs over several frames. Without a task it waits for the file, locks it and starts the stream;
// with a task it polls until the buffer is there. Data that cannot be locked, an empty file or a
// sound script ends the record with 0.
static int StepOpening(CMusic *m) {
    if (m->task) {
        void *buffer = nullptr;
        uint32_t bytes = 0;
        if (!SndDecodePoll(m->task, &buffer, &bytes, &m->format))
            return 1;
        if (!buffer) {
            m->task = nullptr;  // the poll closed it
            return 0;
        }
        m->buffer = buffer;
        m->info.attenuation = SndInfoAttenuation(&m->info);
        SndDevice()->Play(&m->info, &m->format, m->buffer);
        m->lastUpdateMs = SndGetTimeMs();
        m->state = MUSIC_PLAYING;
        return 1;
    }
    if (!FileIsReady(m->file))
        return 1;
    uint32_t bytes = 0;
    m->data = FileLock(m->file, &bytes);
    m->dataBytes = bytes;
    if (!m->data || !bytes || RiffGetType(bytes, m->data) == SND_SCRIPT_RIFF_TYPE)
        return 0;
    // Music never loops its data: it ends when the data ends.
    m->task = SndDecodeStartStream(m->data, bytes, m->info.flags & SND_FLAG_STREAMING, nullptr);
    ASSERTMSG(m->task, "m_decodeTask");
    return 1;
}

static int StepPlaying(CMusic *m) {
    if (!m->buffer)
        return 1;
    uint32_t now = SndGetTimeMs();
    // Unsigned subtraction gives the right span even when the millisecond counter wraps between
    // two steps.
    uint32_t since = now - m->lastUpdateMs;
    if (since < MUSIC_STEP_MS)
        return 1;
    m->lastUpdateMs = now;
    // The device is called only when the offset has changed. Once the envelope is finished its
    // flag goes, and the last offset stays in force.
    if (m->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        int32_t v = SndEnvelopeEvaluate(&m->info.volumeEnv, since);
        if (v != m->info.volumeOffset) {
            m->info.volumeOffset = v;
            SendAttenuation(m);
        }
        if (SndEnvelopeFinished(&m->info.volumeEnv))
            m->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
    // The device stops by itself when the data has run out. Stop then skips the fade and only
    // waits for the task.
    if (!SndDevice()->IsPlaying(m->buffer))
        Stop(m);
    return 1;
}

static int Step(CMusic *m) {
    switch (m->state) {
    case MUSIC_NEW:
        return StepNew(m);
    case MUSIC_OPENING:
        return StepOpening(m);
    case MUSIC_PLAYING:
        return StepPlaying(m);
    case MUSIC_STOPPING:
        return 1;
    case MUSIC_STOPPED:
        return 0;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_state'");
        return 0;
    }
}

// Null once the record is gone, and also for a handle made with the null device.
static CMusic *Record(HMusic music) {
    auto *obj = HandleGetObjectT<CMusicHandle>(music, HANDLE_KEY_MUSIC);
    return obj ? obj->m_music : nullptr;
}

HMusic SndMusicPlay(const char16_t *file, const SndPlayInfo *info) {
    ASSERTMSG(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    auto *obj = new CMusicHandle;
    HMusic handle = HandleFromRec<HMusic>(HandleCreate(obj, "HMusic", HANDLE_KEY_MUSIC, nullptr, nullptr));
    if (SndIsNullDevice())
        return handle;
    auto *m = new CMusic{};
    m->handle = obj;
    obj->m_music = m;
    m->info = *info;
    m->info.category = SND_MUSIC_CATEGORY;
    m->info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    m->state = MUSIC_NEW;
    m->fadeMs = SND_MUSIC_FADE_MS;
    m->name = file;
    // This runs before the new record is added, so Current() is still the earlier music.
    // Uninterruptible music plays to its end, and the new request waits behind it.
    if (CMusic *cur = Current(); cur && !(cur->info.flags & SND_FLAG_UNINTERRUPTIBLE))
        Stop(cur);
    s_music.push_back(m);
    return handle;
}

// True for as long as the record exists, which includes requests still waiting and music that is
// fading out.
bool SndMusicIsPlaying(HMusic music) {
    return Record(music) != nullptr;
}

void SndMusicSetVolume(HMusic music, float volume) {
    if (CMusic *m = Record(music)) {
        m->info.volume = SndVolumeToAttenuation(volume);
        SendAttenuation(m);
    }
}

void SndMusicClose(HMusic music) {
    HandleCloseSafe(HandleToRec(music));
}

// Waiting requests need no call, as they compute their attenuation when they start.
void SndMusicReapplyType(uint32_t type) {
    if (type == SND_TYPE_MUSIC && Current())
        SendAttenuation(Current());
}

static void DestroyQueued() {
    while (s_music.size() > 1)
        Destroy(s_music.back());
}

void SndMusicStopAll() {
    DestroyQueued();
    if (CMusic *cur = Current())
        Stop(cur);
}

void SndMusicStopWithFade(uint32_t ms) {
    DestroyQueued();
    if (CMusic *cur = Current()) {
        // Stop reads the length, so it is set before: 10000 becomes 3500. Music that is already
        // stopping keeps the fade it has.
        cur->fadeMs = std::min(ms, SND_MUSIC_MAX_FADE_MS);
        Stop(cur);
    }
}

void SndMusicDestroyAll() {
    while (!s_music.empty())
        Destroy(s_music.back());
}

void SndMusicUpdate() {
    CMusic *cur = Current();
    if (!cur || Step(cur))
        return;
    // With A current and B and C waiting, the end of A destroys A and then B. C is now at the
    // front and takes its first step in the next update.
    Destroy(cur);
    // Only the latest request survives the end of the music before it.
    while (s_music.size() > 1)
        Destroy(s_music.front());
}

const SndMusicState &SndMusicGetState() {
    return s_state;
}

void SndMusicSetMode(int32_t mode) {
    s_state.mode = mode;
}

void SndMusicSetMap(int32_t map) {
    s_state.map = map;
}

void SndMusicSetValues(int32_t a, int32_t b, int32_t c) {
    s_state.value[0] = a;
    s_state.value[1] = b;
    s_state.value[2] = c;
}

void SndMusicResetState() {
    s_state = {1, 0, 0, {0, 0, 0}};
}

uint32_t SndMusicCount() {
    return uint32_t(s_music.size());
}

int SndMusicCurrentState() {
    return Current() ? Current()->state : -1;
}

uint32_t SndMusicCurrentFadeMs() {
    return Current() ? Current()->fadeMs : 0;
}
