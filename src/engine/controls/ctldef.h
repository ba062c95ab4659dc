// What every control shares: the base procedures of controls and dialogs,
// Tab navigation between controls, the coded-text record of text controls
// and the one-line message wrappers.
#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "base/os/osmem.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HGrModel);

// A control's instance record lives in its frame's instance word: made at
// create, when the word must still be empty, and freed at destroy.
void CtlInstanceCheckEmpty(const FrameMsgHdr *hdr);
template <class T, class... Args>
T *CtlInstanceCreate(const FrameMsgHdr *hdr, Args &&...args) {
    CtlInstanceCheckEmpty(hdr);
    T *obj = new (MEMALLOC(sizeof(T))) T{std::forward<Args>(args)...};
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
    return obj;
}
// The word, which must be set.
uintptr_t CtlInstanceWord(const FrameMsgHdr *hdr);
template <class T>
T *CtlInstanceGet(const FrameMsgHdr *hdr) {
    return reinterpret_cast<T *>(CtlInstanceWord(hdr));
}
template <class T>
void CtlInstanceFree(const FrameMsgHdr *hdr, T *obj) {
    obj->~T();
    MemFree(obj);
    *hdr->param = 0;
}
// The record, or null when there is none (messages can reach a frame before
// its record is made or after it is freed).
template <class T>
T *CtlInstanceFind(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}
// Frees the record when there is one.
template <class T>
void CtlInstanceRelease(const FrameMsgHdr *hdr) {
    if (T *obj = CtlInstanceFind<T>(hdr))
        CtlInstanceFree(hdr, obj);
}

// A control with this style takes the focus when clicked and is a Tab stop.
inline constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;

// Content layers by convention.
inline constexpr uint32_t CTL_LAYER_BOX = 4;
inline constexpr uint32_t CTL_LAYER_IMAGE = 5;
inline constexpr uint32_t CTL_LAYER_TEXT = 6;

// Key codes the controls react to.
inline constexpr uint32_t CTL_KEY_ESCAPE = 9;
inline constexpr uint32_t CTL_KEY_ENTER = 20;
inline constexpr uint32_t CTL_KEY_SPACE = 21;
inline constexpr uint32_t CTL_KEY_TAB = 22;
inline constexpr uint32_t CTL_KEY_PAGE_DOWN = 26;
inline constexpr uint32_t CTL_KEY_PAGE_UP = 27;
inline constexpr uint32_t CTL_KEY_DOWN = 28;
inline constexpr uint32_t CTL_KEY_LEFT = 29;
inline constexpr uint32_t CTL_KEY_RIGHT = 30;
inline constexpr uint32_t CTL_KEY_UP = 31;
inline constexpr uint32_t CTL_KEY_NUMPAD_ENTER = 105;
inline constexpr uint32_t CTL_MODIFIER_SHIFT = 4;

int32_t CtlDefProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CtlDefDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// flags bit 0 backward, bit 1 skip start's own subtree; non-zero when the
// search stopped (a focus given or start reached again).
inline constexpr uint32_t CTL_FOCUS_BACKWARD = 0x1;
inline constexpr uint32_t CTL_FOCUS_SKIP_START = 0x2;
int32_t CtlFocusNext(FrameId start, uint32_t flags);
int32_t CtlFindTabStop(FrameId frameId, FrameId start, uint32_t firstRel, uint32_t nextRel);
int32_t CtlFocusIfTabStop(FrameId frameId);
void CtlEnableDescendants(FrameId frameId, int32_t enable);
// The next or previous sibling (relation 5 or 6), 0 at either end.
FrameId CtlGetSibling(FrameId frameId, uint32_t relation);

// Coded or plain text of a control: the coded string followed by its decoded
// text, or the plain text alone (decodedStart 0). -1 while not decoded.
struct CtlText {
    TArray<char16_t> chars{128};
    int32_t decodedStart = 0;
};
// Stores a coded string and asks for its decoding with param.
void CtlTextSetCoded(CtlText *text, FrameId frameId, const char16_t *coded, int32_t param);
// Stores at most maxChars characters (all with UINT32_MAX) as plain text.
void CtlTextSetPlain(CtlText *text, const char16_t *plain, uint32_t maxChars = UINT32_MAX);
void CtlTextAppendDecoded(CtlText *text, const char16_t *decoded);
// On a language change: cuts the old decoded text and decodes again; plain
// text is kept. False when there was nothing to decode again.
bool CtlTextRedecode(CtlText *text, FrameId frameId, int32_t param);
// The displayed text, or null while it is not decoded (or there is none).
const char16_t *CtlTextDisplayed(const CtlText *text);
// Copies the displayed (or, with stored, the whole stored) text into out,
// terminated; an empty string when there is none.
void CtlTextCopy(const CtlText *text, bool stored, TArray<char16_t> *out);
void CtlTextFree(CtlText *text);
// A text control's creation: takes the coded text its create message may
// carry, and asks for language changes, which decode it again.
void CtlTextCreate(CtlText *text, FrameId frameId, const void *createMsg);

// One colour over a rectangle of the frame's content on a layer; with model
// the caller is given the model and keeps a reference to it.
void CtlDrawSolid(FrameId frameId, const FrameRect &rect, uint32_t argb, uint32_t layer, HGrModel *model);
// The same on the layer of a rectangle request, answering its model slot.
void CtlDrawSolidFor(FrameId frameId, const FrameMsgDrawRect *req, const FrameRect &rect, uint32_t argb);

// A message that carries a plain value, and one that reads a word back
// (0 when nothing answers).
int32_t CtlSendMsgValue(FrameId frameId, uint32_t msgId, uintptr_t value);
uint32_t CtlSendMsgGetWord(FrameId frameId, uint32_t msgId);

// One message each; the meaning is the target kind's.
int32_t CtlSendMsg70(FrameId frameId);
int32_t CtlSendMsg70Get(FrameId frameId, void *out);
int32_t CtlSendMsg71Arg(FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg71Get(FrameId frameId);
int32_t CtlSendMsg72(FrameId frameId);
int32_t CtlSendMsg72Arg(FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg72Get(FrameId frameId);
int32_t CtlSendMsg73Arg(FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg73Get(FrameId frameId);
uint32_t CtlSendMsg73GetOr0(FrameId frameId);
int32_t CtlSendMsg73Out(FrameId frameId, void *out);
int32_t CtlSendMsg74Arg(FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg74GetOr0(FrameId frameId);
uint32_t CtlSendMsg74Get(FrameId frameId);
int32_t CtlSendMsg75Arg(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg76Arg(FrameId frameId, const void *pointer);
int32_t CtlSendMsg77Arg(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg78Arg(FrameId frameId, const void *pointer);
int32_t CtlSendMsg79Arg(FrameId frameId, const void *pointer);
int32_t CtlSendMsg80Arg(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg81Arg(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg82Arg(FrameId frameId, uintptr_t value);
struct CtlPair {
    uint32_t first;
    uint32_t second;
};
CtlPair CtlSendMsg82GetPair(FrameId frameId);

// The value of a message whose payload is a 32-bit value or a pointer.
inline uintptr_t CtlMsgArg(const void *msg) {
    return reinterpret_cast<uintptr_t>(msg);
}
