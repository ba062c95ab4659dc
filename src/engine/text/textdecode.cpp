// Decode requests: a coded string resolved string by string as the strings
// arrive, then fixed up and handed to the result callback.
#include <cstdio>
#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"
#include "engine/text/textparser.h"

namespace {

// Characters of packed codes 1..31.
const char16_t s_packedChars[32] = {
    0,    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n', u'u', u'm', u'(', u')',
    u'[', u']', u'<', u'>', u'%', u'#', u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

// Validate returns a position in the words; only when that is Term() has the whole array passed
// with nothing left over.
void AssertValid(const TArray<char16_t> &words) {
    ASSERTMSG(CParser::Validate(words.Ptr(), words.Term(), true) == words.Term(),
              "CParser::Validate(buffer, term, true) == term");
}

// The source is the current buffer; the other one, emptied, becomes current.
void SwitchBuffers(TextRequest *request, TArray<char16_t> **source, TArray<char16_t> **dest) {
    *source = &request->buffers[request->currentBuffer];
    // Flips 0 to 1 and 1 to 0. The old buffer is not touched until the next switch, so pointers
    // into it hold while the new one is filled from it.
    request->currentBuffer ^= 1;
    *dest = &request->buffers[request->currentBuffer];
    (*dest)->Clear();
}

// Each language below 32 owns one bit of fallbackLogged, so its notice is logged once. Language 40
// gets a zero mask, which avoids an out-of-range shift but remembers nothing, so it logs on each
// call.
uint32_t EffectiveLanguage(TextContext *context) {
    uint32_t language = context->language;
    if (language < LANGUAGES && context->m_fileArray[language].Count())
        return language;
    // Languages without string files (11-16) read the default language.
    uint32_t bit = language < 32 ? 1u << language : 0;
    if (!(context->fallbackLogged & bit)) {
        context->fallbackLogged |= bit;
        LogMsg(2, u"Text: language %u has no string files, using language %u", language, TEXT_LANGUAGE_DEFAULT);
    }
    return TEXT_LANGUAGE_DEFAULT;
}

// An id the cache accepts adds one hold on the request, given back through TextRequestArrive. A
// refused id adds none, as nothing will arrive for it, and only marks the request failed. The
// shared id array is left empty, as the asserts before the next collection demand.
void RequestIds(TextContext *context, TextRequest *request) {
    for (uint32_t i = 0; i < context->decodeIdArray.Count(); ++i) {
        if (TextCacheRequestString(context, request->language, context->decodeIdArray[i], request))
            ++request->m_pendingCount;
        else
            request->failed = true;
    }
    context->decodeIdArray.Clear();
}

void LogInvalidText(const char16_t *text) {
    LogMsgA(2, "%s", "Invalid string:");
    // Eight words of four hex digits and a space, plus the terminating zero.
    char line[8 * 5 + 1];
    uint32_t used = 0;
    for (const char16_t *p = text; *p; ++p) {
        snprintf(line + used, sizeof(line) - used, "%04x ", unsigned(*p));
        used += 5;
        // Writes out a full line, or a shorter one when the text ends here.
        if (used == 8 * 5 || !p[1]) {
            LogMsgA(2, "%s", line);
            used = 0;
        }
    }
}

}  // namespace

// Unpacks one cached record into a zero-terminated template. Bytes 0 and 1 hold the size, 2 and 3
// the base, 4 the bits per code, and the payload follows the header. With key 0 the payload is
// taken as it stands, otherwise it goes through RC4 first. On false dest is an empty string.
bool TextRecordToTemplate(TextContext *context, const uint8_t *record, uint64_t key, TArray<char16_t> *dest) {
    uint32_t bytes = uint32_t(record[0]) | uint32_t(record[1]) << 8;
    ASSERTMSG(bytes >= sizeof(StringHeader), "data->bytes >= sizeof(StringHeader)");
    uint32_t base = uint32_t(record[2]) | uint32_t(record[3]) << 8;
    uint32_t bits = record[4];
    const uint8_t *payload = record + sizeof(StringHeader);
    uint32_t payloadBytes = bytes - uint32_t(sizeof(StringHeader));

    TArray<uint8_t> &scratch = context->byteScratch;
    if (key) {
        uint8_t keyBytes[8];
        for (int i = 0; i < 8; ++i)
            keyBytes[i] = uint8_t(key >> (8 * i));
        TArray<uint8_t> derived;
        CptMakeKey(CPT_ALGORITHM_RC4, &derived, sizeof(keyBytes), keyBytes);
        HCryptKey cipher = CptKeyCreate(CPT_ALGORITHM_RC4, derived.Count(), derived.Ptr());
        CptKeyTransform(cipher, &scratch, payloadBytes, payload);
        CptKeyDestroy(cipher);
    } else {
        scratch.Clear();
        scratch.AddRange(payload, payloadBytes);
    }

    dest->Clear();
    // Base 0 with 16 bits is plain text, low byte first. An odd payload cannot be split into pairs
    // and takes the packed path below.
    if (!base && bits == 16 && !(payloadBytes & 1)) {
        for (uint32_t i = 0; i + 1 < payloadBytes; i += 2)
            dest->Add(char16_t(scratch[i] | scratch[i + 1] << 8));
        dest->Add(0);
        return true;
    }
    // The file parse refuses these; records reach here only through it.
    if (bits < 1 || bits > 16) {
        dest->Add(0);
        return false;
    }
    // One code more than fits whole, so that leftover bits are read too; bits past the payload
    // count as 0. Three bytes at 6 bits give at most 24 / 6 + 1 = 5 rounds.
    uint64_t codes = uint64_t(payloadBytes) * 8 / bits + 1;
    uint64_t bitPos = 0;
    for (uint64_t n = 0; n < codes; ++n, bitPos += bits) {
        uint32_t code = 0;
        // Codes are packed low bit first and may straddle bytes: 0x48 0x82 at 6 bits starts with
        // 8, then 9.
        for (uint32_t b = 0; b < bits; ++b) {
            uint64_t at = bitPos + b;
            if (at / 8 < payloadBytes && (scratch[uint32_t(at / 8)] >> (at % 8)) & 1)
                code |= 1u << b;
        }
        if (!code)
            break;
        // Higher codes count up from the base: with base 0xC0, code 40 becomes 0xC0 + 40 - 32 =
        // 0xC8.
        dest->Add(code < 32 ? s_packedChars[code] : char16_t(base + code - 32));
    }
    dest->Add(0);
    return true;
}

// Splices one awaited string into the coded text and asks for the ids it brings in turn. After a
// failure later strings are only counted off; the release still has to happen, or the request
// would never end.
void TextRequestArrive(TextContext *context, TextRequest *request, uint32_t stringId, const uint8_t *record) {
    if (!record)
        request->failed = true;
    if (!request->failed) {
        TArray<char16_t> *source;
        TArray<char16_t> *dest;
        SwitchBuffers(request, &source, &dest);
        AssertValid(*source);
        uint64_t key = CParser::FindKey(source->Ptr(), source->Term(), stringId);
        if (TextRecordToTemplate(context, record, key, &context->wordScratch)) {
            ASSERTMSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
            CParser::Substitute(source->Ptr(), source->Term(), stringId, context->wordScratch.Ptr(), dest,
                                &context->decodeIdArray);
            AssertValid(*dest);
            // Must come before the release below: the new holds keep the count above zero while
            // nested strings are outstanding.
            RequestIds(context, request);
        } else {
            request->failed = true;
        }
    }
    TextRequestRelease(context, request);
}

// Drops one hold; the last one finishes and recycles the request. A failed request still answers,
// with an empty string.
void TextRequestRelease(TextContext *context, TextRequest *request) {
    ASSERTMSG(request->m_pendingCount, "m_pendingCount");
    if (--request->m_pendingCount)
        return;
    const char16_t *text = u"";
    if (!request->failed) {
        TArray<char16_t> *source;
        TArray<char16_t> *dest;
        SwitchBuffers(request, &source, &dest);
        TextApplyFixups(context, dest, source->Ptr(), request->language, request->sex);
        ASSERTMSG(dest->Count(), "dest->Count()");
        ASSERTMSG(!*dest->Top(), "!*dest->Top()");
        text = dest->Ptr();
        for (const char16_t *p = text; *p; ++p) {
            if (*p < 32 && *p != u'\n') {
                LogInvalidText(text);
                text = u"";
                break;
            }
        }
    }
    // The request is not yet on the free list, so a decode started by the callback cannot take it
    // over and overwrite the buffer that text points into.
    if (request->resultFunc)
        request->resultFunc(request->param, text);
    context->requestHash.Remove(request);
    context->freeRequests.LinkTail(request);
}

// Pending requests go without their callbacks being run. Each loop relies on the delete taking the
// request off its list.
void TextRequestsDestroy(TextContext *context) {
    while (TextRequest *request = context->activeRequests.Head())
        delete request;
    while (TextRequest *request = context->freeRequests.Head())
        delete request;
}

TextRequest *TextDecode(const char16_t *codedString, TextResultFunc resultFunc, uintptr_t param) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(resultFunc, "resultFunc");
    ASSERTMSG((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
              "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    TextContext *context = TextContextGet();
    ASSERTMSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");

    TextRequest *request = context->freeRequests.Head();
    if (!request)
        request = new TextRequest;
    context->activeRequests.LinkTail(request);
    request->key = reinterpret_cast<uintptr_t>(resultFunc) ^ param;
    context->requestHash.Add(request);
    request->resultFunc = resultFunc;
    request->param = param;

    const char16_t *term = TextCodedTerm(codedString);
    request->currentBuffer = 0;
    request->buffers[0].Clear();
    request->buffers[0].AddRange(codedString, uint32_t(term - codedString));
    request->buffers[1].Clear();
    request->language = EffectiveLanguage(context);
    request->sex = context->sex;
    request->failed = false;
    AssertValid(request->buffers[0]);
    // If every id is refused, this is the only hold, and its release at the end is what delivers
    // the empty answer.
    request->m_pendingCount = 1;

    const TArray<char16_t> &words = request->buffers[0];
    CParser::CollectIds(words.Ptr(), words.Term(), &context->decodeIdArray);
    ASSERTMSG(context->decodeIdArray.Count(), "decodeIdArray.Count()");
    RequestIds(context, request);

    // Zero milliseconds leave the clock alone, but cached strings are served and a newly pending
    // file gets its first poll at once.
    TextCacheUpdate(context, 0);
    // With no string outstanding this runs the callback before TextDecode returns, and the
    // returned request is then already on the free list.
    TextRequestRelease(context, request);
    return request;
}

// Cancelled decodes are counted too, since they stay in activeRequests until their strings have
// arrived or failed.
uint32_t TextGetPendingCount() {
    TextContext *context = TextContextGet();
    uint32_t count = 0;
    for (TextRequest *request = context->activeRequests.Head(); request; request = context->activeRequests.Next(request))
        ++count;
    return count;
}

void TextDecodeCancel(TextResultFunc resultFunc, uintptr_t param) {
    TextContext *context = TextContextGet();
    TextRequestKey key;
    key.key = reinterpret_cast<uintptr_t>(resultFunc) ^ param;
    uint32_t hash = key.GetHash();
    // A request is recycled when its count reaches zero; one cancelled from
    // inside its own callback is recycled right after it. Cancelled requests
    // leave the hash at once, so chains hold only decodes that can still be
    // cancelled and a destroyed frame pays for its own decodes alone.
    void *node = HashSlotHead(&context->requestHash, hash);
    while (node) {
        // Read before Remove takes the node out of its chain.
        void *next = HashSlotNext(&context->requestHash, node);
        auto *request = static_cast<TextRequest *>(node);
        // The key only XORs the two values, so different pairs can share it; both have to be
        // compared.
        if (request->resultFunc == resultFunc && request->param == param) {
            request->resultFunc = nullptr;
            context->requestHash.Remove(request);
        }
        node = next;
    }
}
