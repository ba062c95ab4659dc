#include "engine/text/textapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "engine/text/textint.h"

TextContext::TextContext()
    : lentList(LIST_LINK_OFFSET(TextBuffer, link)),
      freeList(LIST_LINK_OFFSET(TextBuffer, link)),
      readyList(LIST_LINK_OFFSET(TextCacheEntry, readyLink)),
      entries(LIST_LINK_OFFSET(TextCacheEntry, hashLink)),
      pendingFiles(LIST_LINK_OFFSET(StringFile, pendingLink)),
      activeRequests(LIST_LINK_OFFSET(TextRequest, link)),
      freeRequests(LIST_LINK_OFFSET(TextRequest, link)),
      requestHash(LIST_LINK_OFFSET(TextRequest, hashLink)) {
    // A window of a thousand rows has thousands of decodes pending at once;
    // chains kept short make cancelling one frame's decodes constant time.
    requestHash.m_slotLimit = 1u << 20;
}

TextContext::~TextContext() {
    TextRequestsDestroy(this);
    TextCacheDestroy(this);
    while (TextBuffer *buffer = lentList.Head())
        delete buffer;
    while (TextBuffer *buffer = freeList.Head())
        delete buffer;
}

namespace {

void *TextContextCreate() {
    return new TextContext;
}

void TextContextDestroy(void *value) {
    delete static_cast<TextContext *>(value);
}

// The slot table is constant-initialised, so registering from a static
// initialiser is safe.
struct CTextPropRegistration {
    CTextPropRegistration() {
        PropRegisterCreateProc(PROP_SLOT_TEXT, TextContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_TEXT, TextContextDestroy);
    }
};
const CTextPropRegistration s_propRegistration;

}  // namespace

TextContext *TextContextGet() {
    auto *context = static_cast<TextContext *>(PropGetValue(PROP_SLOT_TEXT));
    if (!context) {
        // Contexts made before this module registered, or without create procedures.
        context = new TextContext;
        PropSetValue(PROP_SLOT_TEXT, context);
    }
    return context;
}

void TextSetLanguage(uint32_t language) {
    TextContextGet()->language = language;
}

uint32_t TextGetLanguage() {
    return TextContextGet()->language;
}

void TextSetSex(uint32_t sex) {
    TextContextGet()->sex = sex ? 1 : 0;
}

void TextSetEncryptedIds(uint32_t count, const uint32_t *bits) {
    TextContext *context = TextContextGet();
    ASSERTMSG(!context->strCount || (context->strCount == count), "!context->strCount || (context->strCount == count)");
    context->strCount = count;
    context->encryptedBits = bits;
}
