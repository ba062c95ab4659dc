// Input methods on Windows through IMM32: the game draws its own edit boxes,
// so it draws the composition, the candidate list and the reading string
// too. IMM32 is loaded at run time; the input method's own windows are
// suppressed, and its composition, candidates and reading become
// OsInputEvent records for the user interface, in the same blocks as on the
// other platforms.
#pragma once
#include <cstdint>
#include <string>

#include <windows.h>
#include <imm.h>

#include "base/os/ime/imeshared.h"
#include "base/os/osinput.h"

inline constexpr unsigned IME_CANDIDATE_BLOCK_BYTES = 5152;
inline constexpr unsigned IME_CANDIDATE_HEADER_BYTES = 32;

ImeLang ImeLangOfLanguage(LANGID language);

// The records the user interface reads beside the composition (imeshared.h),
// built alike by the IMM32 and the Text Services layers. Blocks are the
// receiver's to free (MemFree).
OsInputEvent ImeMakeReadingEvent(const char16_t *reading, uint32_t chars, bool horizontal, int32_t errorPos);
// A candidate page: at most 10 strings, without their characters of code 32 or less.
OsInputEvent ImeMakeCandidateEvent(uint32_t type, uint32_t layoutFlag1, uint32_t count, uint32_t layoutFlag2,
                                   int32_t selected, uint32_t pageStart, uint32_t pageSize,
                                   const std::u16string *page, uint32_t pageCount);

// The IMM32 entry points, looked up by name in "imm32.dll". A missing one
// disables the step that needs it.
#define IME_IMM_FUNCS(X)                                                                  \
    X(HIMC, ImmGetContext, (HWND))                                                        \
    X(BOOL, ImmReleaseContext, (HWND, HIMC))                                              \
    X(HIMC, ImmAssociateContext, (HWND, HIMC))                                            \
    X(HIMC, ImmCreateContext, (void))                                                     \
    X(BOOL, ImmDestroyContext, (HIMC))                                                    \
    X(LPVOID, ImmLockIMC, (HIMC))                                                         \
    X(BOOL, ImmUnlockIMC, (HIMC))                                                         \
    X(LPVOID, ImmLockIMCC, (HIMCC))                                                       \
    X(BOOL, ImmUnlockIMCC, (HIMCC))                                                       \
    X(DWORD, ImmGetIMCCSize, (HIMCC))                                                     \
    X(BOOL, ImmGetConversionStatus, (HIMC, LPDWORD, LPDWORD))                             \
    X(BOOL, ImmGetOpenStatus, (HIMC))                                                     \
    X(LONG, ImmGetCompositionStringW, (HIMC, DWORD, LPVOID, DWORD))                       \
    X(DWORD, ImmGetCandidateListW, (HIMC, DWORD, LPCANDIDATELIST, DWORD))                 \
    X(UINT, ImmGetIMEFileNameA, (HKL, LPSTR, UINT))                                       \
    X(UINT, ImmGetVirtualKey, (HWND))                                                     \
    X(BOOL, ImmNotifyIME, (HIMC, DWORD, DWORD, DWORD))                                    \
    X(BOOL, ImmDisableTextFrameService, (DWORD))                                          \
    X(BOOL, CtfImmRestoreToolbarWnd, (DWORD))                                             \
    X(DWORD, CtfImmHideToolbarWnd, (void))

struct ImeImmApi {
#define IME_IMM_MEMBER(ret, name, args) ret(WINAPI *name) args;
    IME_IMM_FUNCS(IME_IMM_MEMBER)
#undef IME_IMM_MEMBER
};

// The entry points loaded by ImeInit (null before). Tests put a table of
// their own in place for what the system's IMM32 cannot do without a real
// input method; null gives the loaded one back.
const ImeImmApi *ImeGetImmApi();
void ImeSetImmApi(const ImeImmApi *api);

void ImeInit();
bool ImeIsInitialized();
void ImeAttachWindow(HWND window);
void ImeShutdown(HWND window);
void ImeSetEnabled(HWND window, bool enabled);
// Commands 2-6 of the device layer; list and candidate index where they take one.
void ImeCommand(unsigned command, uint32_t list, uint32_t candidate);
void ImeSetText(const char16_t *text, unsigned count);
void ImeSetSelection(unsigned cursor, unsigned start, unsigned end);
void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ImeFocusGained(HWND window);
void ImeFocusLost(HWND window);

// One window message through the layer: whether the window procedure skips
// its default processing, and the records (at most two) it gives the
// interface. Data blocks are the receiver's to free (MemFree).
struct ImeFiltered {
    bool handled;
    unsigned count;
    OsInputEvent events[2];
};
ImeFiltered ImeFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// An input-method record (messages 0x8004-0x800A) to its event: 1 when the
// record carries an event of the kind its message names (with the block that
// kind needs); otherwise 0, and a block it carried is freed.
int ImeTranslateRecord(const OsInputMsg &record, OsInputEvent *event);

// The peek of the pump: PeekMessageA without removing, or the Text Services
// pump's peek while that layer is in use.
BOOL ImePeekMessage(MSG *message);
// The message retrieval of the pump: GetMessageA, with an input-method hot
// key (VK_PROCESSKEY standing for one of the table's keys) consumed.
BOOL ImeGetMessage(MSG *message, bool *consumed);
bool ImeIsHotKey(const MSG &message);
