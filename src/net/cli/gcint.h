// Shared state and calls between the parts of the login client.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/event/evtapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"

struct ExeSocket;
struct MsgConn;
struct MsgQueue;

// ---- Account state ----


inline constexpr uint32_t GC_NET_PENDING = 0xFFFFFFFFu;
inline constexpr uint32_t GC_AUTH_DATA_MAX = 2048;
// A reply the client refused (a login without its account data, an error
// word that reads as pending): the store catalogue's code past its cap, whose
// text tells the player the server could not complete the request.
inline constexpr uint32_t GC_ERROR_REPLY_REFUSED = GC_ERROR_CATALOGUE_FULL;

struct GcAccount {
    char16_t accountName[GC_EMAIL_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    uint8_t characterId[16];
    char16_t loginText[GC_NAME_CHARS];
    uint8_t accountId[16];
    uint32_t accountType;
    uint32_t accountTerritory;
    uint32_t currentTerritory;
    uint32_t stateValue;
    uint32_t accountValue2;
    uint64_t flags1Received, flags1;
    uint64_t flags2Received, flags2;
    uint32_t renameCount;
    TArray<uint32_t> items;
    TArray<GcCharacter> characters;
    TArray<GcAccountMessage> messages;
    TArray<uint8_t> authData;
    uint32_t authDataError = GC_NET_PENDING;
    uint32_t serverValue;
    uint32_t serverValueStatus;
    uint32_t motdState = 0xFFFFFFFFu;  // until the first download ends
    uint32_t history[10];
    float serverLoad;
    uint32_t language;
    uint32_t passwordChars;  // of the last password typed
};
GcAccount &GcAcct();
// Caps on what a login server can make the client keep; real accounts stay
// far below them. A reply past a cap drops the connection.
inline constexpr uint32_t GC_CHARACTERS_MAX = 256;
inline constexpr uint32_t GC_ACCOUNT_MESSAGES_MAX = 1024;

// Null when the name is not listed and either `add` is false or the list is full.
GcCharacter *GcAcctFindCharacter(const char16_t *name, bool add);
void GcAcctRenameCharacter(GcCharacter *c, const char16_t *newName);
void GcAcctClearCharacters();
void GcAcctSortItems();
void GcApiClearAccount();
MsgQueue *GcApiGetFlushQueue();
// Posts to the client's event context.
void GcPost(uint32_t code, const void *data, uint32_t bytes);
void GcPostLoginState();

// ---- Login-server protocol ----

inline constexpr uint32_t GC_AUTH_PROTOCOL = 3;
inline constexpr uint32_t GC_KEEPALIVE_SECONDS = 120;
// A server that accepts and sends no key record within this time (context
// clock) is dropped: the attempt ends as a failed connection.
inline constexpr uint32_t GC_HANDSHAKE_SECONDS = 30;
// A login request the server leaves unanswered this long (context clock, from
// the moment it went out) ends as a lost connection, and the connection is
// dropped: the player gets the box of a lost connection, not an endless wait.
inline constexpr uint32_t GC_LOGIN_REPLY_SECONDS = 30;

// Protocol procedure codes.
enum : uint32_t {
    GC_PROC_CONNECT_FAILED = 0,
    GC_PROC_OPENED = 1,
    GC_PROC_CLOSED = 2,
    GC_PROC_DESTROY = 3,
    GC_PROC_DATA = 4,
};
using GcProtocolProc = bool (*)(uint32_t code, ExeSocket *sock, uint32_t value, const void *data, void **slot);

void GcAuthRegister();
void GcAuthUnregister();
bool GcAuthProc(uint32_t code, ExeSocket *sock, uint32_t value, const void *data, void **slot);
int GcAuthConnGetStatus(uint32_t *connId);
bool GcAuthConnIsLoggedIn();
// Sends message 13 {0} when connected and clears the logged-in mark.
void GcAuthLogout();
// Sends a message as values (id first) on the current connection.
bool GcAuthSend(const uintptr_t *dwords, uint32_t count);
bool GcAuthIsConnected();
void GcAuthGetMachineId(uint8_t id[16]);
uint32_t GcAuthGetLoginForm();
// The challenge of the current connection's hello reply (0 when none).
uint32_t GcAuthGetChallenge();
// Reads the message-of-the-day file for its CRC at the first hello reply.
void GcAuthMotdOpen();
void GcAuthMotdClose();

// ---- Game-server connection ----

inline constexpr uint32_t GC_GAME_PROTOCOL = 0;

void GcSrvRegister();
void GcSrvUnregister();
// Event 35 handler (priority 1): network events 4-9.
void GcSrvOnEvent(const EventInfo *info, const void *eventData);
bool GcSrvHandle(uint32_t code, uint32_t origin, const void *data, uint32_t bytes);
// A bound connection whose server never sent its key record: a failed attempt
// (GcConnKeyFailed), then closed. True when a retry has started.
bool GcSrvKeyFailed(uint32_t connId);
void GcGameRegister();
void GcGameUnregister();
void GcGameStart(uint32_t transId, const ExeAddr &address, const void *hello, uint32_t bytes);
uint32_t GcGameGetError();
bool GcGameIsStarting();
void GcGameCancel();
void GcGameCloseBindings();
void GcGameDestroyBindings();
bool GcGameProc(uint32_t code, ExeSocket *sock, uint32_t value, const void *data, void **slot);

// ---- Login library ----

// port: the library port option (0 for its default).
bool GcPortalInit(const char16_t *option, uint32_t port, bool *stop);
void GcPortalStartCleanup();
void GcPortalUnload();
bool GcPortalIsLoaded();
void GcPortalCancelLogin();
const char16_t *GcPortalGetAccountName();
