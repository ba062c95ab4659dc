// The login client's face to the rest of the client: start-up and shutdown,
// one operation per request, and the account state the login fills. Every
// call is made on the client's event context; results arrive as message
// events (event 35).
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlarray.h"
#include "net/cli/gctrans.h"

struct MsgConn;

// A character of the account as listed by the login server.
struct GcCharacter {
    uint32_t state;  // 0 as listed; 3600 after a successful delete request
    uint32_t summaryBytes;
    uint8_t id[16];
    char16_t name[GC_NAME_CHARS];
    uint8_t summary[GC_SUMMARY_MAX];
    uint32_t value;
};
static_assert(sizeof(GcCharacter) == 132);

struct GcAccountMessage {
    uint8_t id[16];
    uint32_t value;
    char16_t name[GC_NAME_CHARS];
    char16_t name2[GC_NAME_CHARS];
    uint64_t time;  // 100-ns units since 1601
    char16_t text[256];
};

// Options read by the start-up: the login library's address option, fqdn.
void GcApiSetPortalOption(const char16_t *text);
bool GcApiStartup(uint32_t port);
void GcApiShutdown();
void GcApiFlushMessages(uint32_t intervalMs);

void GcApiPortalLogin(const char16_t *accountName, const char16_t *password, const char16_t *characterName,
                      const char16_t *loginText);
void GcApiPortalSelectAccount(const char16_t *gameAccountName);
// The portal account's game accounts, by name, as the login library holds
// them (valid until its next listing).
inline constexpr uint32_t GC_GAME_ACCOUNTS_MAX = 16;
struct GcGameAccountList {
    const char16_t *const *items;
    uint32_t count;
};
void GcApiPortalGetAccountList(GcGameAccountList *out);
// Test seam, for tests of the login client's callers: while set (names not
// null), GcApiPortalGetAccountList answers this list.
void GcApiTestSetGameAccountList(const char16_t *const *names, uint32_t count);
// Hands the second proof's code and the remember-this-computer flag to the
// login library; the log-in then ends with reply 14.
uint32_t GcApiPortalSecondaryAuth(const char16_t *code, uint32_t remember);
// The length in characters of the password the player typed (kept for the
// account's security check; the text itself is not kept).
void GcApiSetPasswordLength(uint32_t chars);
uint32_t GcApiGetPasswordLength();
void GcApiCreateAccount(const char16_t *email, const char16_t *password);
void GcApiChangeEmail(const char16_t *newEmail, const char16_t *password);
void GcApiChangePassword(const char16_t *password, const char16_t *newPassword);
void GcApiLogout();
bool GcApiSetAuthData(uint32_t bytes, const void *data);
// Copies the account data; not while it is pending.
void GcApiGetAuthData(TArray<uint8_t> *data);
bool GcApiGetAccountMessage(const uint8_t id[16], GcAccountMessage *info);
void GcApiRequestPasswordReset(const char16_t *email);
void GcApiQueryAccountContent();
void GcApiQueryAccountValue();
void GcApiQueryDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3);
void GcApiFriendAddByName(const char16_t *characterName, const char16_t *friendName, uint32_t value);
void GcApiFriendAddById(const uint8_t friendId[16], const char16_t *name, uint32_t value);
void GcApiFriendSetName(const uint8_t friendId[16], const char16_t *name);
void GcApiStoreOpen(uint32_t value);
void GcApiStoreClose();
void GcApiStoreGetCatalogue();
void GcApiStoreCreateAccount(const uint32_t values[5], const char16_t *const texts[16]);
void GcApiStorePaymentLogin(const char16_t *name, const char16_t *password);
// texts: the eleven texts of the purchase message besides the card tail and
// the expiry, in message order.
void GcApiStorePurchase(uint32_t productCount, const uint32_t *productIds, const uint32_t *quantities,
                        const uint32_t values[5], const char16_t *cardNumber, const char16_t *cardCode,
                        const char16_t *expiry, const char16_t *const texts[11]);
void GcApiStorePhonePayment(uint32_t value1, uint32_t value2, uint32_t value3, const char16_t *phone);
void GcApiStorePhoneQuote(uint32_t value1, uint32_t value2);
void GcApiStorePriceQuote(uint32_t count, const uint32_t *productIds, const uint32_t *list2);
void GcApiStoreGetCatalogueAlt();
void GcApiRequestValidation();
void GcApiSubmitCode(const char16_t *code);
void GcApiDeleteCharacter(const char16_t *name);
void GcApiSelectCharacter(const char16_t *name);
void GcApiCreateCharacter(const char16_t *name, const uint8_t characterId[16], uint32_t summaryBytes,
                          const void *summary);
