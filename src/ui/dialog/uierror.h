// Error and message boxes: a holder frame around the skinned message box,
// with an OK button, links that open web pages and, for errors, the error's
// number; and the texts of the error records of failed requests.
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"
#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"

// Error contexts: the kind of request whose result record UiErrorText
// reads. The login client's result codes, and the shell's own two.
inline constexpr uint32_t UI_ERROR_CONTEXT_CREATE_ACCOUNT = 13;  // GcCreateAccountResult
inline constexpr uint32_t UI_ERROR_CONTEXT_LOGIN = 14;           // GcLoginResult
inline constexpr uint32_t UI_ERROR_CONTEXT_CHANGE_EMAIL = 16;    // GcChangeEmailResult
inline constexpr uint32_t UI_ERROR_CONTEXT_PASSWORD_RESET = 18;  // GcEmailResult
inline constexpr uint32_t UI_ERROR_CONTEXT_SERVER = 22;          // UiErrorServerRecord
inline constexpr uint32_t UI_ERROR_CONTEXT_CONNECT = 29;         // MissionCliConnectResult
inline constexpr uint32_t UI_ERROR_CONTEXT_ENTER_GAME = 30;      // GcEnterResult
inline constexpr uint32_t UI_ERROR_CONTEXT_GAME_LEFT = 31;       // {u32 code}
inline constexpr uint32_t UI_ERROR_CONTEXT_PLAY = 35;            // GcSelectResult
inline constexpr uint32_t UI_ERROR_CONTEXT_RENAME = 37;          // GcRenameResult
inline constexpr uint32_t UI_ERROR_CONTEXT_PAID_RENAME = 203;    // GcRenameResult
// The store's results are read as UiErrorStoreRecord: callers whose reply
// holds the code alone pass it in a zeroed record.
inline constexpr uint32_t UI_ERROR_CONTEXT_STORE = 55;
inline constexpr uint32_t UI_ERROR_CONTEXT_STORE_PURCHASE = 59;
inline constexpr uint32_t UI_ERROR_CONTEXT_STORE_QUOTE = 60;

// A result that carries the server it came from.
struct UiErrorServerRecord {
    uint32_t error;
    ExeAddr address;
};

// A store result: the code and the detail of codes 175 and 179.
struct UiErrorStoreRecord {
    uint32_t error;
    uint32_t detail;
};

// Holder styles.
inline constexpr uint32_t UI_ERROR_BOX_STYLES = 0xA0;
inline constexpr uint32_t UI_ERROR_BOX_STYLE_NO_ICON = 0x1000;
inline constexpr uint32_t UI_ERROR_BOX_STYLE_WIDE = 0x2000;

// Boxes (UiMsgBoxCreate, UiMsgBoxCreateForError and UiMsgBoxCreateForCode
// are in uidefs.h). The holder tells its parent 6 when the box is closed.
FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, const CodedString *codedText, uint32_t code);
FrameId UiErrorBoxCreateWithName(FrameId parent, int32_t childCode, uint32_t code, const char16_t *literal);
// The holder of the re-login dialog of error 14.
FrameId UiErrorBoxCreateSpecial(FrameId parent, int32_t childCode);

int32_t UiErrorBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// OK tells the parent 7 (retry), the second button 6.
int32_t UiErrorConfirmBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Texts. The out code is the number the box shows: the error code, or for
// a store detail code × 10000 + detail.
const CodedString *UiErrorText(uint32_t context, const void *record, uint32_t *code);
const CodedString *UiErrorTextForCode(uint32_t code);
const CodedString *UiErrorTextStore(const UiErrorStoreRecord *record, uint32_t *code);
// The text with the server address (null or all zero: none) and, for
// error 7, the game server's address when it differs.
const CodedString *UiErrorAppendAddress(uint32_t code, const ExeAddr *address, const CodedString *text);
const CodedString *UiErrorTerritoryText(int32_t territory, const ExeAddr *address);
const CodedString *UiErrorSuspensionText(uint32_t minutes, uint32_t reason);
