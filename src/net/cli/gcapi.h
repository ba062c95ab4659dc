// The login client's face to the rest of the client: start-up and shutdown,
// one operation per request, and the account state the login fills. Every
// call is made on the client's event context; results arrive as message
// events (event 35).
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"
#include "net/cli/gctrans.h"

struct GcCharacter;
struct MsgConn;

// Options read by the start-up: the login library's address option, fqdn.
void GcApiSetPortalOption(const char16_t *text);
bool GcApiStartup(uint32_t port);
void GcApiShutdown();
void GcApiFlushMessages(uint32_t intervalMs);

void GcApiPortalLogin(const char16_t *accountName, const char16_t *password, const char16_t *characterName,
                      const char16_t *loginText);
void GcApiPortalSelectAccount(const char16_t *gameAccountName);
void GcApiPortalGetAccountList(uint32_t out[2]);
uint32_t GcApiPortalSecondaryAuth(uint32_t value1, uint32_t value2);
void GcApiLogout();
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
void GcApiSendText(const char16_t *text);
void GcApiSendChoice(uint8_t choice);

void GcApiGetAccountName(char16_t *buffer, uint32_t chars);
uint32_t GcApiGetAccountType();
uint32_t GcApiGetAccountTerritory();
uint32_t GcApiGetCurrentTerritory();
void GcApiSetCurrentTerritory(uint32_t territory);
uint32_t GcApiGetRenameCount();
void GcApiAddRename();
uint32_t GcApiGetLanguage();
uint64_t GcApiGetAccountFlags(uint32_t working);
uint64_t GcApiGetAccountFlags2(uint32_t working);
uint32_t GcApiGetAccountItemCount(uint32_t type);
bool GcApiGetCharacter(uint32_t index, GcCharacter *out);
void GcApiGetCharacterByName(const char16_t *name, GcCharacter *out);
void GcApiGetCurrentCharacter(char16_t name[GC_NAME_CHARS], uint8_t id[16]);
void GcApiGetMachineId(uint8_t *guid);
int GcApiGetServerValue(uint32_t *out);
uint32_t GcApiGetMotdState();
void GcApiGetServerStats(uint32_t *latest, uint32_t *average);
float GcApiGetServerLoad();
void GcApiSetServerLoad(float load);
bool GcApiIsLoggedIn();
MsgConn *GcGetGameConn();
