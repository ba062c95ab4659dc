// The account screens name some login-client, friend and platform calls
// differently from the services that provide them; these forward each name
// to its call.
#pragma once
#include <cstdint>

#include "base/os/ossysinfo.h"
#include "friend/friendapi.h"
#include "net/cli/gcapi.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/uiservices.h"

// Territory the login server reported: -1 (out -1) until it did, a
// connection error without a login-server connection, else 0.
inline int GcApiGetServerTerritory(int32_t *territory) {
    return GcApiGetServerValue(reinterpret_cast<uint32_t *>(territory));
}
inline void GcApiGetAccountEmail(char16_t *buffer, uint32_t chars) {
    GcApiGetAccountName(buffer, chars);
}
// Login-server message 38 with the accepted licence version (low 8 bits).
inline void GcApiAcceptEula(uint32_t version) {
    GcApiSendChoice(uint8_t(version));
}
inline void GcApiSendMatrixCardAnswer(const char16_t *answer) {
    GcApiSubmitCode(answer);
}
inline void GcApiResendValidationMail() {
    GcApiRequestValidation();
}
inline void GcApiSelectGameAccount(const char16_t *name) {
    GcApiPortalSelectAccount(name);
}
inline void GcApiGetGameAccountList(GcGameAccountList *out) {
    GcApiPortalGetAccountList(out);
}
inline void GcApiSendAuthCode(const char16_t *code, uint32_t remember) {
    GcApiPortalSecondaryAuth(code, remember);
}
inline void FriendResetForLogin() {
    FriendClear();
}
// 0 North America, 1 Korea, -1 elsewhere (the POSIX locale's territory).
inline int32_t LangGetLocaleTerritory() {
    return SysInfoGetCountryGroup();
}

// The pre-game wizards' top-bar title: the character creation screen's
// title text (text 348 at creation, style 0x24000).
inline int32_t UiTopBarTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return CharCreateTitleProc(hdr, msg, out);
}
// The bottom band art across a width, 64 units high, on a content layer.
inline void UiDrawBottomBand(FrameId frame, float width, uint32_t layer) {
    UiArtAddBottomBar(frame, width, layer);
}
// The nine-grid border pushed on wizard pages (insets 8, 14, 16, 10).
inline int32_t UiArtPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiPanelProc(hdr, msg, out);
}
