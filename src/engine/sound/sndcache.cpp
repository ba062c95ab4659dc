/*
 * Keeps one entry per sound name and flag group, holding either a decoded device buffer or a
 * compiled sound script, and lets many sounds share it. SndCachePlay finds or makes the entry,
 * attaches a sound and runs Process, which loads the file once it is ready and starts the sounds
 * that wait; SndCacheUpdate runs Process again for entries in s_pending. An entry whose last sound
 * detaches joins the end of s_lru, from where SndCacheEvict destroys entries while the byte total
 * is at or over the limit. The lists hold plain pointers, so entries must be freed through
 * Destroy, which takes them out of every list.
 */
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndint.h"

// Owns the entries. It is a multimap because different names can share a hash and one name can
// have several entries with different flags.
static std::unordered_multimap<uint32_t, CSndCacheImp *> s_entries;
static std::vector<CSndCacheImp *> s_lru;
static std::vector<CSndCacheImp *> s_pending;
// Sum of m_cacheBytes over the entries; both are changed together, or the asserts on subtraction
// fail.
static uint32_t s_cacheBytes;
static uint32_t s_limit = 16u << 20;

static void Remove(std::vector<CSndCacheImp *> *list, CSndCacheImp *e) {
    auto it = std::find(list->begin(), list->end(), e);
    if (it != list->end())
        list->erase(it);
}

// Only stores the limit; nothing is freed until the next SndCacheEvict. The thresholds are
// exclusive: 271 MB still gives 16 MiB, 272 gives 32 MiB and 400 gives 64 MiB.
void SndCacheSetLimitFromMemory(uint32_t totalPhysMb) {
    s_limit = totalPhysMb < 272 ? 16u << 20 : totalPhysMb < 400 ? 32u << 20 : 64u << 20;
}

uint32_t SndCacheGetLimit() {
    return s_limit;
}

uint32_t SndCacheGetBytes() {
    return s_cacheBytes;
}

uint32_t SndCachePendingCount() {
    return uint32_t(s_pending.size());
}

uint32_t SndCacheEntryCount() {
    return uint32_t(s_entries.size());
}

static void LogNotFound(const char16_t *name) {
    LogMsg(2, u"Sound '%s' not found", FileNameOrIdString(name).c_str());
}

static void OpenFile(CSndCacheImp *e) {
    e->file = FileOpen(e->name.c_str(), FILE_OPEN_READ, nullptr);
    e->loadable = e->file != nullptr;
    if (!e->file)
        LogNotFound(e->name.c_str());
}

// data is the pointer from FileLock, or null if the lock failed and there is nothing to unlock.
// Clearing e->file marks the entry as closed for Process and Destroy.
static void CloseFile(CSndCacheImp *e, const void *data) {
    if (data)
        FileUnlock(e->file, data);
    FileClose(e->file);
    e->file = nullptr;
}

// Frees an entry that no sound uses any more. The map can hold several entries under the same key,
// so the loop erases the one that matches by pointer rather than erasing by key.
static void Destroy(CSndCacheImp *e) {
    ASSERT(e->m_sounds.empty());
    if (e->master)
        SndDevice()->ReleaseSound(e->master);
    ASSERT(s_cacheBytes >= e->m_cacheBytes);
    s_cacheBytes -= e->m_cacheBytes;
    if (e->file)
        FileClose(e->file);
    SndScriptCodeClose(e->code);
    if (e->meter)
        SndMeterRelease(e->meter);
    auto range = s_entries.equal_range(e->key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == e) {
            s_entries.erase(it);
            break;
        }
    }
    Remove(&s_lru, e);
    Remove(&s_pending, e);
    delete e;
}

