// The string cache: string files per language, polled while their strings
// are wanted, parsed whole into cached records, evicted after a minute
// without use.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"
#include "net/filecli/fcapi.h"

namespace {

uint32_t RecordBytes(const uint8_t *record) {
    return uint32_t(record[0]) | uint32_t(record[1]) << 8;
}

TextCacheEntry *FindEntry(TextContext *context, uint32_t language, uint32_t stringId) {
    TextCacheKey key;
    key.stringId = stringId;
    key.language = language;
    return context->entries.Find(key);
}

// Moves the entry to the end of the last-use order.
void Touch(TextContext *context, TextCacheEntry *entry) {
    entry->lastUse = context->clock;
    ListLink(&context->entries.m_fullList, entry, LIST_LINK_BEFORE, nullptr);
}

TextCacheEntry *CreateEntry(TextContext *context, uint32_t language, uint32_t stringId) {
    auto *entry = new TextCacheEntry;
    entry->stringId = stringId;
    entry->language = language;
    context->entries.Add(entry);
    return entry;
}

void DestroyEntry(TextCacheEntry *entry) {
    delete[] entry->record;
    delete entry;  // its links unlink themselves
}

void StoreRecord(TextContext *context, uint32_t language, uint32_t stringId, const uint8_t *record) {
    uint32_t bytes = RecordBytes(record);
    // Empty strings are kept too: a request for one (a suffix that adds
    // nothing) is then answered from the cache instead of reading the whole
    // file again.
    TextCacheEntry *entry = FindEntry(context, language, stringId);
    if (!entry)
        entry = CreateEntry(context, language, stringId);
    Touch(context, entry);
    if (entry->record && RecordBytes(entry->record))
        return;
    ASSERTMSG(bytes, "data->bytes");
    delete[] entry->record;
    entry->record = new uint8_t[bytes];
    memcpy(entry->record, record, bytes);
}

// True when every record of the file's range was read. A record that does
// not fit the data, claims fewer bytes than its header or has no bits per
// code stops the parse.
bool ParseFile(TextContext *context, const StringFile *file, const uint8_t *data, uint32_t bytes) {
    uint64_t offset = 0;
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        bool good = offset + sizeof(StringHeader) <= bytes;
        if (good) {
            uint32_t size = RecordBytes(data + offset);
            uint32_t bits = data[offset + 4];
            good = size >= sizeof(StringHeader) && offset + size <= bytes && bits >= 1 && bits <= 16;
            if (good) {
                StoreRecord(context, file->language, id, data + offset);
                offset += size;
            }
        }
        if (!good) {
            LogMsg(2, u"Invalid text string file data at language %u string %u", file->language, id);
            return false;
        }
    }
    return true;
}

// Queues every entry of the file's range that has requests to serve; after a
// failed parse the entries still without a record fail their requests.
void QueueFileEntries(TextContext *context, const StringFile *file, bool whole) {
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        TextCacheEntry *entry = FindEntry(context, file->language, id);
        if (!entry)
            continue;
        if (!entry->record) {
            if (whole || !entry->m_pendingArray.Count())
                continue;
            entry->failed = true;
        }
        context->readyList.LinkTail(entry);
    }
}

void LoadStep(TextContext *context, StringFile *file, uint32_t elapsedMs) {
    if (file->missing && file->missingClock == context->clock)
        return;
    uint32_t waited = file->waited;
    uint32_t next = waited + elapsedMs;
    file->waited = next;
    if (!TextFilePollDue(waited, next))
        return;
    uint32_t fileId = ExtractArchiveFileId(file->path, nullptr);
    if (fileId && !file->downloadRequested) {
        file->downloadRequested = 1;
        ASSERTMSG(context->m_downloadFunc, "m_downloadFunc");
        context->m_downloadFunc(fileId);
    }
    if (!file->file) {
        uint32_t error = 0;
        file->file = FileOpen(file->path, FILE_OPEN_READ, &error);
        file->missing = !file->file;
        file->missingClock = context->clock;
        if (!file->file)
            return;  // retried at the next polling step
    }
    if (!FileIsReady(file->file))
        return;
    uint32_t bytes = 0;
    const void *data = FileLock(file->file, &bytes);
    bool whole = ParseFile(context, file, static_cast<const uint8_t *>(data), data ? bytes : 0);
    FileUnlock(file->file, data);
    FileClose(file->file);
    file->file = nullptr;
    file->waited = 0;
    context->pendingFiles.UnlinkNode(file);
    QueueFileEntries(context, file, whole);
}

