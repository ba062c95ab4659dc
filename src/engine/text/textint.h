// The text layer's per-context state (property slot 6) and the calls between
// its files.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllist.h"
#include "engine/text/textapi.h"

inline constexpr uint32_t TEXT_BUFFER_CHUNK = 128;
inline constexpr uint32_t TEXT_FREE_BUFFERS_MAX = 16;
inline constexpr uint32_t TEXT_CACHE_AGE_MS = 60000;
inline constexpr uint32_t TEXT_EVICT_MAX = 128;

// Header of one record of a string file; the payload follows.
struct StringHeader {
    uint16_t bytes;  // record size, header included
    uint16_t base;   // base character of packed codes
    uint8_t bits;    // bits per packed code
    uint8_t unused;
};
static_assert(sizeof(StringHeader) == 6);

struct TextBuffer {
    TArray<char16_t> words{TEXT_BUFFER_CHUNK};
    TLink link;
};

struct StringFile {
    uint32_t downloadRequested = 0;
    uint32_t waited = 0;
    char16_t *path = nullptr;
    HFile file = nullptr;
    uint32_t language = 0;
    uint32_t firstId = 0;
    uint32_t endId = 0;
    // Clock of the last failed open: a thousand decodes in one instant look
    // for a missing file once, not a thousand times.
    uint32_t missingClock = 0;
    bool missing = false;
    TLink pendingLink;
};

struct TextCacheKey {
    uint32_t stringId = 0;
    uint32_t language = 0;
    uint32_t GetHash() const { return HashUnsigned(stringId); }
    bool Equals(const TextCacheKey &other) const {
        return stringId == other.stringId && language == other.language;
    }
};

struct TextCacheEntry : TextCacheKey {
    TArray<TextRequest *> m_pendingArray{64};
    uint8_t *record = nullptr;  // whole record, null until loaded
    uint32_t lastUse = 0;
    bool failed = false;  // its file could not be read; waiting requests give up
    THashLink hashLink;
    TLink readyLink;
};

struct TextRequestKey {
    uintptr_t key = 0;  // result callback address XOR param
    uint32_t GetHash() const { return HashKey8(key); }
    bool Equals(const TextRequestKey &other) const { return key == other.key; }
};

struct TextRequest : TextRequestKey {
    TextResultFunc resultFunc = nullptr;
    uintptr_t param = 0;
    uint32_t currentBuffer = 0;
    TArray<char16_t> buffers[2] = {TArray<char16_t>(TEXT_BUFFER_CHUNK), TArray<char16_t>(TEXT_BUFFER_CHUNK)};
    uint32_t language = 0;
    uint32_t m_pendingCount = 0;
    uint32_t sex = 0;
    bool failed = false;  // a string could not be had: the text is empty
    THashLink hashLink;
    TLink link;
};

struct FixupSpan {
    uint32_t start;  // index of the first word
    uint32_t end;    // index of the last word (inclusive); below start when emptied
    uint32_t type;
    int32_t row;     // fix-up table row, -1 for none
};

struct TextContext {
    TextContext();
    ~TextContext();
    TextContext(const TextContext &) = delete;
    TextContext &operator=(const TextContext &) = delete;

    // Buffer pool.
    uint32_t lentCount = 0;
    TList<TextBuffer> lentList;
    uint32_t m_freeCount = 0;
    TList<TextBuffer> freeList;

    // Parser debug record.
    const char16_t *parserDebugDataStart = nullptr;
    const char16_t *parserDebugDataTerm = nullptr;
    uint32_t substituteId = 0;
    const char16_t *substituteString = nullptr;

    // String cache.
    TextDownloadFunc m_downloadFunc = nullptr;
    TList<TextCacheEntry> readyList;
    THashTable<TextCacheEntry, TextCacheKey> entries;  // full list in order of last use
    TArray<StringFile *> m_fileArray[LANGUAGES];
    TList<StringFile> pendingFiles;
    uint32_t m_stringsPerFile = 0;
    uint32_t clock = 0;

    TArray<uint8_t> byteScratch{256};
    TArray<uint32_t> decodeIdArray{64};
    TArray<char16_t> wordScratch{128};

    TList<TextRequest> activeRequests;
    TList<TextRequest> freeRequests;
    THashTable<TextRequest, TextRequestKey> requestHash;

    TArray<FixupSpan> m_spanArray{16};

    uint32_t sex = 0;
    uint32_t language = 0;
    uint32_t strCount = 0;
    const uint32_t *encryptedBits = nullptr;
    uint32_t fallbackLogged = 0;  // bit per language already reported as without files
};

// The calling thread's context (created on first use where the slot is empty).
TextContext *TextContextGet();

// Buffer pool.
TArray<char16_t> *TextBufferGet(TextContext *context);

// Number words (the reader's checks are the parser's).
void TextWriteNumber(TArray<char16_t> *dest, uint32_t value);

// Record to template text: the payload, deciphered with key when non-zero,
// unpacked into dest with a terminating zero. False for a record that cannot
// be read (never produced by the writer; checked here all the same).
bool TextRecordToTemplate(TextContext *context, const uint8_t *record, uint64_t key, TArray<char16_t> *dest);

// Fix-ups: source words (literal items only) to display text with a final 0.
void TextApplyFixups(TextContext *context, TArray<char16_t> *dest, const char16_t *source, uint32_t language,
                     uint32_t sex);

// Cache and requests (textcache.cpp, textdecode.cpp).
bool TextCacheRequestString(TextContext *context, uint32_t language, uint32_t stringId, TextRequest *request);
void TextCacheUpdate(TextContext *context, uint32_t elapsedMs);
// Whether a pending file that had waited ms and now waits next is polled:
// at once, then every 32 ms, and every 128 ms after the first 256 ms.
bool TextFilePollDue(uint32_t waited, uint32_t next);
void TextCacheDestroy(TextContext *context);
void TextRequestArrive(TextContext *context, TextRequest *request, uint32_t stringId, const uint8_t *record);
void TextRequestRelease(TextContext *context, TextRequest *request);
void TextRequestsDestroy(TextContext *context);