static bool Decode(CSndCacheImp *e, const void *data, uint32_t bytes) {
    SndDecodeProc decode = SndGetDecoder();
    std::vector<uint8_t> pcm;
    SndWaveFormat format{};
    // m_bufferSize and the device take 32-bit sizes, so larger output is refused along with empty
    // output.
    if (!decode || !decode(data, bytes, &format, &pcm) || pcm.empty() || pcm.size() > 0xFFFFFFFFu) {
        LogMsg(2, u"Sound '%s' could not be decoded", e->name.c_str());
        return false;
    }
    e->format = format;
    e->m_bufferSize = uint32_t(pcm.size());
    e->master = SndDevice()->CreateSound(e->flags, &format, e->m_bufferSize, pcm.data());
    if ((e->flags & SND_FLAG_FILTER) && !e->meter) {
        e->meter = SndMeterCreate(SND_METER_PLAIN);
        SndMeterInit(e->meter, &format, e->m_bufferSize);
    }
    if (e->meter)
        SndMeterFeed(e->meter, reinterpret_cast<const int16_t *>(pcm.data()), e->m_bufferSize);
    // Bytes are charged only when the device accepted the buffer, so an entry without a master
    // adds nothing for its samples.
    if (e->master) {
        e->m_cacheBytes += e->m_bufferSize;
        s_cacheBytes += e->m_bufferSize;
    }
    return e->master != nullptr;
}

// Turns the file into a script or a device buffer and closes it on every path, so one opening
// gives one attempt. Streaming entries do not come here, since Process skips them.
static void Load(CSndCacheImp *e) {
    uint32_t bytes = 0;
    const void *data = FileLock(e->file, &bytes);
    if (!data) {
        e->loadable = false;
        CloseFile(e, nullptr);
        return;
    }
    if (RiffGetType(bytes, data) == SND_SCRIPT_RIFF_TYPE) {
        HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
        if (riff) {
            e->code = SndScriptBuildCode(e->name.c_str(), riff);
            HandleClose(HandleToRec(riff));
        } else {
            LogMsg(2, u"Sound script '%s' is damaged", e->name.c_str());
        }
        // A script is charged with its file size, as it has no sample buffer.
        if (e->code) {
            e->m_cacheBytes += bytes;
            s_cacheBytes += bytes;
        } else {
            e->loadable = false;
        }
        CloseFile(e, data);
        return;
    }
    uint32_t type = e->flags & SND_FLAG_TYPE_MASK;
    // A short sound of a type that is practically muted is not worth decoding. Looping sounds,
    // music and dialog are decoded regardless of the volume. When decoding is skipped the file is
    // closed with no master set, which lets a later play open it again.
    bool decodeNow = (e->flags & SND_FLAG_LOOPING) || type == SND_TYPE_MUSIC || type == SND_TYPE_DIALOG ||
                     SndGetTypeVolume(type) >= 0.01f;
    if (decodeNow)
        e->loadable = Decode(e, data, bytes);
    CloseFile(e, data);
}

static bool Waiting(const CSoundImp *s) {
    return !s->buffer && !s->context && !s->isVirtual;
}

static void Process(CSndCacheImp *e) {
    if (!e->master && !e->code && !(e->flags & SND_FLAG_STREAMING) && e->loadable) {
        if (!e->file) {
            // Loadable but with no file left means that an earlier attempt closed it without
            // leaving data, or that the master was given up since.
            e->loadable = false;
        } else {
            if (!FileIsReady(e->file))
                return;
            Load(e);
        }
    }
    // Works on a copy because starting or destroying a sound may change m_sounds.
    for (CSoundImp *s : std::vector<CSoundImp *>(e->m_sounds)) {
        if (!Waiting(s))
            continue;
        if (e->code) {
            SndSoundStartScript(s);
        } else if (!SndSoundStart(s)) {
            SndSoundDestroy(s);
        }
    }
    // Counted afresh after the starts, so the entry stays pending just as long as some sound still
    // has no buffer, no context and is not virtual. The search keeps it from being listed twice.
    bool waiting = false;
    for (CSoundImp *s : e->m_sounds)
        waiting |= Waiting(s);
    if (!waiting)
        Remove(&s_pending, e);
    else if (std::find(s_pending.begin(), s_pending.end(), e) == s_pending.end())
        s_pending.push_back(e);
    if (e->meter)
        SndMeterReset(e->meter);
}