// Serves the entry's waiting requests. They are taken out first: a result
// callback may decode again and wait for this very entry.
void Deliver(TextContext *context, TextCacheEntry *entry) {
    context->readyList.UnlinkNode(entry);
    bool failed = entry->failed && !entry->record;
    entry->failed = false;
    TArray<TextRequest *> waiting;
    waiting.AddArray(entry->m_pendingArray);
    entry->m_pendingArray.Clear();
    const uint8_t *record = failed ? nullptr : entry->record;
    for (uint32_t i = waiting.Count(); i--;)
        TextRequestArrive(context, waiting[i], entry->stringId, record);
}

}  // namespace

bool TextFilePollDue(uint32_t waited, uint32_t next) {
    uint32_t changed = waited ^ next;
    return !waited || (waited <= 256 ? (changed & ~0x1Fu) : (changed & ~0x7Fu));
}

bool TextCacheRequestString(TextContext *context, uint32_t language, uint32_t stringId, TextRequest *request) {
    ASSERTMSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
    TArray<StringFile *> &files = context->m_fileArray[language];
    // Ids come from servers too: one beyond the registered files fails the
    // request instead of the process.
    if (!context->m_stringsPerFile || stringId / context->m_stringsPerFile >= files.Count()) {
        LogMsg(2, u"Text: string %u is outside the string files of language %u", stringId, language);
        return false;
    }
    TextCacheEntry *entry = FindEntry(context, language, stringId);
    if (!entry)
        entry = CreateEntry(context, language, stringId);
    Touch(context, entry);
    entry->m_pendingArray.Add(request);
    if (entry->record)
        context->readyList.LinkTail(entry);
    else if (!entry->failed)
        context->pendingFiles.LinkTail(files[stringId / context->m_stringsPerFile]);
    return true;
}

void TextCacheUpdate(TextContext *context, uint32_t elapsedMs) {
    context->clock += elapsedMs;

    uint32_t evicted = 0;
    for (TextCacheEntry *entry = context->entries.Head(); entry && evicted < TEXT_EVICT_MAX; ++evicted) {
        if (!entry->record || !RecordBytes(entry->record) || entry->m_pendingArray.Count() ||
            context->clock - entry->lastUse <= TEXT_CACHE_AGE_MS)
            break;
        TextCacheEntry *next = context->entries.Next(entry);
        ASSERTMSG(!entry->m_pendingArray.Count(), "!m_pendingArray.Count()");
        DestroyEntry(entry);
        entry = next;
    }

    for (StringFile *file = context->pendingFiles.Head(); file;) {
        StringFile *next = context->pendingFiles.Next(file);
        LoadStep(context, file, elapsedMs);
        file = next;
    }

    while (TextCacheEntry *entry = context->readyList.Head())
        Deliver(context, entry);
}

void TextCacheDestroy(TextContext *context) {
    context->readyList.UnlinkAll();
    context->pendingFiles.UnlinkAll();
    while (TextCacheEntry *entry = context->entries.Head())
        DestroyEntry(entry);
    for (TArray<StringFile *> &files : context->m_fileArray) {
        for (uint32_t i = 0; i < files.Count(); ++i) {
            if (files[i]->file)
                FileClose(files[i]->file);
            delete[] files[i]->path;
            delete files[i];
        }
        files.Free();
    }
}

void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile) {
    TextContext *context = TextContextGet();
    context->m_downloadFunc = func;
    context->m_stringsPerFile = stringsPerFile;
}

void TextSetFileIds(uint32_t language, uint32_t count, const char16_t *const *paths) {
    TextContext *context = TextContextGet();
    ASSERTMSG(language < LANGUAGES, "language < LANGUAGES");
    ASSERTMSG(!context->m_fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERTMSG(context->m_stringsPerFile, "m_stringsPerFile");
    ASSERT(paths || !count);
    for (uint32_t i = 0; i < count; ++i) {
        auto *file = new StringFile;
        uint32_t chars = StrLen(paths[i]) + 1;
        file->path = new char16_t[chars];
        memcpy(file->path, paths[i], chars * sizeof(char16_t));
        file->language = language;
        file->firstId = i * context->m_stringsPerFile;
        file->endId = (i + 1) * context->m_stringsPerFile;
        context->m_fileArray[language].Add(file);
    }
}

void TextUpdate(uint32_t elapsedMs) {
    TextCacheUpdate(TextContextGet(), elapsedMs);
}

void TextDownloadWithFileClient(uint32_t fileId) {
    FcRequestFiles(&fileId, 1, 0);
}