void GcApiRenameCharacter(const char16_t *oldName, const char16_t *newName);
void GcApiPaidRename(const char16_t *oldName, const char16_t *newName);
// territory -3: the current territory.
void GcApiPlay(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t territory, const char16_t *characterName,
               const uint8_t characterId[16], const uint8_t block[16], uint32_t value5);
void GcApiPlayDefault();
void GcApiEnterGameServer(uint32_t value1, uint32_t value2, const ExeAddr &address, uint32_t value3,
                          uint32_t value4, uint32_t value5);
void GcApiCancelRequest(uint32_t type);

void GcApiSetLanguage(uint32_t index);
void GcApiSetPlayerStatus(uint32_t status);
// The log-in server sends guild changes unasked: there is nothing to request.
// True while its connection exists.
bool GcApiGuildRefresh();
void GcApiSendText(const char16_t *text);
void GcApiSendChoice(uint8_t choice);

void GcApiGetAccountName(char16_t *buffer, uint32_t chars);
uint32_t GcApiGetAccountType();
uint32_t GcApiGetAccountTerritory();
uint32_t GcApiGetCurrentTerritory();
void GcApiSetCurrentTerritory(uint32_t territory);
// The game server's value of message 416, kept as the float its bits are.
void GcApiSetFloatValue(uint32_t bits);
float GcApiGetFloatValue();
// Rename credits spent: the login reply's count plus those spent since.
uint32_t GcApiGetRenameCreditsUsed();
void GcApiCountRenameCreditUsed();
uint32_t GcApiGetLanguage();
uint64_t GcApiGetAccountFlags(uint32_t working);
uint64_t GcApiGetAccountFlags2(uint32_t working);
uint32_t GcApiGetAccountItemCount(uint32_t type);
bool GcApiGetCharacter(uint32_t index, GcCharacter *out);
void GcApiGetCharacterByName(const char16_t *name, GcCharacter *out);
// Stores a character's summary (at most GC_SUMMARY_MAX bytes) in the listed
// character of that name, which character select shows; a zero key (given or
// listed) matches any. False, logged, for an unlisted name, another character's key or a
// record too long.
bool GcApiSendCharacterSummary(const char16_t *name, const uint8_t key[16], uint32_t bytes, const uint8_t *data);
void GcApiGetCurrentCharacter(char16_t name[GC_NAME_CHARS], uint8_t id[16]);
void GcApiGetMachineId(uint8_t *guid);
int GcApiGetServerValue(uint32_t *out);
uint32_t GcApiGetMotdState();
void GcApiGetServerStats(uint32_t *latest, uint32_t *average);
float GcApiGetServerLoad();
void GcApiSetServerLoad(float load);
bool GcApiIsLoggedIn();
MsgConn *GcGetGameConn();
// Sends one message (id first) on the game connection; false when there is none.
bool GcSendDwords(const uintptr_t *dwords, uint32_t count);

// Test seam, for tests of the login client's callers only. While a hook is
// set, GcApiSetAuthData hands its data to the hook and answers with the
// hook's result: no request is made and the account data is left alone.
// nullptr restores the normal path.
using GcApiAuthDataHook = bool (*)(uint32_t bytes, const void *data);
void GcApiTestSetAuthDataHook(GcApiAuthDataHook hook);
// Test seam: the account territory a login would have filled.
void GcApiTestSetAccountTerritory(uint32_t territory);
// Test seam: the latency samples the game server would have reported, most
// recent first (at most 10; the rest are cleared).
void GcApiTestSetServerHistory(const uint32_t *values, uint32_t count);
// Test seam: while set, GcGetGameConn answers this connection (null restores
// the login client's own).
void GcApiTestSetGameConn(MsgConn *conn);
// Test seam, for tests of the login client's callers only: while a hook is
// set, GcApiRequestValidation, GcApiChangeEmail, GcApiCancelRequest,
// GcApiSelectCharacter, GcApiRenameCharacter, GcApiPaidRename and
// GcApiCreateAccount hand
// their call to it (name, texts or null, value) and make no request.
// nullptr restores the normal path.
using GcApiRequestHook = void (*)(const char *call, const char16_t *text1, const char16_t *text2, uint32_t value);
void GcApiTestSetRequestHook(GcApiRequestHook hook);
// Hands a request to the test hook instead of sending it: true when a hook
// took it.
bool GcApiTestHookRequest(const char *call, const char16_t *text1, const char16_t *text2, uint32_t value);
// Test seam: the account e-mail a login would have filled.
void GcApiTestSetAccountName(const char16_t *name);
// Test seam: the account flag words a login would have filled (both the
// received and the working copy).
void GcApiTestSetAccountFlags(uint64_t flags1, uint64_t flags2);
// Test seam: the account items a login would have filled, each
// type | count << 16, in any order.
void GcApiTestSetAccountItems(const uint32_t *items, uint32_t count);