HSound SndCachePlay(const char16_t *name, CSoundHandle *handle, uint32_t flags, const SndPlayInfo *info) {
    // Names are cut to 259 characters before hashing, so the key, the stored name and the opened
    // file agree.
    std::u16string copy(name, std::min<size_t>(std::char_traits<char16_t>::length(name), 259));
    uint32_t key = StrHashI(copy.c_str());
    CSndCacheImp *e = nullptr;
    auto range = s_entries.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheImp *c = it->second;
        // The hash only narrows the search; the name and the flag bits in 0x700 decide. Other
        // flags may differ between plays that share an entry.
        if ((c->flags & 0x700) == (flags & 0x700) && StrCmpI(c->name.c_str(), copy.c_str()) == 0) {
            e = c;
            break;
        }
    }
    if (e) {
        if ((flags & SND_FLAG_NO_OVERLAP) && !e->m_sounds.empty())
            return nullptr;
        // A file that was missing or not decoded is tried again by a later
        // play once nothing waits on the entry.
        if (!e->master && !e->code && e->m_sounds.empty() && !e->file) {
            e->flags = flags;
            OpenFile(e);
        }
    } else {
        e = new CSndCacheImp{};
        e->key = key;
        e->flags = flags;
        e->name = copy;
        s_entries.emplace(key, e);
        OpenFile(e);
        s_pending.push_back(e);
    }
    SndSoundCreate(e, handle, info, flags);
    Process(e);
    return nullptr;
}

void SndCacheUpdate() {
    // Process can remove entries from s_pending, so the loop walks a copy and skips those no
    // longer listed.
    for (CSndCacheImp *e : std::vector<CSndCacheImp *>(s_pending))
        if (std::find(s_pending.begin(), s_pending.end(), e) != s_pending.end())
            Process(e);
}

void SndCacheEvict() {
    // Each Destroy removes the front entry, so the loop ends even if idle entries hold no bytes.
    // Entries in use are not in s_lru, and the total can therefore stay over the limit.
    while (s_cacheBytes >= s_limit && !s_lru.empty())
        Destroy(s_lru.front());
}

void SndCacheReapplyType(uint32_t type) {
    for (auto &[key, e] : s_entries)
        for (CSoundImp *s : std::vector<CSoundImp *>(e->m_sounds))
            SndSoundReapplyType(s, type);
}

void SndCacheDropDeviceData() {
    // Destroy erases from s_entries, which would invalidate the running iterator, so the entries
    // are collected first. Scripts hold no device buffer and stay. The sounds of the dropped
    // entries must be gone already, as Destroy asserts.
    std::vector<CSndCacheImp *> drop;
    for (auto &[key, e] : s_entries)
        if (!e->code)
            drop.push_back(e);
    for (CSndCacheImp *e : drop)
        Destroy(e);
}

void SndCacheShutdown() {
    std::vector<CSndCacheImp *> all;
    for (auto &[key, e] : s_entries)
        all.push_back(e);
    for (CSndCacheImp *e : all)
        Destroy(e);
    ASSERT(s_pending.empty());
    ASSERT(s_lru.empty());
}

void *SndCachePlayableBuffer(CSndCacheImp *e) {
    if (!e->loadable || !e->master)
        return nullptr;
    ASSERT(!(e->flags & SND_FLAG_STREAMING));
    void *dup = SndDevice()->DuplicateSound(e->master);
    // A master that cannot be duplicated is given up and its bytes returned. m_cacheBytes is set
    // to zero so that Destroy does not subtract them a second time.
    if (!dup) {
        SndDevice()->ReleaseSound(e->master);
        e->master = nullptr;
        ASSERT(s_cacheBytes >= e->m_cacheBytes);
        s_cacheBytes -= e->m_cacheBytes;
        e->m_cacheBytes = 0;
    }
    return dup;
}

void SndCacheAttach(CSndCacheImp *e, CSoundImp *s) {
    e->m_sounds.push_back(s);
    // An entry in use must not be evicted.
    Remove(&s_lru, e);
}

void SndCacheDetach(CSndCacheImp *e, CSoundImp *s) {
    // Detaching a sound that is not attached does nothing, which also keeps an idle entry from
    // entering s_lru twice.
    auto it = std::find(e->m_sounds.begin(), e->m_sounds.end(), s);
    if (it == e->m_sounds.end())
        return;
    e->m_sounds.erase(it);
    if (e->m_sounds.empty())
        s_lru.push_back(e);
}

void SndCacheAdvanceMeter(CSndCacheImp *e, uint32_t ms) {
    if (!e->meter)
        return;
    SndMeterSetTimeStep(e->meter, ms);
    e->level = SndMeterReadLevel(e->meter);
}
