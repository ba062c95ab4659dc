// Text Services input methods: the game is a Text Services client without
// input-method windows. Its edit boxes are one text store; the input
// methods' candidate and reading windows are suppressed and their contents
// queued as the same OsInputEvent records the IMM32 layer makes. Every call
// arrives on the thread that owns the game window.
#pragma once
#include <cstdint>

#include <windows.h>
#include <msctf.h>

// Candidate-list and reading-information elements (not declared by every
// toolchain's msctf.h).
#ifndef __ITfCandidateListUIElement_INTERFACE_DEFINED__
#define __ITfCandidateListUIElement_INTERFACE_DEFINED__
MIDL_INTERFACE("ea1ea138-19df-11d7-a6d2-00065b84435c")
ITfCandidateListUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD *flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr **documentMgr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT *index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR *text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT *index, UINT size, UINT *pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT *index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT *page) = 0;
};
__CRT_UUID_DECL(ITfCandidateListUIElement, 0xea1ea138, 0x19df, 0x11d7, 0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43,
                0x5c)
#endif
#ifndef __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
#define __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
MIDL_INTERFACE("85fad185-58ce-497a-9460-355366b64b9a")
ITfCandidateListUIElementBehavior : public ITfCandidateListUIElement {
    virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Finalize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};
__CRT_UUID_DECL(ITfCandidateListUIElementBehavior, 0x85fad185, 0x58ce, 0x497a, 0x94, 0x60, 0x35, 0x53, 0x66, 0xb6,
                0x4b, 0x9a)
#endif
#ifndef __ITfReadingInformationUIElement_INTERFACE_DEFINED__
#define __ITfReadingInformationUIElement_INTERFACE_DEFINED__
MIDL_INTERFACE("ea1ea139-19df-11d7-a6d2-00065b84435c")
ITfReadingInformationUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD *flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContext(ITfContext **context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(BSTR *text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT *length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT *index) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL *vertical) = 0;
};
__CRT_UUID_DECL(ITfReadingInformationUIElement, 0xea1ea139, 0x19df, 0x11d7, 0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84,
                0x43, 0x5c)
#endif

inline constexpr DWORD CTF_CLUIE_PAGEINDEX = 0x8;
inline constexpr DWORD CTF_TMAE_UIELEMENTENABLEDONLY = 0x4;

// Start and end. CtfInit fails (and IMM32 stays in charge) when any
// manager or sink cannot be made.
bool CtfInit();
bool CtfIsInitialized();
void CtfAttachWindow(HWND window);
void CtfShutdown();

// Whether Text Services are in use rather than IMM32: while the active
// keyboard layout is not a legacy input method's.
bool CtfIsInUse();
// The active keyboard layout changed; returns whether Text Services are in use now.
bool CtfLayoutChanged(HKL layout);

// The game's document gets the focus while an edit box has it.
void CtfSetEnabled(bool enabled);
void CtfSetText(const char16_t *text, unsigned count);
void CtfSetSelection(unsigned cursor, unsigned start, unsigned end);
void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void CtfCandidateSelect(uint32_t index);
void CtfCandidateAbort();
void CtfEndComposition();
// Queues the input method's open state for a language (0: none) as an
// OS_INPUT_IME_STATUS record, while enabled: Korean reads its own mode
// compartment, every other language the open/closed one.
void CtfPostStatus(LANGID lang);
// The device layer's activation changes: while inactive the input methods
// show their own windows and nothing is queued.
void CtfSetActive(bool active);

// The message pump through Text Services: *eaten is set when the keystroke
// manager took a key message, which then is not dispatched.
BOOL CtfPeekMessage(MSG *message);
BOOL CtfGetMessage(MSG *message, bool *eaten);

// The objects (for tests, which drive them through their interfaces).
ITfThreadMgr *CtfGetThreadMgr();
ITextStoreACP *CtfGetTextStore();
ITfContext *CtfGetContext();
ITfUIElementSink *CtfGetUIElementSink();
ITfInputProcessorProfileActivationSink *CtfGetProfileSink();
ITfTextEditSink *CtfGetTextEditSink();
